#include "flow/stepiteration.h"

#include <sstream>

#include "domain/fluiddomain.h"
#include "foundation/declarations.h"

namespace {

// The convective change over the crossing time, over the largest speed, beyond which a long step's
// flow has convection. The fully developed channels of the wall-law and turbulence runs (laminar,
// and under every model at steps of 2 s to 50 s) stand between 1e-14 and 1.2e-8, rounding and the
// slight wall-normal velocity of their solves; the lid-driven cavity at 2 to 5. examples/channel,
// its parabola held at the inlet and free at the outlet, stands at 4e-4 to 1.6e-3 from its second
// step at viscosities 1 to 0.01, where either iteration reaches its steady flow.
constexpr double kConvective = 1e-3;

}  // namespace

bool StepIteration::LongStep(FluidDomain& d) { return d.Form().pseudoSteps && Run_Time_Increment > d.CrossingTime(); }

void StepIteration::StartIteration(FluidDomain& d, bool momentum) {
  momentum_ = momentum;
  if (Iterations <= 1) {
    on_ = left_ = false;
    plain_.Restart();
    long_ = momentum && LongStep(d);
    // The plain iteration reaches a long step's solution only where convection plays no part (a
    // fully developed channel), and there in fewer iterations than pseudo-steps: where the flow's
    // convection would change it by kConvective of its largest speed over the crossing time, or
    // where the step may iterate once only, the step takes them from its start. Elsewhere its
    // plain first iteration shows whether it needs them (Judge).
    const double speed = Conv(VarDenominat, ConvVar::Velocity);
    if (long_ && (Max_Iterations <= 1 || !(d.ConvectiveChange() < kConvective * speed))) Enter(d);
    else if (momentum && Swings(d)) Enter(d);
  }
  if (on_) steps_.Update(d);
}

bool StepIteration::Swings(FluidDomain& d) {
  // The plain iteration solves the velocity with the temperature of the iteration before, and
  // the temperature with the velocity just solved: a buoyant flow swings across its layers at
  // its buoyancy frequency N, and a step over which it swings further than a pseudo-step may
  // (PseudoSteps::kBuoyantSwings) sets the iteration swinging instead of settling.
  const ReaVec* n = d.Form().pseudoSteps ? d.BuoyancyFrequency() : nullptr;
  return n && d.Theta() * d.Dt() * n->max_abs() > PseudoSteps::kBuoyantSwings;
}

void StepIteration::Enter(FluidDomain& d) {
  on_ = true;
  pseudo_.Restart();
  for (int c = 0; c < 3; ++c) kept_[c] = d.Var(VelX + c);
  kept_[3] = d.Var(Pres);
  keptPrevious_ = d.PreviousPressure();
}

void StepIteration::Restart(FluidDomain& d) {
  for (int c = 0; c < 3; ++c)
    if (d.Var(VelX0 + c).length() == d.Var(VelX + c).length()) d.Var(VelX + c) = d.Var(VelX0 + c);
  // The temperature that velocity carried is no start either where the flow feels it.
  if (d.Var(Temp0).length() == d.Var(Temp).length() && d.BuoyancyFrequency()) d.Var(Temp) = d.Var(Temp0);
  d.CorrectVelocity();
  ReaVec &p = d.Var(Pres), &p0 = d.Var(Pres0);
  if (p.length() == p0.length()) {
    const BitVec& fixed = d.Cond(FixPres);
    for (unsigned i = 1; i <= p.length(); ++i)
      if (i > fixed.length() || !fixed(i)) p(i) = p0(i);
    d.PreviousPressure() = p;
  }
  Enter(d);
}

void StepIteration::Leave(FluidDomain& d) {
  on_ = false;
  left_ = true;
  plain_.Restart();
  for (int c = 0; c < 3; ++c) d.Var(VelX + c) = kept_[c];
  d.Var(Pres) = kept_[3];
  d.PreviousPressure() = keptPrevious_;
  steps_.FormPressure(false);
}

void StepIteration::RestoreFirst(FluidDomain& d) {
  for (int c = 0; c < 3; ++c)
    if (first_[c].length() == d.Var(VelX + c).length()) d.Var(VelX + c) = first_[c];
  if (first_[3].length() == d.Var(Pres).length()) d.Var(Pres) = first_[3];
  if (firstPrevious_.length() == d.PreviousPressure().length()) d.PreviousPressure() = firstPrevious_;
}

IterationVerdict StepIteration::Judge(FluidDomain& d, int limit) {
  IterationVerdict v;
  // A step allowed more iterations than Max_Iterations keeps its first iteration's state, to go
  // back to should the others not approach the step's solution.
  const bool extended = limit > Max_Iterations;
  if (extended && Iterations <= 1) {
    for (int c = 0; c < 3; ++c) first_[c] = d.Var(VelX + c);
    first_[3] = d.Var(Pres);
    firstPrevious_ = d.PreviousPressure();
  }
  if (!d.Form().pseudoSteps) return v;
  // An iteration's pressure change is the divergence left in the velocity over the step, so a
  // step longer than the flow takes to cross the domain understates it by their ratio: the
  // pressure ratio passes while the velocity is far from divergence free. There, and over
  // pseudo-steps, whose velocity follows the pressure only over them, the divergence itself must
  // meet the velocity tolerance: the velocity change that projecting the last pressure change
  // makes (FluidDomain::ContinuityChange).
  const double scale = Conv(VarDenominat, ConvVar::Velocity), tolerance = Conv(VarTolerance, ConvVar::Velocity);
  v.measured = on_ || LongStep(d);
  if (v.measured) {
    v.divergence = d.ContinuityChange() / scale;
    v.divergent = !(v.divergence <= tolerance);
  }
  if (!momentum_) return v;
  if (long_ && !on_ && v.divergent) {
    // A plain iteration of a long step that leaves the velocity divergent goes on in pseudo-steps
    // from the step's start: its velocity, solved with next to no mass, is no start for them (it
    // would throw a flow that has settled far off again).
    Restart(d);
    v.restarted = true;
    return v;
  }
  if (Initial_Phase) return v;
  const double ratio = Conv(VarIncrement, ConvVar::Velocity) / scale;
  if (on_) {
    pseudo_.Record(ratio);
    if (extended && pseudo_.TurnsAway()) v.stalled = true;
    else if (!long_ && pseudo_.TurnsAway()) {
      Leave(d);
      v.divergent = v.restarted = true;  // the state went back: the step has more to do
    }
  } else {
    plain_.Record(ratio);
    // A step allowed more than Max_Iterations turns to pseudo-steps where its plain iteration
    // would not converge within half of them, which leaves the other half to the pseudo-steps.
    if (!left_ && plain_.Misses(tolerance, extended ? limit / 2 : limit)) Enter(d);
  }
  return v;
}

std::string StepIteration::Advice(FluidDomain& d) const {
  if (!on_ && !left_) return "";
  std::ostringstream text;
  if (on_) text << " Its iterations went on in pseudo-steps as short as its elements need, which had not reached the step's solution";
  else text << " Its iterations went on in pseudo-steps, which stalled, and then as the plain iteration from where they began";
  text << ": allow more Max_Iterations";
  // Shorter steps are a remedy only where the step is long for the flow.
  const double half = 0.5 * d.CrossingTime();
  if (Run_Time_Increment > half)
    text << ", or take steps shorter than " << half << " s (half the time the flow takes to cross the domain)";
  text << ".";
  return text.str();
}
