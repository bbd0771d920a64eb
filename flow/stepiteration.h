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

/// The iterations the first step of a run that iterates once a step may take. Such steps, from an
/// inconsistent pressure or longer than the flow takes to cross the domain, converge in 28 to 176
/// iterations at the examples' own tolerances (examples/channel 28 at viscosity 0.01 to 73 at
/// viscosity 10 under the fractional step, 103 there with its tolerances at 1e-6; examples/cylinder
/// 32, 143 at steps of 0.5 s; examples/cavity at steps of 10 s and 1e6 s in every form 58 to 176,
/// the most at viscosity 0.001): a little more than the slowest of them. A step that would not
/// converge within them gives them up (Crank-Nicolson on that cavity at 1e6 s, whose steps do not
/// damp).
inline constexpr int kFirstStepIterations = 200;

/// What the step's iteration adds to an iteration's convergence test.
struct IterationVerdict {
  /// The divergence left in the velocity was measured (VarIncrRatio(Div)), over the velocity's
  /// scale, and exceeds the velocity tolerance: the iteration has not converged.
  bool measured = false;
  double divergence = 0;
  bool divergent = false;
  /// At a step allowed more iterations than Max_Iterations (StepIteration::Limit), its
  /// pseudo-steps turn away or its iteration runs away, where another step would leave them or
  /// stop: the step goes back to its first iteration (StepIteration::GivesUp).
  bool stalled = false;
  /// The iteration ran away (ConvergenceRate::RunsAway), with nothing to go back to: the run has
  /// diverged. The largest speed it left, and the largest the data can drive.
  bool runaway = false;
  double speed = 0, driven = 0;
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
/// iteration left it. Every step begins afresh. A flow whose turbulence model carries fields of
/// its own over the step iterates plainly (see CarriesTurbulence). An iteration whose speed runs
/// away past what the data can drive (ConvergenceRate::RunsAway, DrivenSpeed) turns pseudo-steps
/// back, gives up a first step's iterations beyond Max_Iterations, or else has diverged.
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
  /// After the step's last solves: whether they ran away from the speed the step began with.
  IterationVerdict EndStep(FluidDomain& d);
  /// Whether the current iteration takes pseudo-steps.
  bool On() const { return on_; }
  /// The pseudo-steps of the current iteration.
  PseudoSteps& Steps() { return steps_; }
  const PseudoSteps& Steps() const { return steps_; }
  /// The iterations the current step may take: Max_Iterations, or kFirstStepIterations at the
  /// first step of a run of one iteration a step that must iterate it (see the definition),
  /// until that step gives them up.
  int Limit(FluidDomain& d);
  /// After a step's convergence test: whether a step allowed more iterations than Max_Iterations
  /// gives them up, not `converged` at its `limit` or `stalled` (its pseudo-steps turned away, its
  /// iteration ran away); it then takes the velocity and pressure its first iteration left, as a
  /// step of Max_Iterations 1 ends with, and the run's later steps iterate once.
  bool GivesUp(FluidDomain& d, bool converged, bool stalled, int limit);
  /// The sentence the iteration-limit warning adds when the step's last iterations took
  /// pseudo-steps ("" when they took none): what to do, never a remedy already in force.
  std::string Advice(FluidDomain& d) const;
  /// True when d solves a flow whose steps may take pseudo-steps and the step is longer than the
  /// flow takes to cross the domain.
  static bool LongStep(FluidDomain& d);

 private:
  /// The largest speed the data of d can drive at the current step (see the definition).
  double DrivenSpeed(FluidDomain& d);
  /// The largest nodal magnitude of d's vector field whose components are Var(first) to
  /// Var(first + 2) (the velocity, the mesh's movement), 0 where it has none.
  double Largest(FluidDomain& d, int first);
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
  bool started_ = false;    ///< the run's start is recorded
  double startSpeed_ = 0;   ///< the largest speed the run started with (its initial or restart data)
  double startLow_ = 0, startHigh_ = 0;  ///< the least and largest pressure it started with
  double elapsed_ = 0;      ///< the time the run's steps have covered
  double driven_ = 0;       ///< DrivenSpeed at the current step
  double before_ = 0;       ///< the largest speed as the current iteration began
  double stepStart_ = 0;    ///< and as the step began
  bool judged_ = true;      ///< the latest iteration was judged: the next begins
  bool firstIterates_ = false;  ///< the run's first step must iterate beyond its one iteration (Limit)
  bool firstGivenUp_ = false;   ///< and gave those iterations up
  ReaVec speed_;            ///< nodal magnitudes (Largest)
};
