#include "flow/stepiteration.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <sstream>

#include "domain/fluiddomain.h"
#include "domain/fluidmesh.h"
#include "foundation/declarations.h"
#include "input/fluidfunction.h"

namespace {

// The convective change over the crossing time, over the largest speed, beyond which a long step's
// flow has convection. The fully developed channels of the wall-law and turbulence runs (laminar,
// and under every model at steps of 2 s to 50 s) stand between 1e-14 and 1.2e-8, rounding and the
// slight wall-normal velocity of their solves; the lid-driven cavity at 2 to 5. examples/channel,
// its parabola held at the inlet and free at the outlet, stands at 4e-4 to 1.6e-3 from its second
// step at viscosities 1 to 0.01, where either iteration reaches its steady flow.
constexpr double kConvective = 1e-3;

// True when d's turbulence model carries fields of its own (k, epsilon, omega, nu~) over the step.
// They take the whole step in every iteration, which pseudo-steps of the momentum alone do not
// follow: the eddy viscosity of a step the flow has not yet taken turned their iterations away
// (examples/channel_turbulent at 1e3 crossing times, 18410 s, and 100 iterations a step ran away
// at step 2, and from rest at steps of 1000 s at step 4). Such a flow's steps iterate plainly:
// that channel is steady at step 17, its velocity within 7e-5 of the steady flow of steps of
// 1000 s, which from rest under k-epsilon, SST, k-omega and Spalart-Allmaras is steady at steps
// 30, 23, 16 and 13 (SST at one iteration a step at 191).
bool CarriesTurbulence(FluidDomain& d) {
  return d.Solves(PTurbulence) && !d.Solves(PSmagorinsky) && !d.Solves(PMixingLength) && !d.Solves(PBaldwin);
}

// True when a set of d gives an acceleration function: a force of the user's, which need not
// derive from a potential.
bool Accelerated(FluidDomain& d) {
  int k = 0;
  while (Mesh* m = d.giveNextDomainMesh(k))
    for (DofType a : {DofType::AccelerationX, DofType::AccelerationY, DofType::AccelerationZ})
      if (static_cast<FluidMesh*>(m)->funtions()->FFunc(int(a))) return true;
  return false;
}

// True when the step's start velocity (the initial data at the first step) moves a node whose
// component no condition holds.
bool MovesFreely(FluidDomain& d) {
  for (int c = 0; c < SpaceAxes(); ++c) {
    const ReaVec& u = d.Var(VelX0 + c);
    const BitVec& held = d.Cond(FixVelX + c);
    for (unsigned i = 1; i <= u.length(); ++i)
      if (u(i) != 0 && !In(held, i)) return true;
  }
  return false;
}

}  // namespace

bool StepIteration::LongStep(FluidDomain& d) { return d.Form().pseudoSteps && Run_Time_Increment > d.CrossingTime(); }

double StepIteration::Largest(FluidDomain& d, int first) {
  const ReaVec &x = d.Var(first), &y = d.Var(first + 1), &z = d.Var(first + 2);
  if (!x.length() || y.length() != x.length() || z.length() != x.length()) return 0;
  if (speed_.length() != x.length()) speed_.resize(x.length(), 0.0);
  speed_.norm(x, y, z);
  return speed_.max_abs();
}

double StepIteration::DrivenSpeed(FluidDomain& d) {
  // What moves a fluid: its held velocities (walls, inlets, bodies), the moving mesh, the velocity
  // it started with, a pressure difference, which accelerates it to sqrt(2 dp / rho) at most, and
  // a body force f, to f t over the time t it has acted. Where the force has a potential (weight,
  // buoyancy) and the domain holds its fluid, at most over the time sqrt(2 L / f) that a fall
  // through the domain's diagonal L takes (to sqrt(2 f L)); where fluid may cross the boundary
  // (a pressure held beside a free velocity), bodies move through it (the mesh may follow them)
  // or the force is the user's, at most over the viscous time L^2 / nu in which friction from
  // walls within L holds it (f L^2 / nu: Poiseuille's laminar flow between walls H apart is
  // f H^2 / (8 nu), and turbulence only adds friction). The weight also moves free surfaces
  // (waves run at sqrt(g h), h < L) and bodies. The held velocities and the force are the
  // step's, the force as the step's first iteration took it (it may follow the flow); what they
  // drove the flow may keep for a while, so the bound never falls during a run. A flow that
  // nothing drives holds what the solves' rounding leaves: sqrt(eps) of the weight's speed over
  // a step, g dt.
  const unsigned n = d.Var(VelX).length();
  const BitVec& heldPressure = d.Cond(FixPres);
  const ReaVec& p = d.Var(Pres);
  double held = 0, low = startLow_, high = startHigh_, force = 0;
  bool open = false;
  for (unsigned i = 1; i <= n; ++i) {
    double q = 0;
    bool free = false;
    for (int c = 0; c < SpaceAxes(); ++c) {
      if (In(d.Cond(FixVelX + c), i)) q += d.Var(VelX + c)(i) * d.Var(VelX + c)(i);
      else free = true;
      if (d.Var(BodyForceX + c).length() == n) force = std::fmax(force, std::fabs(d.Var(BodyForceX + c)(i)));
    }
    held = std::fmax(held, q);
    if (In(heldPressure, i) && i <= p.length()) {
      open = open || free;
      low = std::fmin(low, p(i)), high = std::fmax(high, p(i));
    }
  }
  double speed = std::fmax(std::sqrt(held), startSpeed_);
  if (d.Solves(PMeshDeform)) speed = std::fmax(speed, Largest(d, MeshX) * d.MeshRate());
  // Two fluids' pressure is not over a density: the lighter fluid's is the one it drives fastest.
  const ReaVec& rho = d.Var(Dens);
  const double density = d.Form().densityWeighted && rho.length() ? rho.min_val() : 1.0;
  if (high > low && density > 0) speed = std::fmax(speed, std::sqrt(2 * (high - low) / density));
  const double g = GravVec.length() ? GravVec.norm() : 0.0;
  bool bodies = false;
  int k = 0;
  while (Mesh* m = d.giveNextBodyMesh(k)) bodies = bodies || m->AreYou("MBodyMesh");
  if (bodies || d.number_of_frees_meshes() > 0 || d.Solves(PTranspiration)) force = std::fmax(force, g);
  if (force > 0) {
    double length = 0;
    for (int c = 0; c < SpaceAxes(); ++c)
      length += std::pow(d.maxCorner(unsigned(c + 1)) - d.minCorner(unsigned(c + 1)), 2);
    length = std::sqrt(length);
    const ReaVec& nu = d.Var(KVisc);
    const double least = nu.length() ? nu.min_val() : 0.0;
    const double time = open || bodies || Accelerated(d) ? (least > 0 ? length * length / least : HUGE_VAL)
                                                         : std::sqrt(2 * length / force);
    speed = std::fmax(speed, force * std::fmin(elapsed_, time));
  }
  speed = std::fmax(speed, std::sqrt(DBL_EPSILON) * g * Run_Time_Increment);
  return std::fmax(driven_, speed);
}

void StepIteration::StartIteration(FluidDomain& d, bool momentum) {
  momentum_ = momentum;
  if (!started_) {
    // The velocity and pressure the run starts with are its data as much as its conditions are.
    started_ = true;
    startSpeed_ = Largest(d, VelX);
    const ReaVec& p = d.Var(Pres);
    if (p.length()) startLow_ = p.min_val(), startHigh_ = p.max_val();
  }
  if (judged_) {
    before_ = Largest(d, VelX), judged_ = false;
    if (Iterations <= 1) stepStart_ = before_;
  }
  if (Iterations <= 1) {
    on_ = left_ = false;
    plain_.Restart();
    long_ = momentum && LongStep(d) && !CarriesTurbulence(d);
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

int StepIteration::Limit(FluidDomain& d) {
  // A run that iterates once a step starts from the initial data's pressure, which nothing made
  // consistent with its velocity and conditions: one iteration takes the velocity off the flow
  // the pressure should hold, and the steps after it bring the pressure back slowly where
  // viscosity holds the flow (examples/channel, started on its exact flow at pressure 0, stood
  // 8.6% of its centre speed off it after 30 steps of 0.2 s at viscosity 10, and back within
  // 6e-8 only after 300). Its first step iterates until it converges, as a step from rest does
  // in a few tens of iterations (examples/channel at viscosity 10: 69). A restart starts from the
  // pressure of its file. Where the step's iterations also move the mesh (free surfaces, moving
  // bodies, mesh deformation) or carry an interface (two fluids), each iteration is part of the
  // step's motion, and that step keeps its one iteration.
  // Iterations that do not approach the step's solution leave it where its first iteration did
  // (GivesUp): a run of one iteration a step is never the worse for them. A fluid the
  // initial data leave at rest (moving only where its conditions move it) starts with the
  // pressure its rest holds, and a step shorter than the flow takes to cross the domain is the
  // impulsive start its one iteration takes: iterating it would not bring the steady state any
  // nearer (cavity64 steady at step 117 either way, the 129 x 129 cavity at 359) and would cost
  // 48 and 52 iterations. A longer step is nearly the steady flow itself, which its iterations
  // reach (examples/cavity at 1e6 s: steady at step 2, 6.8e-5 off, where one iteration a step
  // from rest is steady at step 59, 8.8e-4 off).
  if (Max_Iterations != 1 || Current_Step != 1 || Initial_Phase || firstGivenUp_) return Max_Iterations;
  if (Iterations <= 1) firstIterates_ = MovesFreely(d) || LongStep(d);
  if (!firstIterates_ || d.Form().densityWeighted || d.Solves(PMeshDeform) || d.number_of_frees_meshes() > 0)
    return Max_Iterations;
  int k = 0;
  while (Mesh* m = d.giveNextBodyMesh(k))
    if (m->AreYou("MBodyMesh")) return Max_Iterations;
  return kFirstStepIterations;
}

bool StepIteration::GivesUp(FluidDomain& d, bool converged, bool stalled, int limit) {
  if (limit <= Max_Iterations || converged || !(stalled || Iterations >= limit)) return false;
  for (int c = 0; c < 3; ++c)
    if (first_[c].length() == d.Var(VelX + c).length()) d.Var(VelX + c) = first_[c];
  if (first_[3].length() == d.Var(Pres).length()) d.Var(Pres) = first_[3];
  if (firstPrevious_.length() == d.PreviousPressure().length()) d.PreviousPressure() = firstPrevious_;
  firstGivenUp_ = true;
  return true;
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
  // The bound is the step's: its first iteration took the force at the step's start.
  if (Iterations <= 1) {
    if (!Initial_Phase) elapsed_ += Run_Time_Increment;
    driven_ = DrivenSpeed(d);
  }
  v.speed = Largest(d, VelX), v.driven = driven_;
  // An iteration that runs away gives up a step's iterations beyond Max_Iterations, and turns
  // pseudo-steps back (below); a plain one has nothing to go back to.
  v.runaway = ConvergenceRate::RunsAway(v.speed, before_, driven_);
  judged_ = true;
  if (v.runaway && extended) v.runaway = false, v.stalled = true;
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
  if (long_ && !on_ && !left_ && v.divergent) {
    // A plain iteration of a long step that leaves the velocity divergent goes on in pseudo-steps
    // from the step's start: its velocity, solved with next to no mass, is no start for them (it
    // would throw a flow that has settled far off again). Pseudo-steps that ran away and left
    // leave the rest of the step to the plain iteration.
    Restart(d);
    v.runaway = false;
    return v;
  }
  if (Initial_Phase) return v;
  const double ratio = Conv(VarIncrement, ConvVar::Velocity) / scale;
  if (on_) {
    pseudo_.Record(ratio);
    if (extended && pseudo_.TurnsAway()) v.stalled = true;
    else if (v.runaway ? Iterations < limit : !long_ && pseudo_.TurnsAway()) {
      Leave(d);
      v.divergent = true;  // the state went back: the step has more to do
      v.runaway = false;
    }
  } else {
    plain_.Record(ratio);
    // A step allowed more than Max_Iterations turns to pseudo-steps where its plain iteration
    // would not converge within half of them, which leaves the other half to the pseudo-steps.
    if (!left_ && !CarriesTurbulence(d) && plain_.Misses(tolerance, extended ? limit / 2 : limit)) Enter(d);
  }
  return v;
}

IterationVerdict StepIteration::EndStep(FluidDomain& d) {
  // The step's last solves (the projection after its iterations) may run away where none of its
  // iterations did: they are judged from where the step began.
  IterationVerdict v;
  v.speed = Largest(d, VelX), v.driven = driven_;
  v.runaway = ConvergenceRate::RunsAway(v.speed, stepStart_, driven_);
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
