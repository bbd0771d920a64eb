// The fluid domain's terms of pseudo-steps (flow/pseudosteps.h): the momentum's pseudo-mass,
// the Laplacian over them of the pressure system whose change the velocity follows over them, and
// the divergence they leave.
#include <cmath>

#include "domain/fluiddomain.h"
#include "domain/interfaceband.h"
#include "foundation/declarations.h"
#include "flow/stepiteration.h"
#include "foundation/threads.h"
#include "solvers/sparsematrix.h"

void FluidDomain::AddPseudoSteps() {
  // m_i (1 / T_i - 1 / dt) / theta (u_i - u~_i): the diagonal takes the pseudo-mass, each
  // right-hand side the pseudo-mass times u~, the iterate less the divergence that the last
  // pressure change takes out of it, as the projection would take it (at a step's first
  // iteration the last change, the previous step's, has been projected out already).
  const int comps = SpaceAxes();
  ReaVec& a = PseudoMass(iteration_->Steps().Steps(), nullptr);
  sys_[kMomentum]->diag_vect_add(a);
  // The fractional step has projected it at the end of the iteration already.
  const bool project = !form_.projectsEachIteration && Iterations > 1 && Sized(vars_[Pres]) &&
                       PreviousPressure().length() == vars_[Pres].length();
  const ReaVec* d = nullptr;
  if (project) {
    ReaVec& dp = Nodal(work_.pressureChange);
    dp.minus(vars_[Pres], PreviousPressure());
    d = ProjectionChange(dp);
  }
  for (int c = 0; c < comps; ++c) {
    double* b = Rhs(c).GivePointer();
    const double* u = vars_[VelX + c].GivePointer();
    const double* x = a.GivePointer();
    const double* dc = d ? d[c].GivePointer() : nullptr;
    ParallelFor(numNodes, [=](int i) { b[i] += x[i] * (dc ? u[i] - dc[i] : u[i]); });
  }
}

ReaVec& FluidDomain::PseudoMass(const ReaVec& steps, const ReaVec* capacity) {
  ReaVec& a = Nodal(work_.pseudoMass);
  const double* t = steps.GivePointer();
  const double* m = lumped_.GivePointer();
  const double* w = capacity ? capacity->GivePointer() : nullptr;
  double* x = a.GivePointer();
  const double step = dt_, theta = theta_;
  ParallelFor(numNodes, [=](int i) { x[i] = (w ? w[i] * m[i] : m[i]) * (1 / t[i] - 1 / step) / theta; });
  return a;
}

double FluidDomain::ConvectiveChange() {
  // crossing time x m^-1 K u_c, the largest of each component, summed: what convection alone would
  // do to the velocity over the time the flow takes to cross the domain.
  if (!Solves(PVelocity)) return 0;
  const int comps = SpaceAxes();
  ReaVec& a = Nodal(work_.nodalProduct);
  double change = 0;
  for (int c = 0; c < comps; ++c) {
    sys_[kConvection]->mult(vars_[VelX + c].GivePointer(), a.GivePointer());
    const double* x = a.GivePointer();
    const double* im = invLumped_.GivePointer();
    change += ReduceMax(std::size_t(numNodes), [=](std::size_t i) { return std::fabs(x[i] * im[i]); });
  }
  return CrossingTime() * change;
}

const ReaVec* FluidDomain::BuoyancyFrequency() {
  // N_i = sqrt(g |grad b|_i), b the buoyancy factor of gravity (BuoyancyFactor): a fluid displaced
  // across its layers swings back at about N, and its temperature (or density) follows the
  // velocity that displaced it. Two fluids follow their flow in time and take no pseudo-steps.
  ReaVec& b = Nodal(work_.buoyancy);
  if (TwoFluids(*this) || !(Gravity > 0) || !BuoyancyFactor(b)) return nullptr;
  ReaVec& n = Nodal(work_.buoyancyFrequency);
  n = 0.0;
  ReaVec& g = Nodal(work_.nodalProduct);
  const double* im = invLumped_.GivePointer();
  double* x = n.GivePointer();
  for (int c = 0; c < SpaceAxes(); ++c) {
    NodalGradient(c)->mult(b.GivePointer(), g.GivePointer());
    const double* gp = g.GivePointer();
    ParallelFor(numNodes, [=](int i) { x[i] += gp[i] * im[i] * gp[i] * im[i]; });
  }
  const double gravity = Gravity;
  ParallelFor(numNodes, [=](int i) { x[i] = std::sqrt(gravity * std::sqrt(x[i])); });
  return &n;
}

double FluidDomain::PseudoStepIncrement() const {
  if (!iteration_->On() || !Solves(PVelocity)) return 0;
  // Until the step finishes the previous-step fields hold the start of the step.
  return PseudoStepChange(&vars_[VelX0]);
}

double FluidDomain::PseudoStepChange(const ReaVec* before) const {
  // An iteration moves node i by T_i times the rate at which the flow still changes there, which
  // says little where T_i is short. Its change, as a velocity solve measures it, counts each
  // node's over one time for all (PseudoSteps::Measure): an iteration converges when the flow
  // would change by less than the tolerance over that time.
  double change = 0;
  for (int c = 0; c < SpaceAxes(); ++c) change += PseudoStepChange(vars_[VelX + c], before[c], iteration_->Steps().Steps());
  return change;
}

double FluidDomain::PseudoStepChange(const ReaVec& x, const ReaVec& before, const ReaVec& steps) const {
  const double* t = steps.GivePointer();
  const double measure = iteration_->Steps().Measure();
  const double* u = x.GivePointer();
  const double* u0 = before.GivePointer();
  return ReduceMax(std::size_t(numNodes), [=](std::size_t i) { return std::fabs(u[i] - u0[i]) * measure / t[i]; });
}

void FluidDomain::PseudoStepMatrix(const ReaVec& w) {
  // A = L_w = (diag(w) L + L diag(w)) / 2 - diag(L w) / 2, the Laplacian with the weight
  // (w_i + w_j) / 2 of each pair of nodes, as the viscous term weighs nu (its rows sum to 0).
  SystemSparseMatrix* A = sys_[kSolve];
  if (!SharedRows()) {
    ReaVec& half = Nodal(work_.pseudoMass);
    half.product(w, 0.5);
    A->NullifyMatrix();
    A->row_mult_add(half, lap_);
    A->col_mult_add(half, lap_);
    ReaVec& lw = Nodal(work_.previousLaplacian);
    lap_->mult(half.GivePointer(), lw.GivePointer());
    lw *= -1.0;
    A->diag_vect_add(lw);
    return;
  }
  const int* rp = A->row_ptr(0);
  const int* col = A->col_ind(0);
  const int* fp = lap_->full_pos();
  const double* lv = lap_->sval(0);
  double* av = A->val(0);
  const double* wp = w.GivePointer();
  ParallelFor(numNodes, [=](int i) {
    double lw = 0;
    int dk = -1;
    for (int k = rp[i]; k < rp[i + 1]; ++k) {
      const int j = col[k];
      const double l = lv[fp[k]];
      av[k] = 0.5 * (wp[i] + wp[j]) * l;
      lw += l * wp[j];
      if (j == i) dk = k;
    }
    if (dk >= 0) av[dk] -= 0.5 * lw;
  });
}

double FluidDomain::ContinuityChange() {
  // The velocity change that projecting p - prev makes at the free components (ProjectionChange):
  // the divergence left in the velocity. After a step's plain iteration it is measured as a
  // velocity solve measures its change, the largest change of each component, summed: a node
  // whose velocity the pressure leaves divergent asks for pseudo-steps. Over pseudo-steps it is the
  // volume mean of that sum: the few nodes at a singular corner, whose pressure settles last, do
  // not stand for the flow.
  if (!Solves(PVelocity) || !Solves(PPressure) || PreviousPressure().length() != vars_[Pres].length()) return 0;
  ReaVec& dp = Nodal(work_.pressureChange);
  dp.minus(vars_[Pres], PreviousPressure());
  const ReaVec* d = ProjectionChange(dp);
  const bool formed = iteration_->Steps().Formed() != nullptr;
  const int comps = SpaceAxes();
  double change = 0, sum = 0;
  for (int c = 0; c < comps; ++c) {
    const BitVec& fixed = conds_[FixVelX + c];
    const ReaVec& dc = d[c];
    double largest = 0;
    for (int k = 1; k <= numNodes; ++k) {
      const unsigned i = unsigned(k);
      if (In(fixed, i)) continue;
      if (formed) sum += lumped_(i) * std::fabs(dc(i));
      else largest = std::fmax(largest, std::fabs(dc(i)));
    }
    change += largest;
  }
  if (!formed) return change;
  const double volume = lumped_.sum();
  return volume > 0 ? sum / volume : 0;
}
