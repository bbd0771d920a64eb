#include "driver/totaldomain.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "bodies/mbodymesh.h"
#include "domain/fluiddomain.h"
#include "domain/interfaceband.h"
#include "domain/interfmesh.h"
#include "domain/phiproblem.h"
#include "flow/contacttemperature.h"
#include "flow/stepiteration.h"
#include "foundation/clock.h"
#include "foundation/declarations.h"
#include "foundation/error.h"
#include "input/input.h"
#include "solvers/solversetting.h"

namespace {

// Keywords of the inner-iteration counts, in the order of the counts.
const char* const kInnerWords[6] = {"VC_Inner_Iterations", "PR_Inner_Iterations", "TB_Inner_Iterations",
                                    "TM_Inner_Iterations", "AS_Inner_Iterations", "PH_Inner_Iterations"};

// Convergence-norm keywords and the solution variable each one sets.
struct NormWord {
  const char* word;
  ConvVar entry;
};
const NormWord kNormWords[6] = {
    {"VelConvergenceNorm", ConvVar::Velocity},      {"PreConvergenceNorm", ConvVar::Pressure},
    {"TemConvergenceNorm", ConvVar::Temperature},   {"ConConvergenceNorm", ConvVar::Concentration},
    {"BetConvergenceNorm", ConvVar::Elevation},     {"PhiConvergenceNorm", ConvVar::Phi}};

constexpr unsigned kVariables = unsigned(ConvVar::Count);

}  // namespace

TotalDomain::TotalDomain(FluidDomain* fluid, FluidDomain* solid, Plex<Node>* all, Input* in)
    : Domain(all),
      domainMeshes_(5, "Fluid and Solid meshes"),
      interfaces_(5, "Interface Boundaries"),
      fluid_(fluid),
      solid_(solid) {
  numNodes = all->count;
  ReadGeneralData(in);
  ReadElmSets(in);
  InitialiseData();
}

TotalDomain::~TotalDomain() {
  // The interface meshes are also held, and deleted, by the base mesh table.
  domainMeshes_.clear();
  interfaces_.clear();
}

bool TotalDomain::Solves(const FluidDomain* d, FluidFlag k) { return d && d->Solves(k); }

void TotalDomain::ReadGeneralData(Input* in) {
  // A count of 0 skips its solve; the plain getter keeps that possible.
  for (int k = 0; k < 6; ++k) inner_[k] = in->GetCount(kInnerWords[k], 1);
  in->ReadCard("ToleranceData");
  VarIncrement.resize(0);
  VarIncrement.resize(kVariables, 0.0);
  VarTolerance.resize(0);
  VarTolerance.resize(kVariables, 0.001);
  VarIncrRatio.resize(0);
  VarIncrRatio.resize(kVariables, 1e100);
  VarDenominat.resize(0);
  VarDenominat.resize(kVariables, 1e-14);
  Conv(VarDenominat, ConvVar::Body) = 0;  // no body has moved yet
  for (const NormWord& n : kNormWords) Conv(VarTolerance, n.entry) = in->GetRea(n.word, 1e-10, "", Undimensional);
  VarTolerance.max_limit(1.0);
  // The bodies' wall velocity is a velocity of the flow: it converges as the velocity does.
  Conv(VarTolerance, ConvVar::Body) = Conv(VarTolerance, ConvVar::Velocity);
  MinValue.resize(0);
  MinValue.resize(kVariables, 1e100);
  MaxValue.resize(0);
  MaxValue.resize(kVariables, -1e100);
  MedValue.resize(0);
  MedValue.resize(kVariables, 1.0);
  // The tolerances exist only now: the steady and advection norms are lowered to them here.
  for (FluidDomain* d : {fluid_, solid_}) {
    if (!d) continue;
    d->LowerNorms();
    d->ReferenceValues();
  }
}

void TotalDomain::ReadElmSets(Input* in) {
  ReadElmSetCards(in, allNodes, SetBlock::Total, [&](int n, const SetKind&) {
    // The base table keys the set by its number (refusing a number given twice) and owns it; the
    // solve numbers the sets in reading order.
    InterfMesh* m = static_cast<InterfMesh*>(meshes.Adopt(n, std::make_unique<InterfMesh>(n, in, fluid_, solid_)));
    interfaces_.append(m);
    return static_cast<Mesh*>(m);
  });
}

void TotalDomain::InitialiseData() {
  // With one domain the flags are its entries; with both, an entry of either turns a flag on.
  auto either = [this](FluidFlag k) { return (Solves(fluid_, k) || Solves(solid_, k)) ? 1 : 0; };
  FluidDomain* only = fluid_ && solid_ ? nullptr : (fluid_ ? fluid_ : solid_);
  auto flag = [&](FluidFlag k) { return only ? int(Solves(only, k)) : either(k); };
  pressure_ = flag(PPressure);
  temperature_ = flag(PTemperature);
  species_ = flag(PSpecies);
  phi_ = flag(PPhi);
  meshDeformation_ = flag(PMeshDeform);
  spcCount_ = std::max(ProblemCount(fluid_, true), ProblemCount(solid_, true));
  phiCount_ = std::max(ProblemCount(fluid_, false), ProblemCount(solid_, false));
  for (FluidDomain* d : {fluid_, solid_}) {
    if (!d) continue;
    int k = 0;
    while (Mesh* m = d->giveNextDomainMesh(k)) domainMeshes_.append(m);
  }
}

int TotalDomain::ProblemCount(FluidDomain* d, bool species) {
  // The highest number, not the count: problems 1 and 3 are both visited.
  if (!d) return 0;
  return species ? d->SpcProblems().high : d->PhiProblems().high;
}

void TotalDomain::InitialiseDomain(std::ostream&) {
  FluidDomain* first = fluid_ ? fluid_ : solid_;
  if (first) {
    minCorner = first->minCorner;
    maxCorner = first->maxCorner;
  }
  if (fluid_ && solid_) {
    minCorner.min_vec(solid_->minCorner);
    maxCorner.max_vec(solid_->maxCorner);
  }
  ReaVec diagonal(maxCorner);
  diagonal -= minCorner;
  const double d = 10 * diagonal.norm();
  if (minCorner.min_val() < -d || maxCorner.max_val() > d)
    OLVU_WARNING(0, "Geometry position may reduce calculation precision.\n\t"
                        << "It is recommended to center domain in origin.");
  int k = 0;
  std::vector<InterfMesh*> contacts;
  while (Mesh* m = interfaces_.next(k)) {
    m->initialiseMesh();
    if (auto* c = static_cast<InterfMesh*>(m); c->IsTempInterface()) contacts.push_back(c);
  }
  if (!Solves(fluid_, PTemperature) || !Solves(solid_, PTemperature)) return;
  NoticeUnjoinedContacts(*fluid_, *solid_, contacts);
  if (!contacts.empty()) contact_ = std::make_unique<ContactTemperature>(fluid_, solid_, contacts);
}

// ---- solve sequence ----

void TotalDomain::SolvePreUncoupledProblem() {
  Clock clock("Solving Pre-Uncoupled Problems");
  if (!fluid_) return;
  fluid_->SolveSmagorinsky();
  fluid_->SolveMixingLength();
}

void TotalDomain::SolveCoupledProblem() {
  Clock clock("Solving Coupled Problems");
  // The systems this iteration leaves unsolved: the solves count them, the convergence test
  // reads the difference (the solves before and after the iterations are no part of it).
  const int unsolvedBefore = Solver::unsolved_count();
  // The momentum and pressure solves that stop without an iteration, field by field.
  Solver* momentum = fluid_ && fluid_->Solves(PVelocity) ? fluid_->giveSolver1st() : nullptr;
  Solver* pressure = fluid_ && fluid_->Solves(PPressure) ? fluid_->giveSolver2nd() : nullptr;
  idle_.Before(momentum, 0, Iterations <= 1);
  // A count of 0 leaves the velocity to the projection alone: no momentum forms pseudo-steps.
  if (fluid_ && inner_[0] <= 0) fluid_->Iteration().StartIteration(*fluid_, false);
  for (int k = 0; k < inner_[0]; ++k) SolveVelocityProblem();
  idle_.After(momentum, 0);
  idle_.Before(pressure, 1, Iterations <= 1);
  for (int k = 0; k < inner_[1]; ++k) SolvePressureProblem();
  idle_.After(pressure, 1);
  for (int k = 0; k < inner_[2]; ++k) SolveTurbulenceProblem();
  // A moving body sets both entries when it moves in this iteration.
  Conv(VarIncrement, ConvVar::Body) = 0;
  Conv(VarDenominat, ConvVar::Body) = 0;
  if (!Initial_Phase) {
    if (fluid_) fluid_->SolveBodyMovement();
    if (!Initial_Phase && solid_) solid_->SolveBodyMovement();
  }
  for (int k = 0; k < inner_[3]; ++k) SolveTemperatureProblem();
  for (int k = 0; k < inner_[4]; ++k) SolveSpecProblems();
  for (int k = 0; k < inner_[5]; ++k) SolvePhiProblems();
  unsolved_ = Solver::unsolved_count() - unsolvedBefore;
}

void TotalDomain::SolveTurbulenceProblem() {
  Conv(VarIncrement, ConvVar::Turbulence) = 0;
  if (fluid_) fluid_->SolveTurbulence();
}

void TotalDomain::SolveTemperatureProblem() {
  if (!temperature_) return;
  Conv(VarIncrement, ConvVar::Temperature) = 0;
  if (contact_) return contact_->Solve();
  if (fluid_) fluid_->SolveTemperature();
  if (solid_) solid_->SolveTemperature();
}

void TotalDomain::SolveSpecProblems() {
  if (species_) SolveFieldProblems(true);
}

void TotalDomain::SolvePhiProblems() {
  if (phi_) SolveFieldProblems(false);
}

void TotalDomain::SolveFieldProblems(bool species) {
  // Problem i of the fluid, then of the solid, for i up to the highest number of either domain;
  // a number neither defines is skipped. Each runs as often as its own inner-iteration count.
  const int count = species ? spcCount_ : phiCount_;
  const FluidFlag flag = species ? PSpecies : PPhi;
  auto problem = [species](FluidDomain* d, int i) -> PhiProblem* {
    if (!d) return nullptr;
    if (species) return i > d->SpcProblems().high || d->SpcProblems().free(i) ? nullptr : d->SpcProblems().get_at(i);
    return i > d->PhiProblems().high || d->PhiProblems().free(i) ? nullptr : d->PhiProblems().get_at(i);
  };
  for (int i = 1; i <= count; ++i) {
    if (PhiProblem* p = problem(fluid_, i); p && Solves(fluid_, flag))
      for (int k = 0; k < p->InnerIterations(); ++k) p->SolveFluidPhi();
    if (PhiProblem* p = problem(solid_, i); p && Solves(solid_, flag))
      for (int k = 0; k < p->InnerIterations(); ++k) p->SolveSolidPhi();
  }
}

template <class Test>
int TotalDomain::AllProblems(FluidDomain* d, Test test) {
  int answer = 1;
  if (d) EachScalarProblem(*d, [&](PhiProblem& p) { answer = answer && test(p); });
  return answer;
}

void TotalDomain::SolvePostUncoupledProblem() {
  Clock clock("Solving Post-Uncoupled Problems");
  // The bodies' movement of the step is final now (an iteration's may overshoot on the way):
  // one the mesh cannot follow ends the run before the mesh moves.
  if (!Initial_Phase && meshDeformation_)
    for (FluidDomain* d : {fluid_, solid_}) {
      if (!d) continue;
      int b = 0;
      while (BodyMesh* m = d->giveNextBody(b))
        if (m->AreYou("MBodyMesh")) static_cast<MBodyMesh*>(m)->CheckStepMovement();
    }
  if (fluid_) {
    fluid_->SolveProjection();
    if (!Initial_Phase) fluid_->SolvePseudoconcentration();
    fluid_->SolveFreeSurface();
    if (!Initial_Phase) fluid_->SolveMeshDeformation(0);
  }
  if (solid_) {
    solid_->SolveProjection();
    solid_->SolveSolidStructure();
    solid_->SolveKelvarid();
    if (!Initial_Phase) solid_->SolveMeshDeformation(0);
  }
}

std::string TotalDomain::LimitAdvice() const {
  // More iterations do not help a test that cannot see the change: that remedy comes first.
  if (!idle_.Advice().empty()) return idle_.Advice();
  return fluid_ ? fluid_->Iteration().Advice(*fluid_) : "";
}

bool TotalDomain::FieldConverged(unsigned k) {
  static const char* const kLabel[3] = {"VarIncrRatio(Vel) ", "VarIncrRatio(Pre) ", "VarIncrRatio(Tem) "};
  const ConvVar v = ConvVar(k);  // velocity, pressure, temperature
  const double r = Conv(VarIncrement, v) / Conv(VarDenominat, v);
  Conv(VarIncrRatio, v) = r;
  const char* diverged = v != ConvVar::Temperature ? "Fluid nonlinear algorithm diverged" : "Temperature solver diverged";
  if (!std::isfinite(r)) OLVU_FATAL(diverged << "\n");
  std::cout << kLabel[k] << r << std::endl;
  if (v == ConvVar::Velocity) {
    if (r > 1) {
      Conv(VarIncrRatio, ConvVar::Velocity) = 1;
      AverVelocity = Conv(VarIncrement, ConvVar::Velocity) / (Fluid_Volume + 1e-14);
    }
  }
  return !(Conv(VarTolerance, v) < Conv(VarIncrRatio, v));
}

void TotalDomain::Diverged(const IterationVerdict& flow, const std::string& where) {
  OLVU_FATAL("Fluid nonlinear algorithm diverged at step "
             << Current_Step << ", " << where << ": the velocity reached " << flow.speed << ", more than "
             << ConvergenceRate::kRunaway << " times the largest speed its data can drive (" << flow.driven
             << ": the held velocities, the start, pressure differences and body forces).\n");
}

bool TotalDomain::BodiesConverged() {
  // The moving bodies: the largest change of the wall velocity they give the flow in this
  // iteration, over the largest speed of the flow or their walls (a step whose bodies still move
  // differently from the flow they were solved with has not converged).
  if (!(Conv(VarDenominat, ConvVar::Body) > 0)) return true;
  const double r = Conv(VarIncrement, ConvVar::Body) / Conv(VarDenominat, ConvVar::Body);
  Conv(VarIncrRatio, ConvVar::Body) = r;
  if (!std::isfinite(r)) OLVU_FATAL("Body movement diverged\n");
  std::cout << "VarIncrRatio(Bod) " << r << std::endl;
  return !(Conv(VarTolerance, ConvVar::Body) < r);
}

bool TotalDomain::SystemsSolved() {
  // A field whose system was not solved may move little only because its solver stopped: the
  // increments prove nothing then, and the step iterates on from the better iterate.
  if (unsolved_) {
    std::cout << "Unsolved systems " << unsolved_ << std::endl;
    if (!unsolvedIterationWarned_)
      OLVU_WARNING(0, "STEP = " << Current_Step << ", iteration " << Iterations << ": the fields met their "
                                << "convergence tolerances, but " << unsolved_ << " linear systems of the iteration "
                                << "were not solved: no iteration that leaves a system unsolved is taken as "
                                   "converged, and the step iterates on. Where a system stays unsolved, "
                                << kUnsolvedAdvice);
    unsolvedIterationWarned_ = true;
    return false;
  }
  // Nor does a field that a solve left as it was, its residual within a Tolerance looser than
  // the field's own, or a velocity its solves left as far off as its change.
  if (!fluid_) return true;
  return !idle_.Blind(*fluid_, 0, Conv(VarIncrRatio, ConvVar::Velocity), Conv(VarTolerance, ConvVar::Velocity),
                      "VelConvergenceNorm", false) &&
         !idle_.Blind(*fluid_, 1, Conv(VarIncrRatio, ConvVar::Pressure), Conv(VarTolerance, ConvVar::Pressure),
                      "PreConvergenceNorm", false);
}

int TotalDomain::StepIterationLimit() const { return fluid_ ? fluid_->Iteration().Limit(*fluid_) : Max_Iterations; }

int TotalDomain::HasConverged() {
  const int limit = StepIterationLimit();
  bool stalled = false;
  const int converged = IterationConverged(limit, stalled);
  converged_ = converged != 0;
  if (limit <= Max_Iterations) return converged;
  if (Iterations <= 1) {
    for (unsigned k = 0; k < 3; ++k) firstChange_[k] = stepChange_[k];
    firstPseudoChange_ = pseudoChange_;
  }
  if (fluid_->Iteration().GivesUp(*fluid_, converged != 0, stalled, limit)) {
    for (unsigned k = 0; k < 3; ++k) stepChange_[k] = firstChange_[k];
    pseudoChange_ = firstPseudoChange_;
  }
  return converged;
}

int TotalDomain::IterationConverged(int limit, bool& stalled) {
  // The flow's own test first: the divergence left in its velocity, where its iteration measures
  // it (flow/stepiteration.h), which may turn the step's iteration to pseudo-steps or back.
  const bool pseudo = fluid_ && fluid_->Iteration().On();  // the iteration just solved took pseudo-steps
  const IterationVerdict flow = fluid_ ? fluid_->Iteration().Judge(*fluid_, limit) : IterationVerdict{};
  divergent_ = flow.divergent;
  stalled = flow.stalled;
  // The steady-state test takes the change over the step at the end of the step's iterations:
  // with one iteration per step it is that iteration's change, as the solves measure it.
  for (unsigned k = 0; k < 3; ++k) {
    stepChange_[k] = 0;
    for (FluidDomain* f : {fluid_, solid_})
      if (f) stepChange_[k] += f->StepIncrement(int(k));
  }
  pseudoChange_ = pseudo && fluid_->Iteration().On() ? fluid_->PseudoStepIncrement() : 0;
  // An iteration whose speed runs away past anything the data drive, with no pseudo-steps or
  // iterations beyond Max_Iterations to give up (StepIteration::Judge), has diverged: the run
  // stops before a solver meets a singular matrix or the fields stand still at speeds the
  // problem cannot hold.
  if (flow.runaway) Diverged(flow, "iteration " + std::to_string(Iterations));
  for (unsigned k = 0; k < 3; ++k)
    if (!FieldConverged(k)) return 0;
  if (flow.measured) std::cout << "VarIncrRatio(Div) " << flow.divergence << std::endl;
  if (divergent_) return 0;
  if (!BodiesConverged()) return 0;
  // Every Phi and species problem of the solid and then the fluid domain must also have converged.
  const auto converged = [](PhiProblem& p) { return p.HasConverged(); };
  if (!AllProblems(solid_, converged) || !AllProblems(fluid_, converged)) return 0;
  if (!SystemsSolved()) return 0;
  AutoFact_Time_Increment = 1;
  double f[3];
  for (unsigned k = 0; k < 3; ++k) f[k] = 2 * Conv(VarIncrRatio, ConvVar(k)) / (Conv(VarTolerance, ConvVar(k)) + 1e-14);
  const double largest = std::max({f[0], f[1], f[2]});
  if (largest < 1) AutoFact_Time_Increment = largest;
  std::cout << "AutoFact_Time_Increment " << f[0] << "\t" << f[1] << "\t" << f[2] << std::endl;
  std::cout << "AutoFact_Time_Increment " << AutoFact_Time_Increment << std::endl;
  return 1;
}

int TotalDomain::CheckSteadyState() {
  // The threshold is the fluid domain's "SteadyNorm" (0 by default: never steady); without a
  // fluid domain, the solid domain's.
  FluidDomain* d = fluid_ ? fluid_ : solid_;
  const double threshold = d ? d->SteadyNorm() : 0;
  // A field that is no longer finite ends the run here, before the step's output, so the results
  // of the earlier steps stay as written.
  for (unsigned k = 0; k < 3; ++k) {
    double now = 0;
    for (FluidDomain* f : {fluid_, solid_})
      if (f) now += f->StepIncrement(int(k));
    if (!std::isfinite(now))
      OLVU_FATAL((k < 2 ? "Fluid nonlinear algorithm diverged" : "Temperature solver diverged") << "\n");
  }
  if (fluid_)
    if (const IterationVerdict flow = fluid_->Iteration().EndStep(*fluid_); flow.runaway)
      Diverged(flow, "after its iterations");
  // A step whose pseudo-steps' velocity still diverges has not reached its equations' solution.
  if (divergent_) return 0;
  // Steady: the change over the whole step, not that of its last iteration (which with several
  // iterations per step is the convergence within the step), summed over the domains and
  // divided as the convergence test divides. A step that ended in pseudo-steps short of its
  // solution (one iteration a step among them) moved each node over its own pseudo-step only:
  // how far such a flow is from steady is its change over the time the iterations measure theirs
  // over, as each of its iterations printed it (the 129 x 129 cavity at Re 1000, one iteration a
  // step of 1e6 s, norms 1e-3, was taken as steady at step 227 while each step still changed the
  // flow by 0.014 of its speed over that time, and stopped 0.022 off its steady flow).
  const double velocity = converged_ ? stepChange_[0] : std::fmax(stepChange_[0], pseudoChange_);
  for (unsigned k = 0; k < 3; ++k)
    if (!((k ? stepChange_[k] : velocity) / Conv(VarDenominat, ConvVar(k)) < threshold)) return 0;
  // After a restart under another turbulence model the flow stands at the old model's state, which
  // it leaves only as fast as the new model's fields grow: there the steady test waits for those.
  if (fluid_ && fluid_->TurbulenceModelChanged() && !(fluid_->TurbulenceStepChange() < threshold)) return 0;
  // The free surface's elevation, solved once a step after the iterations.
  const ConvVar beta = ConvVar::Elevation;
  if (Solves(fluid_, PTranspiration) && !(Conv(VarIncrement, beta) / Conv(VarDenominat, beta) < threshold)) return 0;
  const auto steady = [](PhiProblem& p) { return p.IsSteadyState(); };
  if (!AllProblems(solid_, steady) || !AllProblems(fluid_, steady)) return 0;
  // Fields that stand still because their systems were not solved (a solver at its iteration
  // limit, a diverged solution whose residual no longer falls) are no steady state.
  if (const int unsolved = Solver::unsolved_count()) {
    if (!unsolvedSteadyWarned_)
      OLVU_WARNING(0, "STEP = " << Current_Step << ": the fields changed less than SteadyNorm, but " << unsolved
                                << " linear systems of the step were not solved: no steady state is taken while a "
                                   "step leaves a system unsolved");
    unsolvedSteadyWarned_ = true;
    return 0;
  }
  // Nor are fields that a solve of the step left as they were, its residual above SteadyNorm, or
  // a velocity its solves left as far off as SteadyNorm with its change.
  const auto change = [&](unsigned k) { return stepChange_[k] / Conv(VarDenominat, ConvVar(k)); };
  if (fluid_ && (idle_.Blind(*fluid_, 0, change(0), threshold, "SteadyNorm", true) ||
                 idle_.Blind(*fluid_, 1, change(1), threshold, "SteadyNorm", true)))
    return 0;
  steady_[0] = steady_[1] = 1;
  return 1;
}

std::ostream& operator<<(std::ostream& out, TotalDomain&) { return out; }
std::ostream& operator>>(std::ostream& out, TotalDomain&) { return out; }
