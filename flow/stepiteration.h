// How a fluid domain's step iterates: plainly, as the segregated iteration of its flow form, or in
// pseudo-steps each node takes from its own elements where the plain iteration does not reach the
// step's solution; when it turns from one to the other; and what its convergence test must add.
// The driver asks the domain only whether an iteration converged.
#pragma once

#include <string>

#include "flow/convergencerate.h"
#include "flow/pseudosteps.h"
#include "foundation/reavec.h"

class FluidDomain;

/// What the step's iteration adds to an iteration's convergence test.
struct IterationVerdict {
  /// The divergence left in the velocity was measured (VarIncrRatio(Div)), over the velocity's
  /// scale, and exceeds the velocity tolerance: the iteration has not converged.
  bool measured = false;
  double divergence = 0;
  bool divergent = false;
  /// The step's iteration went back to where it began or where its pseudo-steps began: the
  /// changes of the iterations before count no more (a run of large changes starts again).
  bool restarted = false;
  /// At a step allowed more iterations than Max_Iterations (TotalDomain::StepIterationLimit), its
  /// pseudo-steps turn away, where another step would leave them: the step goes back to its
  /// first iteration (StepIteration::RestoreFirst).
  bool stalled = false;
};

/// The iteration of a fluid domain's steps.
///
/// A step longer than the flow takes to cross the domain gives the steady flow, which the plain
/// iteration does not reach where the flow has convection (its momentum has next to no mass, and
/// its pressure change, the divergence over the step, next to no size): such a step iterates in
/// pseudo-steps from its start (or from its plain first iteration where that leaves its velocity
/// divergent), and to its end; so does a buoyant flow's step over which its layers would swing
/// further than its pseudo-steps may (Swings), whose temperature then takes pseudo-steps of its
/// own (PseudoSteps::HeatSteps). A shorter step iterates plainly, and goes on in
/// pseudo-steps when, from its 20th iteration, its change falls too slowly to meet its tolerance
/// within Max_Iterations (ConvergenceRate::Misses). Pseudo-steps whose own change then turns away
/// from the solution (ConvergenceRate::TurnsAway) give the step back to the plain iteration, from
/// where they began, for the rest of the step: they never leave a step worse than its plain
/// iteration left it. Every step begins afresh.
class StepIteration {
 public:
  /// Before each iteration's momentum: at a step's first iteration, whether the step begins in
  /// pseudo-steps; while they are on, each node's pseudo-step from the velocity the iteration
  /// starts from. Without `momentum` (an iteration that solves no momentum) it takes none.
  void StartIteration(FluidDomain& d, bool momentum);
  /// After the iteration's solves, before its convergence test: the divergence the test must see,
  /// and the turn of the step's iteration to pseudo-steps or back, for a step of at most `limit`
  /// iterations.
  IterationVerdict Judge(FluidDomain& d, int limit);
  /// Whether the current iteration takes pseudo-steps.
  bool On() const { return on_; }
  /// The pseudo-steps of the current iteration.
  PseudoSteps& Steps() { return steps_; }
  const PseudoSteps& Steps() const { return steps_; }
  /// A step allowed more iterations than Max_Iterations that gives them up: the velocity and
  /// pressure its first iteration left, as a step of Max_Iterations 1 ends with.
  void RestoreFirst(FluidDomain& d);
  /// The sentence the iteration-limit warning adds when the step's last iterations took
  /// pseudo-steps ("" when they took none): what to do, never a remedy already in force.
  std::string Advice(FluidDomain& d) const;
  /// True when d solves a flow whose steps may take pseudo-steps and the step is longer than the
  /// flow takes to cross the domain.
  static bool LongStep(FluidDomain& d);

 private:
  /// Whether the step is longer than a buoyant flow's pseudo-steps may be.
  static bool Swings(FluidDomain& d);
  /// Turns pseudo-steps on, keeping the state they start from.
  void Enter(FluidDomain& d);
  /// Turns them on from the step's start (the velocity and pressure it began with).
  void Restart(FluidDomain& d);
  /// Turns them off for the rest of the step and gives the plain iteration the state they began
  /// from.
  void Leave(FluidDomain& d);

  bool on_ = false;
  bool left_ = false;  ///< the step left pseudo-steps: it does not take them again
  bool long_ = false;  ///< the step is longer than the flow takes to cross the domain
  bool momentum_ = true;  ///< the iterations solve the momentum, which forms the pseudo-steps
  PseudoSteps steps_;
  ConvergenceRate plain_;   ///< of the plain iteration's velocity change
  ConvergenceRate pseudo_;  ///< of the pseudo-steps' velocity change
  ReaVec kept_[4];          ///< velocity and pressure where the pseudo-steps began
  ReaVec keptPrevious_;     ///< the pressure the change was measured from there
  ReaVec first_[4];         ///< velocity and pressure after the first iteration of a step that may take more
  ReaVec firstPrevious_;    ///< the pressure the change was measured from there
};
