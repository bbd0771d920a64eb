#include "driver/idlesolves.h"

#include "domain/fluiddomain.h"
#include "foundation/declarations.h"
#include "foundation/error.h"
#include "solvers/solversetting.h"

void IdleSolves::Before(Solver* s, int k, bool first) {
  if (first) step_[k] = 0;
  iteration_[k] = 0;
  if (s) s->reset_idle();
}

void IdleSolves::After(const Solver* s, int k) {
  if (!s) return;
  iteration_[k] = s->idle_ratio();
  if (iteration_[k] > step_[k]) step_[k] = iteration_[k];
}

bool IdleSolves::Blind(FluidDomain& d, int k, double asked, const char* norm, bool step) {
  const double residual = step ? step_[k] : iteration_[k];
  if (!(residual > asked)) return false;
  if (warned_) return true;
  warned_ = true;
  const Solver* s = k == 0 ? d.giveSolver1st() : d.giveSolver2nd();
  OLVU_WARNING(0, "STEP = " << Current_Step << ", iteration " << Iterations << ": the " << s->Name()
                            << " solves stopped without an iteration at a residual of " << residual
                            << " of their right-hand side, within their Tolerance (" << s->give_tol()
                            << ") but above the " << asked << " that " << norm
                            << " asks: a field they did not move shows neither convergence nor a steady state, "
                               "and the run goes on. Tighten the Tolerance on the \""
                            << (k == 0 ? "NonSymmetric " : "Symmetric ") << s->Name() << "\" card to " << asked
                            << " or less.");
  return true;
}
