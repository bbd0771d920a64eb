// Linear solves that stop without an iteration: what their field's change then shows.
#pragma once

class FluidDomain;
class Solver;

/// The fluid's momentum (field 0) and pressure (field 1) solves that stopped without an iteration
/// because their right-hand side's residual was within their Tolerance already. Such a solve
/// leaves its field as it was, so the field's change of 0 shows convergence or a steady state only
/// where that residual is within what the convergence or steady tolerance asks as well.
class IdleSolves {
 public:
  /// Before the solves of field k in an iteration (the first of the step when `first`).
  void Before(Solver* s, int k, bool first);
  /// After them: the largest residual at which one of them stopped idle.
  void After(const Solver* s, int k);
  /// True when a solve of field k stopped idle, in the latest iteration (or, when `step`, in the
  /// step), at a residual above `asked`, the tolerance `norm` names: the field's change then shows
  /// nothing. The first time, a warning says which Tolerance to tighten.
  bool Blind(FluidDomain& d, int k, double asked, const char* norm, bool step);

 private:
  double iteration_[2] = {0, 0};  ///< largest idle residual of each field's solves in the latest iteration
  double step_[2] = {0, 0};       ///< and in the step
  bool warned_ = false;           ///< the warning was given
};
