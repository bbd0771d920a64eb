// The pseudo-steps of a fluid domain's iterations: each node's own time step, over which an
// iteration moves it where the plain segregated iteration does not reach the step's solution.
#pragma once

#include "foundation/reavec.h"

class FluidDomain;

/// Node-by-node pseudo-steps T_i of a step's iterations. While they are on, node i's momentum
/// takes m_i (1 / T_i - 1 / dt) / theta (u_i - u~_i) more, u~ the iterate less the divergence the
/// last pressure change takes out of it, and the pressure and its projection act over T_i: each
/// iteration is then a step of T_i towards the step's solution, and once the iterations converge
/// (u = u~) the step's own equations hold, whatever the T_i were.
class PseudoSteps {
 public:
  /// A node's pseudo-step is at most this many times the time the flow takes to cross its
  /// elements by the largest speed at the node and its neighbours...
  static constexpr double kElementCrossings = 9;
  /// ...and this many times the time its viscosity takes to cross them, h^2 / nu...
  static constexpr double kViscousCrossings = 2;
  /// ...and at most this share of the time the flow takes to cross the domain.
  static constexpr double kDomainShare = 0.2;

  /// The pseudo-step of each node for the iteration that starts from d's velocity.
  void Update(FluidDomain& d);
  /// T_i of the current iteration (sized once updated).
  const ReaVec& Steps() const { return steps_; }
  /// The time over which an iteration's change is measured: at a step longer than the flow takes
  /// to cross the domain, the crossing time (the flow of such a step has settled when it would
  /// change by less than the tolerance over it); at a shorter step, the longest a pseudo-step may
  /// be (a fifth of the crossing time, or the step).
  double Measure() const { return measure_; }
  /// Records the times a pressure change is formed over now: the pseudo-steps when `on`, else the
  /// step itself (what the projection of that change must take).
  void FormPressure(bool on);
  /// The pseudo-steps the last pressure change was formed over; null when it was the step.
  const ReaVec* Formed() const { return formed_.length() ? &formed_ : nullptr; }

 private:
  double measure_ = 0;  ///< see Measure()
  ReaVec steps_;        ///< T_i of the current iteration
  ReaVec formed_;       ///< T_i of the last pressure change (empty: the step's dt)
};
