// Starting fields of the flow solve: the initial values of the nodal fields, the pressure
// consistent with the initial velocity, the hydrostatic initial pressure and the
// reinitialisation of the pseudoconcentration.
#include <cmath>

#include "domain/fluiddomain.h"
#include "domain/interfaceband.h"
#include "domain/materialcheck.h"
#include "domain/phiproblem.h"
#include "flow/turbulence.h"
#include "flow/twofluid.h"
#include "foundation/clock.h"
#include "foundation/declarations.h"
#include "input/fluidfunction.h"
#include "mesh/node.h"
#include "solvers/solversetting.h"
#include "solvers/sparsematrix.h"

namespace {

const ReaVec kNone;

// The pseudo-time passes of the reinitialisation: psi -= step (S (|grad psi| - 1) + h m^-1 D / 2),
// D the diffusion of psi less its flux through the boundary, until the residual R falls to a tenth
// of its largest, at most 20 times.
void ReinitialisationPasses(FluidDomain& d, const ReaVec& S, ReaVec& R, const ReaVec& step) {
  ReaVec& psi = d.Var(Pseudo);
  const ReaVec& h = d.Var(ElemSize);
  const ReaVec& inv = d.InvLumpedMass();
  const unsigned nn = psi.length();
  const int comps = SpaceAxes();
  ReaVec* g = d.Scratch().reinitGradient;  // the gradient of psi
  for (int c = 0; c < comps; ++c)
    if (g[c].length() != nn) g[c].resize(nn, 0.0);
  double first = 0;
  for (int pass = 0; pass < 20; ++pass) {
    for (int c = 0; c < comps; ++c) {
      d.SystemMatrix(kGradX + c)->mult(psi.GivePointer(), g[c].GivePointer());
      g[c].product(inv);
    }
    // The diffusion of psi less its flux through the boundary, where a distance meets the wall
    // at any angle: L psi - sum_c (G_c + G_c^T) g_c, the boundary integral of N_i g.n taken off.
    d.Laplacian()->mult(psi.GivePointer(), R.GivePointer());
    for (int c = 0; c < comps; ++c) {
      d.SystemMatrix(kGradX + c)->sub_mult(g[c].GivePointer(), R.GivePointer());
      d.SystemMatrix(kGradX + c)->sub_trans_mult(g[c].GivePointer(), R.GivePointer());
    }
    double m = 0;
    for (unsigned i = 1; i <= nn; ++i) {
      double gg = 0;
      for (int c = 0; c < comps; ++c) gg += g[c](i) * g[c](i);
      R(i) = S(i) * (std::sqrt(gg) - 1) + 0.5 * h(i) * inv(i) * R(i);
      m = std::fmax(m, std::fabs(R(i)));
    }
    if (pass == 0) first = m;
    if (first > 10 * m) break;
    first = std::fmax(first, m);
    psi.sub_product(step, R);
  }
}

// Work vector v sized to the node count n.
ReaVec& Sized(ReaVec& v, unsigned n) {
  if (v.length() != n) v.resize(n, 0.0);
  return v;
}

// The pseudoconcentration of d brought back to a distance from its zero level, which stays where
// the transport put it: the nodes of the elements it cuts (a neighbour on the other side) and those
// of the wall laws keep their values, and the passes rebuild the distance from them; the fixed nodes
// take back their start-of-step values.
void DistanceProfile(FluidDomain& d) {
  ReaVec& psi = d.Var(Pseudo);
  const unsigned nn = psi.length();
  const double len = Psed_Length;
  FluidScratch& w = d.Scratch();
  ReaVec& S = Sized(w.reinitSign, nn);
  ReaVec& R = Sized(w.reinitResidual, nn);
  ReaVec& step = Sized(w.reinitStep, nn);
  for (unsigned i = 1; i <= nn; ++i) S(i) = psi(i) / std::sqrt(psi(i) * psi(i) + len * len);
  step.product(d.Var(ElemSize), 0.1);
  // The passes are explicit: their diffusion h / 2 m^-1 L moves node i at the rate at most r_i =
  // h_i / 2 sum_j |L_ij| / m_i (Gershgorin's bound), and a pass longer than 1 / r_i overshoots. A
  // tenth of h is 0.78 / r_i at most on square cells of two triangles, but 2.9 / r_i on cells four
  // times longer than high, where the passes grew a checkerboard at the band's edge that the
  // fluids' weight carried into the flow.
  {
    const SymmetricSparseMatrix* L = d.Laplacian();
    const ReaVec& h = d.Var(ElemSize);
    const ReaVec& inv = d.InvLumpedMass();
    for (unsigned i = 1; i <= nn; ++i) {
      double sum = 0;
      for (int k = *L->row_ptr(int(i) - 1); k < *L->row_ptr(int(i)); ++k) sum += std::fabs(*L->val(k));
      const double r = 0.5 * h(i) * sum * inv(i);
      if (r * step(i) > 1) step(i) = 1 / r;
    }
  }
  const int* rp = d.Pattern()->row_ptr(0);
  const int* col = d.Pattern()->col_ind(0);
  for (unsigned i = 1; i <= nn; ++i)
    for (int k = rp[i - 1]; k < rp[i]; ++k)
      if (col[k] >= 0 && psi(i) * psi(unsigned(col[k] + 1)) <= 0) step(i) = 0;
  const BitVec& keep = d.Cond(WallLawNodes);
  for (unsigned i = 1; i <= keep.length() && i <= nn; ++i)
    if (keep(i)) step(i) = 0;
  ReinitialisationPasses(d, S, R, step);
  const BitVec& fixed = d.Cond(FixPseudo);
  for (unsigned i = 1; i <= fixed.length() && i <= nn; ++i)
    if (fixed(i)) psi(i) = d.Var(Pseudo0)(i);
}

// The turbulence fields of domain d from the initial kinetic energy and length: the eddy
// viscosity, the model's own variables, and no kinetic energy for the models without one.
void InitialTurbulence(FluidDomain& d) {
  ReaVec& k = d.Var(KEnergy);
  ReaVec& l = d.Var(TurbLength);
  for (unsigned i = 1; i <= k.length(); ++i) {
    if (k(i) < 1e-14) k(i) = 1e-14;
    if (l(i) < 1e-14) l(i) = 1e-14;
    d.Var(TVisc)(i) = l(i) * std::sqrt(k(i));
  }
  for (unsigned i = 1; i <= k.length(); ++i) {
    const double lm = l(i) > 1e-14 ? l(i) : 1e-14;
    if (d.Solves(PKKT)) d.Var(KTau)(i) = KTauFromLength(k(i), l(i));
    if (d.Solves(PKEpsilon) || d.Solves(PKEps2L)) d.Var(Epsilon)(i) = EpsilonFromLength(k(i), lm);
    if (d.Solves(PKOmega) || d.Solves(PKOmegaSST)) d.Var(Omega)(i) = OmegaFromLength(k(i), lm);
  }
  if (d.Solves(PSpalart) && d.Var(SAVar).length() == k.length() && d.Var(KVisc).length() == k.length())
    for (unsigned i = 1; i <= k.length(); ++i) {
      const double nu = std::fmax(d.Var(KVisc)(i), 1e-14);
      d.Var(SAVar)(i) = d.Var(SAVar0)(i) = nu * SpalartAllmarasChi(d.Var(TVisc)(i) / nu);
    }
  if ((d.Solves(PSpalart) || d.Solves(PSmagorinsky) || d.Solves(PBaldwin)) && k.length()) k.resize(0);
}

}  // namespace

void FluidDomain::InitialiseVelocityPressure() {
  if (!Solves(PVelocity) || !Solves(PPressure)) return;
  Clock clock("Initialising Velocity and Pressure");
  ReaVec& u = vars_[VelX];
  CalcConvectiveMatrixes(u, vars_[VelY], vars_[VelZ]);
  MomentumMatrix();
  MomentumRightHandSides(&vars_[VelX0]);
  // Nodal accelerations a_k = m^-1 (b_k - A u_k), kept in b_k.
  SystemSparseMatrix* A = sys_[kMomentum];
  const int comps = SpaceAxes();
  for (int c = 0; c < comps; ++c) {
    ReaVec& b = Rhs(c);
    A->sub_mult((&u)[c].GivePointer(), b.GivePointer());
    b.product(invLumped_);
  }
  ReaVec w(unsigned(numNodes), 0.0);  // the divergence of the accelerations
  for (int c = 0; c < comps; ++c) {
    sys_[kGradX + c]->add_mult(Rhs(c).GivePointer(), w.GivePointer());
    sys_[kGradX + c]->add_trans_mult(Rhs(c).GivePointer(), w.GivePointer());
  }
  SystemSparseMatrix* P = sys_[kSolve];
  P->copy_val(lap_);
  ReaVec& rhs = Rhs(0);
  lap_->mult(PreviousPressure().GivePointer(), rhs.GivePointer());
  rhs.add_product(w, 1.0);
  rhs *= dt_;
  for (int c = 0; c < comps; ++c) sys_[kGradX + c]->sub_mult((&u)[c].GivePointer(), rhs.GivePointer());
  rhs /= dt_;
  FixPressureRows(P, rhs);
  solver2_->solve(rhs, vars_[Pres], P, conds_[FixPres], kNone, 1, "");
}

void FluidDomain::SolveInitialPressure() {
  if (!totalPressure_ || !Solves(PPressure)) return;
  Clock clock("Solving Initial Pressure");
  if (TwoFluids(*this)) return TwoFluidHydrostatic(*this);
  // One fluid: its weight is known, g.(x - x0) over the density, and the solve leaves it out, so
  // that the flow is the same with the total pressure as without. The pressure of an initial
  // function is the flow's (the weight comes on top); a held one is total.
  StartStaticPressure();
}

void FluidDomain::PsedReinitialisation() {
  ReaVec& psi = vars_[Pseudo];
  const unsigned nn = unsigned(numNodes);
  if (psi.length() != nn || nn == 0) return;
  const ReaVec& h = vars_[ElemSize];
  if (Psed_Length == 0) {
    ReaVec a(h);
    a.abs();
    Psed_Length = std::sqrt(a.max_val() * a.min_val());
  }
  // A restored field is the one the run it continues had after its reinitialisation: it is kept,
  // and so is its volume.
  if (!(work_.restored && work_.positiveVolume < 0)) DistanceProfile(*this);
  // The volume of the positive side is that of the start, less what left the domain: the
  // transport's and the passes' losses are put back by one shift of the whole field.
  if (work_.positiveVolume < 0) work_.positiveVolume = PositiveVolume(*this, psi);
  else KeepPositiveVolume(*this, psi, work_.positiveVolume);
  // The user's interface length is kept (the band follows it).
  BitVec& band = conds_[FreeSurfNodes];
  if (band.length() != nn) band.resize(nn, 0);
  for (unsigned i = 1; i <= nn; ++i) band.assign(i, std::fabs(psi(i)) < Psed_Length ? 1 : 0);
}

void FluidDomain::ReadInitialConditions() {
  for (int pass = 0; pass < 2; ++pass) {
    const DofType kinds[3] = {DofType::VelocityX, DofType::VelocityY, DofType::VelocityZ};
    for (int c = 0; c < 3; ++c)
      if (FluidFunction* f = initial_->FFunc(int(kinds[c]))) f->fill(vars_[VelX + c]);
    const struct { FluidFlag flag; DofType kind; int id; } fields[] = {
        {PPressure, DofType::Pressure, Pres}, {PTemperature, DofType::Temperature, Temp},
        {PPseudo, DofType::Pseudoconcentration, Pseudo}};
    for (const auto& v : fields)
      if (FluidFunction* f = Solves(v.flag) ? initial_->FFunc(int(v.kind)) : nullptr) f->fill(vars_[v.id]);
    if (Solves(PTurbulence)) {
      if (FluidFunction* f = initial_->FFunc(int(DofType::EddyLength))) f->fill(vars_[TurbLength]);
      if (FluidFunction* f = initial_->FFunc(int(DofType::EddyKineticEnergy))) f->fill(vars_[KEnergy]);
    }
    const bool two = TwoFluids(*this);
    if (two) TwoFluidMaterials(*this, true, false);
    else EvalDomainFunction(DofType::Density, vars_[Dens]);
    if (Solves(PVelocity)) {
      if (!two) EvalDomainFunction(DofType::Viscosity, vars_[Visc]);
      const double* mu = vars_[Visc].GivePointer();
      const double* rho = vars_[Dens].GivePointer();
      double* nu = vars_[KVisc].GivePointer();
      for (int k = 0; k < numNodes; ++k) nu[k] = mu[k] / (rho[k] > 1e-14 ? rho[k] : 1e-14);
    }
    if (Solves(PTemperature)) {
      EvalDomainFunction(DofType::SpecificHeat, vars_[SpHeat]);
      EvalDomainFunction(DofType::Conductivity, vars_[Conduct]);
    }
    if (Solves(PCompressibility)) {
      EvalDomainFunction(DofType::Compressibility, vars_[Compress]);
      vars_[DensCopy] = vars_[Dens];
    }
    if (Solves(PEnergy)) EvalDomainFunction(DofType::KineticEnergy, vars_[EnergyV]);
    UpdateVariables(1.0);
    EachScalarProblem(*this, [](PhiProblem& p) {
      p.ReadInitialConditions();
      p.UpdateVariables(1.0);
    });
  }
  // The initial results are written before the first step checks the materials.
  CheckFluidMaterials(*this, MaterialStage::SetUp);
  if (Solves(PTurbulence)) InitialTurbulence(*this);
  const ReaVec& rho = vars_[Dens];
  if (TwoFluids(*this)) {
    const double lighter = LighterDensity(*this);
    if (rho.length() && (rho.min_val() != rho.max_val() || lighter < rho.min_val())) Dens_Reference = lighter;
  } else if (rho.length() && rho.min_val() != rho.max_val()) {
    Dens_Reference = rho.min_val();
  }
  Signed_Velocity.resize(3);
  for (unsigned c = 0; c < 3; ++c) Signed_Velocity(c + 1) = vars_[VelX + int(c)].length() ? vars_[VelX + int(c)].max_signed() : 0.0;
}
