// Linear solves that stop without an iteration, or at a residual near what the convergence test
// asks: what their field's change then shows.
#pragma once

#include <string>

class FluidDomain;
class Solver;

/// The fluid's momentum (field 0) and pressure (field 1) solves that stopped without an iteration
/// because their right-hand side's residual was within their Tolerance already. Such a solve
/// leaves its field as it was, so the field's change of 0 shows convergence or a steady state only
/// where that residual is within what the convergence or steady tolerance asks as well. The
/// momentum solves' unknowns are the velocity itself, whose system is the mass over the step and
/// more: a solve that stops at a residual r of its right-hand side leaves the velocity up to about
/// r of its size off, idle or not, and the velocity's change is known to that much only.
class IdleSolves {
 public:
  /// Before the solves of field k in an iteration (the first of the step when `first`).
  void Before(Solver* s, int k, bool first);
  /// After them: the largest residual at which one of them stopped idle.
  void After(const Solver* s, int k);
  /// True when field k's change `change` (as a share of the field), which meets `asked`, the
  /// tolerance `norm` names, shows nothing: a solve of the field stopped idle at a residual above
  /// a tenth of `asked`, or (the velocity) its solves stopped at a residual above a tenth of `asked` that with
  /// the change exceeds it,
  /// in the latest iteration (or, when `step`, in the step). The first time, a warning says which
  /// Tolerance to tighten.
  bool Blind(FluidDomain& d, int k, double change, double asked, const char* norm, bool step);
  /// When the latest iteration's convergence test was blind (Blind, not `step`), the sentence the
  /// iteration-limit warning adds: which Tolerance to tighten; "" otherwise.
  const std::string& Advice() const { return advice_; }

 private:
  double iteration_[2] = {0, 0};  ///< largest idle residual of each field's solves in the latest iteration
  double step_[2] = {0, 0};       ///< and in the step
  double reached_[2] = {0, 0};    ///< largest residual the velocity's solves stopped at, in the iteration and the step
  bool warned_ = false;           ///< the warning was given
  std::string advice_;            ///< see Advice()
};
