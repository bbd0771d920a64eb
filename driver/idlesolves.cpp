#include "driver/idlesolves.h"

#include <sstream>

#include "domain/fluiddomain.h"
#include "foundation/declarations.h"
#include "foundation/error.h"
#include "solvers/solversetting.h"

namespace {

// The share of a tolerance to which a field's change must be known: a solve that stops at a
// residual of a tenth of it leaves the change that far off at most.
constexpr double kKnown = 0.1;

}  // namespace

void IdleSolves::Before(Solver* s, int k, bool first) {
  if (first) step_[k] = 0;
  if (first && k == 0) reached_[1] = 0;
  iteration_[k] = 0;
  if (k == 0) reached_[0] = 0, advice_.clear();
  if (s) s->reset_idle();
}

void IdleSolves::After(const Solver* s, int k) {
  if (!s) return;
  iteration_[k] = s->idle_ratio();
  if (iteration_[k] > step_[k]) step_[k] = iteration_[k];
  if (k != 0) return;
  reached_[0] = s->reached_ratio();
  if (reached_[0] > reached_[1]) reached_[1] = reached_[0];
}

bool IdleSolves::Blind(FluidDomain& d, int k, double change, double asked, const char* norm, bool step) {
  const double idle = step ? step_[k] : iteration_[k];
  const double reached = k == 0 ? reached_[step ? 1 : 0] : 0;
  // A residual within a tenth of what is asked leaves the change known to a tenth of it, as
  // closely as the test needs to know it (the change itself then decides). An idle solve's change
  // of 0 is no measure beyond that: at long steps, where the system is no longer the mass over
  // the step, the velocity may stand many times its residual off.
  const bool idleAbove = idle > kKnown * asked;
  const bool offAbove = reached > kKnown * asked && change + reached > asked;
  if (!idleAbove && !offAbove) return false;
  const Solver* s = k == 0 ? d.giveSolver1st() : d.giveSolver2nd();
  std::ostringstream tighten;
  tighten << " Tighten the Tolerance on the \"" << (k == 0 ? "NonSymmetric " : "Symmetric ") << s->Name() << "\" card to "
          << kKnown * asked << " or less.";
  if (!step)
    advice_ = " Its " + std::string(s->Name()) + " solves' Tolerance leaves its change unknown to the tolerance " + norm +
              " asks:" + tighten.str();
  if (warned_) return true;
  warned_ = true;
  std::ostringstream text;
  text << "STEP = " << Current_Step << ", iteration " << Iterations << ": the " << s->Name();
  if (idleAbove)
    text << " solves stopped without an iteration at a residual of " << idle << " of their right-hand side, within "
         << "their Tolerance (" << s->give_tol() << ") but above a tenth of the " << asked << " that " << norm
         << " asks: a field they did not move shows neither convergence nor a steady state, and the run goes on.";
  else
    text << " solves stopped at a residual of " << reached << " of their right-hand side, within their Tolerance ("
         << s->give_tol() << "), which leaves the velocity as far off: its change of " << change << " is known only "
         << "to that much and shows neither convergence nor a steady state within the " << asked << " that " << norm
         << " asks, and the run goes on.";
  OLVU_WARNING(0, text.str() + tighten.str());
  return true;
}
