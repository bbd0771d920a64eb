// The segregated velocity-pressure solve of the fluid domain: the momentum system and its
// component solves, the velocity boundary treatment (rotated rows, coupled boundary pass,
// pointwise correction), the divergence-free pressure and the velocity projection.
#include "flow/flowsolver.h"

#include <cmath>

#include "domain/fluiddomain.h"
#include "domain/fluidmesh.h"
#include "domain/interfaceband.h"
#include "flow/assembler.h"
#include "flow/twofluid.h"
#include "flow/massprojection.h"
#include "flow/elementdiffusion.h"
#include "flow/stepiteration.h"
#include "foundation/clock.h"
#include "foundation/declarations.h"
#include "foundation/error.h"
#include "foundation/matrix.h"
#include "foundation/threads.h"
#include "input/fluidfunction.h"
#include "input/functbl.h"
#include "mesh/elementtable.h"
#include "mesh/or_gauss.h"
#include "solvers/solversetting.h"
#include "solvers/sparsematrix.h"

namespace {

// The bound of a Stokes flow's pressure parameter, in time increments (LimitPressureTau).
constexpr double kStokesTauSteps = 2;

// The empty vector passed where an operation takes no source or no weights.
const ReaVec kNone;
// The empty set passed where a solve keeps no unknown.
const BitVec kNoneKept;

// True when a compressibility 1/c^2 above 0 somewhere sets the pressure level of the pressure
// system (L + diag(w) M is regular then): no mean is removed and no node pinned.
bool PressureLevelSet(const ReaVec& compressibility) {
  return compressibility.length() > 0 && compressibility.max_val() > 0;
}

// Arrays of the momentum right-hand sides of C velocity components over one pattern (rows rp,
// columns col; fp maps a full position to the mass matrix's upper storage).
template <int C>
struct MomentumArrays {
  const int* rp;
  const int* col;
  const int* fp;
  const double* mv;     // mass, upper storage
  const double* kv;     // convective matrix K
  const double* gv[C];  // gradient matrices
  const double* p;      // pressure (null: no gradient term)
  const double* u[C];   // velocity
  const double* u0[C];  // start-of-step velocity
  const double* im;     // inverse lumped mass
  double* b[C];         // right-hand sides
  double* a[C];         // m^-1 K u
  double* w[C];         // K^T a (zeroed here)
  // Filled when the same pass also builds A = s M + V + K + diag(tau) S (V of ViscousTerm).
  double* av = nullptr;
  const double* lv = nullptr;   // Laplacian, upper storage
  const double* sv = nullptr;   // streamline matrix S
  const double* nu = nullptr;   // viscosity
  const double* tau = nullptr;  // stabilisation parameter
  double pairs = 1;             // 1: the pass forms nu L of a uniform nu; 0: no viscous term
};

// The viscous term V of the momentum is conservative (its rows sum to 0), and so the wall stress
// carries the body force where an eddy viscosity varies across a channel, which the row-scaled
// diag(nu) L does not. A uniform nu gives nu L, formed here as (diag(nu) L + L diag(nu)) / 2 -
// diag(L nu) / 2 with the pair factor `pairs` 1; a varying one gives sum_e nu_e K_e
// (flow/elementdiffusion.h), added after the pass (`pairs` 0).

// b_c = s M u0_c - G_c p and a_c = m^-1 K u_c, row by row. The sums live in scalars, so that
// the inner loop keeps them in registers.
template <int C>
void MomentumGather(int rows, double s, const MomentumArrays<C>& m) {
  const int *rp = m.rp, *col = m.col, *fp = m.fp;
  const double *mv = m.mv, *kv = m.kv, *p = m.p;
  const double *u0x = m.u0[0], *u0y = m.u0[1], *u0z = m.u0[C - 1];
  const double *ux = m.u[0], *uy = m.u[1], *uz = m.u[C - 1];
  const double *gx = m.gv[0], *gy = m.gv[1], *gz = m.gv[C - 1];
  double* av = m.av;
  const double *lv = m.lv, *sv = m.sv;
  const double* nu = m.nu;
  const double f = 0.5 * m.pairs;
  ParallelFor(rows, [&](int i) {
    double mx = 0, my = 0, mz = 0, kx = 0, ky = 0, kz = 0, px = 0, py = 0, pz = 0;
    const double ni = av ? nu[i] : 0, ti = av ? m.tau[i] : 0;
    double lnu = 0;
    int dk = -1;
    for (int k = rp[i]; k < rp[i + 1]; ++k) {
      const int j = col[k], q = fp[k];
      const double mm = mv[q], kk = kv[k];
      if (av) {
        av[k] = s * mm + f * (ni + nu[j]) * lv[q] + kk + ti * sv[k];
        lnu += lv[q] * nu[j];
        if (j == i) dk = k;
      }
      mx += mm * u0x[j], my += mm * u0y[j];
      kx += kk * ux[j], ky += kk * uy[j];
      if constexpr (C == 3) mz += mm * u0z[j], kz += kk * uz[j];
    }
    if (dk >= 0) av[dk] -= f * lnu;
    if (p)
      for (int k = rp[i]; k < rp[i + 1]; ++k) {
        const double pj = p[col[k]];
        px += gx[k] * pj, py += gy[k] * pj;
        if constexpr (C == 3) pz += gz[k] * pj;
      }
    const double mu[3] = {mx, my, mz}, ku[3] = {kx, ky, kz}, gp[3] = {px, py, pz};
    for (int c = 0; c < C; ++c) {
      m.b[c][i] = s * mu[c] - gp[c];
      m.a[c][i] = ku[c] * m.im[i];
      m.w[c][i] = 0;
    }
  });
}

// w_c += K^T a_c: over the rows in order on one thread; gathered by column on many (`cols`), each
// column summing its rows in the same order.
template <int C>
void MomentumScatter(int rows, const MomentumArrays<C>& m, const PatternColumns* cols) {
  const int *rp = m.rp, *col = m.col;
  const double* kv = m.kv;
  const double *ax = m.a[0], *ay = m.a[1], *az = m.a[C - 1];
  double *wx = m.w[0], *wy = m.w[1], *wz = m.w[C - 1];
  if (cols) {
    const int *cs = cols->Start(), *cr = cols->Row(), *cp = cols->Pos();
    ParallelFor(rows, [&](int j) {
      double sx = 0, sy = 0, sz = 0;
      for (int t = cs[j]; t < cs[j + 1]; ++t) {
        const int i = cr[t];
        const double kk = kv[cp[t]];
        sx += kk * ax[i], sy += kk * ay[i];
        if constexpr (C == 3) sz += kk * az[i];
      }
      wx[j] += sx, wy[j] += sy;
      if constexpr (C == 3) wz[j] += sz;
    });
    return;
  }
  for (int i = 0; i < rows; ++i) {
    const double a0 = ax[i], a1 = ay[i], a2 = az[i];
    for (int k = rp[i]; k < rp[i + 1]; ++k) {
      const int j = col[k];
      const double kk = kv[k];
      wx[j] += kk * a0, wy[j] += kk * a1;
      if constexpr (C == 3) wz[j] += kk * a2;
    }
  }
}

// Arrays of the pressure system over one pattern.
template <int C>
struct PressureArrays {
  const int *rp, *col, *fp;
  const double* lv;     // Laplacian, upper storage
  const double* gv[C];  // gradient matrices
  const double* qv[C];  // nodal-gradient matrices
  const double* prev;   // previous-iteration pressure
  const double* u[C];   // velocity
  const double* im;     // inverse lumped mass
  double* av;           // system matrix values
  double* b;            // right-hand side
  double* pi[C];        // m^-1 Q_c prev
};

// A = dt L, b = dt L prev - sum G_c u_c and pi_c = m^-1 Q_c prev, row by row (Q_c the
// nodal-gradient matrices).
template <int C>
void PressureGather(int rows, double dt, const PressureArrays<C>& m) {
  const int *rp = m.rp, *col = m.col, *fp = m.fp;
  const double *lv = m.lv, *prev = m.prev;
  const double *gx = m.gv[0], *gy = m.gv[1], *gz = m.gv[C - 1];
  const double *qx = m.qv[0], *qy = m.qv[1], *qz = m.qv[C - 1];
  const double *ux = m.u[0], *uy = m.u[1], *uz = m.u[C - 1];
  double* av = m.av;
  ParallelFor(rows, [&](int i) {
    double lp = 0, du = 0, px = 0, py = 0, pz = 0;
    for (int k = rp[i]; k < rp[i + 1]; ++k) {
      const int j = col[k];
      const double l = lv[fp[k]], pj = prev[j];
      av[k] = dt * l;
      lp += l * pj;
      du += gx[k] * ux[j] + gy[k] * uy[j];
      px += qx[k] * pj, py += qy[k] * pj;
      if constexpr (C == 3) du += gz[k] * uz[j], pz += qz[k] * pj;
    }
    m.b[i] = dt * lp - du;
    const double f = m.im[i];
    m.pi[0][i] = px * f, m.pi[1][i] = py * f;
    if constexpr (C == 3) m.pi[2][i] = pz * f;
  });
}

// Arrays of the velocity change that projecting a pressure change makes.
struct ProjectionArrays {
  const int *rp, *col;
  const double* qv[3];  // nodal-gradient matrices Q_c
  const double* dp;     // pressure change
  const double* im;     // inverse lumped mass
  double dtTheta;       // theta dt: the time of a change formed over the step
  double theta;         // theta, and the pseudo-steps T_i of a change formed over them (null: the step)
  const double* steps;
  double* d[3];         // the change of each component
};

// d_c = f_i m_i^-1 (Q_c dp)_i, f_i = theta T_i or theta dt: all C components in one pass over the
// rows, the component count fixed at compile time to keep the row sums in registers.
template <int C>
void ProjectionChangeRows(int rows, const ProjectionArrays& m) {
  const int *rp = m.rp, *col = m.col;
  const double *dp = m.dp, *im = m.im;
  ParallelFor(rows, [&](int i) {
    double g[C] = {};
    for (int k = rp[i]; k < rp[i + 1]; ++k) {
      const double pj = dp[col[k]];
      for (int c = 0; c < C; ++c) g[c] += m.qv[c][k] * pj;
    }
    const double f = (m.steps ? m.theta * m.steps[i] : m.dtTheta) * im[i];
    for (int c = 0; c < C; ++c) m.d[c][i] = f * g[c];
  });
}

}  // namespace

// ---------------------------------------------------------------- pointwise pieces

const PatternColumns* FluidDomain::Columns() {
  if (!Threaded(std::size_t(numNodes))) return nullptr;
  if (!columns_.Fits(pattern_)) columns_.Build(pattern_);
  return &columns_;
}

double Eval_TauP(double tauc, double nu, double, double h) {
  // The same blend at every viscosity: an inviscid node takes its convective parameter (to 1e-14
  // s), as a node of viscosity 1e-13 nearly does. A parameter that dropped to 0 (and so to its
  // floor) below a viscosity of 1e-14 jumped there, the pressure's stabilisation of a nearly
  // inviscid flow hanging on which side of it its viscosity lay.
  return 1.0 / (4 * nu / (h * h) + 1.0 / (tauc + 1e-14));
}

double Eval_Tau(double tauc, double nu, double h) {
  if (nu < 1e-14) return tauc;
  return Eval_TauP(tauc, nu, 0.0, h);
}

void RotationMatrixFromVector(double (*R)[3], const double* n, int dimension) {
  const double nx = n[0], ny = n[1], nz = dimension == 3 ? n[2] : 0.0;
  R[0][0] = nx, R[0][1] = ny, R[0][2] = nz;
  if (dimension != 3) {
    R[0][2] = 0;
    R[1][0] = -ny, R[1][1] = nx, R[1][2] = 0;
    R[2][0] = R[2][1] = R[2][2] = 0;
    return;
  }
  if (std::fabs(nx) > 0.9) {
    const double s = std::sqrt(nx * nx + ny * ny);
    R[1][0] = -ny / s, R[1][1] = nx / s, R[1][2] = 0;
    R[2][0] = -nx * nz, R[2][1] = -nz * ny, R[2][2] = nx * nx + ny * ny;
  } else {
    const double s = std::sqrt(ny * ny + nz * nz);
    R[1][0] = 0, R[1][1] = -nz / s, R[1][2] = ny / s;
    R[2][0] = ny * ny + nz * nz, R[2][1] = -nx * ny, R[2][2] = -nx * nz;
  }
  const double l = std::sqrt(R[2][0] * R[2][0] + R[2][1] * R[2][1] + R[2][2] * R[2][2]);
  for (double& x : R[2]) x /= l;
}

// No caller in the program (the component solves use the array form): code that works in Matrix
// and ReaVec would.
void RotationMatrixFromVector(Matrix& R, const ReaVec& n, int dimension) {
  const double v[3] = {n(1), n(2), n.length() > 2 ? n(3) : 0.0};
  double r[3][3];
  RotationMatrixFromVector(r, v, dimension);
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) R(a + 1, b + 1) = r[a][b];
}

// No caller: a moving body turned by an angle about an axis would build its rotation here.
void RotateAxe(Matrix& R, const ReaVec& axis, double angle) {
  const double x = axis(1), y = axis(2), z = axis(3);
  const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  R(1, 1) = t * x * x + c, R(1, 2) = t * x * y - s * z, R(1, 3) = t * x * z + s * y;
  R(2, 1) = t * x * y + s * z, R(2, 2) = t * y * y + c, R(2, 3) = t * y * z - s * x;
  R(3, 1) = t * x * z - s * y, R(3, 2) = t * y * z + s * x, R(3, 3) = t * z * z + c;
}

// ---------------------------------------------------------------- momentum

void FluidDomain::EffectiveViscosity(ReaVec& v) {
  const bool k = Sized(vars_[KVisc]), t = Sized(vars_[TVisc]);
  if (k && t)
    v.plus(vars_[KVisc], vars_[TVisc]);
  else if (k)
    v = vars_[KVisc];
  else if (t)
    v = vars_[TVisc];
  else
    v = 0.0;
}

void FluidDomain::CalculateBodyForces(ReaVec& fx, ReaVec& fy, ReaVec& fz) {
  fx = 0.0, fy = 0.0, fz = 0.0;
  const DofType acc[3] = {DofType::AccelerationX, DofType::AccelerationY, DofType::AccelerationZ};
  bool any[3] = {false, false, false};
  int i = 0;
  while (Mesh* m = fluidMeshes_.next(i)) {
    FluidFuncTbl* f = static_cast<FluidMesh*>(m)->funtions();
    for (int k = 0; k < 3; ++k) any[k] = any[k] || f->FFunc(int(acc[k]));
  }
  ReaVec& b = Nodal(work_.buoyancy);
  const bool buoyant = BuoyancyFactor(b);
  bodyForces_ = any[0] || any[1] || any[2] || buoyant;
  if (!bodyForces_) return;
  const ReaVec& rho = vars_[Dens];
  ReaVec* f[3] = {&fx, &fy, &fz};
  for (int k = 0; k < 3; ++k) {
    ReaVec& out = *f[k];
    if (any[k]) {
      EvalDomainFunction(acc[k], out);
      out.quotient(rho);
    }
    const double g = GravVec.length() > unsigned(k) ? GravVec(unsigned(k + 1)) : 0.0;
    if (g != 0) out.add_product(b, g);
  }
}

void FluidDomain::Assemble_NSRHS(ReaVec& bx, ReaVec& by, ReaVec& bz) {
  parts_->WallTerms(bx, by, bz);
  if (form_.splitPressure || !Sized(vars_[Pres])) return;
  if (form_.densityWeighted) return TwoFluidGradient(*this, bx, by, bz);
  const double* p = vars_[Pres].GivePointer();
  sys_[kGradX]->sub_mult(p, bx.GivePointer());
  sys_[kGradY]->sub_mult(p, by.GivePointer());
  if (Dimension_Olvu == 3) sys_[kGradZ]->sub_mult(p, bz.GivePointer());
}

bool FluidDomain::SharedRows() const {
  // The symmetric matrices reach their values through the full-position map; the kernels walk
  // every matrix by the general matrices' positions, which are the same full positions.
  return mass_ && lap_ && sys_[kMomentum] && mass_->full_pos() && mass_->full_nnz() == sys_[kMomentum]->numnonzeros() &&
         lap_->full_pos() == mass_->full_pos();
}

void FluidDomain::MomentumTau() {
  ReaVec& nu = nu_;
  EffectiveViscosity(nu);
  ReaVec& tau = vars_[TauEq];
  const double* tc = vars_[TauV].GivePointer();
  const double* h = vars_[ElemSize].GivePointer();
  const double* v = nu.GivePointer();
  double* t = tau.GivePointer();
  ParallelFor(numNodes, [&](int k) { t[k] = Eval_Tau(tc[k], v[k], h[k]); });
  tau.limit(tauHigh_, tauLow_);
}

bool FluidDomain::VaryingViscosity() const { return nu_.length() > 0 && nu_.max_val() > nu_.min_val(); }

const double* FluidDomain::ElementLaplacians(Mesh* set) {
  const ElementTable& table = SetTable(set);
  const std::size_t k = SetIndex(set), n = std::size_t(table.Nodes());
  // The element Laplacians come with the system matrices; a set changed since is assembled again.
  if (k >= elementLaplacians_.size() || elementLaplacians_[k].size() != std::size_t(table.Elements()) * n * n)
    CalcSystemMatrixes();
  return elementLaplacians_[k].data();
}

const double* FluidDomain::ElementProjections(Mesh* set) {
  const ElementTable& table = SetTable(set);
  const std::size_t k = SetIndex(set);
  if (k >= elementProjections_.size() || elementProjections_[k].size() != ElementProjectionLength(set, table))
    CalcSystemMatrixes();
  return elementProjections_[k].data();
}

void FluidDomain::ElementDiffusion(SystemSparseMatrix* A, const ReaVec& d) {
  double* a = A->val(0);
  int i = 0;
  while (Mesh* m = fluidMeshes_.next(i)) AddElementDiffusion(SetTable(m), ElementLaplacians(m), d.GivePointer(), pattern_, a);
}

void FluidDomain::MomentumMatrix(bool convection) {
  wallDiagonalDue_ = true;
  MomentumTau();
  const ReaVec& nu = nu_;
  const ReaVec& tau = vars_[TauEq];
  SystemSparseMatrix* A = sys_[kMomentum];
  const bool varying = VaryingViscosity();
  if (!SharedRows() || !convection) {
    A->product(mass_, invDtTheta_);
    if (varying) {
      ElementDiffusion(A, nu_);
    } else {
      // nu L as MomentumGather forms it; halving and doubling nu are exact.
      nu_ *= 0.5;
      A->row_mult_add(nu_, lap_);
      A->col_mult_add(nu_, lap_);
      ReaVec& lnu = Nodal(work_.viscousDiagonal);
      lnu.resize(unsigned(numNodes), 0.0);
      lap_->mult(nu_, lnu);
      nu_ *= 2.0;
      lnu *= -1.0;
      A->diag_vect_add(lnu);
    }
    if (!convection) return;
    A->add(sys_[kConvection]);
    A->row_mult_add(tau, sys_[kStreamline]);
    return;
  }
  // A = M / (theta dt) + V + K + diag(tau) S in one pass over the positions, V the viscous
  // term of MomentumGather.
  const int* rp = A->row_ptr(0);
  const int* fp = mass_->full_pos();
  const double* mv = mass_->sval(0);
  const double* lv = lap_->sval(0);
  const double* kv = sys_[kConvection]->val(0);
  const double* sv = sys_[kStreamline]->val(0);
  double* av = A->val(0);
  const double s = invDtTheta_;
  const double* v = nu.GivePointer();
  const double* t = tau.GivePointer();
  const int* col = A->col_ind(0);
  const double f = varying ? 0.0 : 0.5;
  ParallelFor(numNodes, [&](int i) {
    const double ni = v[i], ti = t[i];
    double lnu = 0;
    int dk = -1;
    for (int k = rp[i]; k < rp[i + 1]; ++k) {
      const int q = fp[k], j = col[k];
      av[k] = s * mv[q] + f * (ni + v[j]) * lv[q] + kv[k] + ti * sv[k];
      lnu += lv[q] * v[j];
      if (j == i) dk = k;
    }
    if (dk >= 0) av[dk] -= f * lnu;
  });
  if (varying) ElementDiffusion(A, nu_);
}

void FluidDomain::MomentumRightHandSides(ReaVec* start, bool buildMatrix, bool convection) {
  const int comps = SpaceAxes();
  if (comps == 2) Rhs(2) = 0.0;
  const int order = convection ? stab_[0] : 0;
  if (!FusedMomentum() || !convection || form_.densityWeighted) {
    ReaVec none;
    for (int c = 0; c < comps; ++c)
      Assemble_RHS(vars_[VelX + c], start[c], none, Rhs(c), order);
    Assemble_NSRHS(Rhs(0), Rhs(1), Rhs(2));
    return;
  }
  // One gather pass forms M u0_c, K u_c and G_c p per row; with fourth-order stabilisation a
  // scatter pass adds K^T (m^-1 K u_c), weighted by tau at the end.
  const bool gradient = !form_.splitPressure && Sized(vars_[Pres]);
  const bool varying = buildMatrix && VaryingViscosity();
  auto fill = [&](auto& m) {
    m.rp = sys_[kMomentum]->row_ptr(0);
    m.col = sys_[kMomentum]->col_ind(0);
    m.fp = mass_->full_pos();
    m.mv = mass_->sval(0);
    m.kv = sys_[kConvection]->val(0);
    m.p = gradient ? vars_[Pres].GivePointer() : nullptr;
    m.im = invLumped_.GivePointer();
    for (int c = 0; c < comps; ++c) {
      m.gv[c] = sys_[kGradX + c]->val(0);
      m.u[c] = vars_[VelX + c].GivePointer();
      m.u0[c] = start[c].GivePointer();
      m.b[c] = Rhs(c).GivePointer();
      m.a[c] = Nodal(work_.convective[c]).GivePointer();
      m.w[c] = Nodal(work_.streamline[c]).GivePointer();
    }
    if (buildMatrix) {
      wallDiagonalDue_ = true;
      m.av = sys_[kMomentum]->val(0);
      m.lv = lap_->sval(0);
      m.sv = sys_[kStreamline]->val(0);
      m.nu = nu_.GivePointer();
      m.tau = vars_[TauEq].GivePointer();
      m.pairs = varying ? 0.0 : 1.0;
    }
  };
  if (comps == 2) {
    MomentumArrays<2> m;
    fill(m);
    MomentumGather(numNodes, invDtTheta_, m);
    if (order == 1) MomentumScatter(numNodes, m, Columns());
  } else {
    MomentumArrays<3> m;
    fill(m);
    MomentumGather(numNodes, invDtTheta_, m);
    if (order == 1) MomentumScatter(numNodes, m, Columns());
  }
  if (varying) ElementDiffusion(sys_[kMomentum], nu_);
  parts_->WallTerms(Rhs(0), Rhs(1), Rhs(2));
  if (order != 1) return;
  // All components in one pass: one join instead of one per component.
  const double* t = vars_[TauEq].GivePointer();
  double* b[3] = {Rhs(0).GivePointer(), Rhs(1).GivePointer(), Rhs(2).GivePointer()};
  const double* w[3] = {work_.streamline[0].GivePointer(), work_.streamline[1].GivePointer(),
                        work_.streamline[comps - 1].GivePointer()};
  ParallelFor(std::size_t(numNodes), [&b, &w, t, comps](std::size_t i) {
    for (int c = 0; c < comps; ++c) b[c][i] += t[i] * w[c][i];
  });
}

bool FluidDomain::FusedMomentum() const {
  return SharedRows() && (stab_[0] == 0 || (stab_[0] == 1 && !nodalGrad_[0]));
}

void FluidDomain::AssembleMomentum() {
  if (!Solves(PVelocity)) return;
  ReaVec* f = &vars_[BodyForceX];
  CalculateBodyForces(f[0], f[1], f[2]);
  ReaVec* start = &vars_[VelX0];
  if (!form_.convection) {
    // Stokes flow has no convection: neither K nor the streamline terms formed from it; its
    // pressure takes the flow's own viscous parameter.
    StokesParameter();
    MomentumMatrix(false);
    MomentumRightHandSides(start, false, false);
  } else if (FusedMomentum() && !form_.densityWeighted) {
    // The matrix is built in the right-hand sides' pass, which reads the same positions.
    MomentumTau();
    MomentumRightHandSides(start, true);
  } else {
    MomentumMatrix();
    MomentumRightHandSides(start);
  }
  const int comps = SpaceAxes();
  // Two fluids' weight is lumped at the nodes, as the pressure that carries it (flow/twofluid.h).
  for (int c = 0; c < comps; ++c)
    if (bodyForces_ && f[c].max_abs() > 0) {
      if (form_.densityWeighted) Rhs(c).add_product(f[c], lumped_);
      else mass_->add_mult(f[c].GivePointer(), Rhs(c).GivePointer());
    }
  if (form_.densityWeighted && bodyForces_) TwoFluidWeightDiagonal(*this);
  if (iteration_->On()) AddPseudoSteps();
}

void FluidDomain::SolveVelocityX(int prepareOnly) { SolveVelocityComponent(0, prepareOnly); }
void FluidDomain::SolveVelocityY(int prepareOnly) { SolveVelocityComponent(1, prepareOnly); }
void FluidDomain::SolveVelocityZ(int prepareOnly) { SolveVelocityComponent(2, prepareOnly); }

void FluidDomain::SolveVelocityComponent(int c, int prepareOnly) {
  if (!Solves(PVelocity)) return;
  if (c == 2 && Dimension_Olvu != 3) return;
  static const char* const kLabel[3] = {"Fluid Velocity X", "Fluid Velocity Y", "Fluid Velocity Z"};
  SystemSparseMatrix* A = sys_[kMomentum];
  SystemSparseMatrix* W = sys_[kSolve];
  W->copy_val(A);
  // Two fluids: the weight the component's own motion across their layers adds over the step.
  if (TwoFluids(*this) && bodyForces_ && work_.weightDiagonal[c].length() == unsigned(numNodes))
    W->diag_vect_add(work_.weightDiagonal[c]);
  ReaVec& rhs = Nodal(work_.componentRhs[c]);
  const ReaVec& b = Rhs(c);
  rhs = b;
  ReaVec& u = vars_[VelX + c];
  const BitVec& fixed = conds_[FixVelX + c];
  const BitVec& normal = conds_[NormalVelNodes];
  const BitVec& gradient = conds_[FixGradient];
  const BitVec& symmetry = conds_[SymmPlaneNodes];
  const bool anyNormal = HasMembers(normal), anyGradient = HasMembers(gradient);
  for (int k = 1; k <= numNodes; ++k) {
    const unsigned i = unsigned(k);
    if (In(fixed, i)) {
      rhs(i) = u(i);
      W->Fix_AllRow(k - 1);
    } else if (anyNormal && normal(i)) {
      // The component's equation becomes the tangential projection of the momentum equations
      // plus its share of the normal condition n.u = vn.
      const ReaVec& n = *normals_.get_at(k);
      const double vn = normalVelocity_[std::size_t(k)];
      double R[3][3];
      const double nv[3] = {n(1), n(2), n.length() > 2 ? n(3) : 0.0};
      RotationMatrixFromVector(R, nv, Dimension_Olvu);
      const double t = R[1][c] * R[1][c] + R[2][c] * R[2][c];
      const double aii = W->mult_row_off_diagonal(k - 1, t);
      double value = t * b(i), normalPart = vn;
      for (int o = 0; o < 3; ++o) {
        if (o == c) continue;
        const double cross = R[1][c] * R[1][o] + R[2][c] * R[2][o];
        const ReaVec& uo = vars_[VelX + o];
        if (cross != 0) value += cross * (Rhs(o)(i) - A->mult_row(k - 1, uo));
        normalPart -= R[0][o] * uo(i);
      }
      rhs(i) = value + R[0][c] * aii * normalPart;
    } else if (anyGradient && gradient(i) && !In(symmetry, i)) {
      rhs(i) = 0;
      W->Copy_Row_Val(k - 1, NullGradientDirection(fixedGradient_, k), *sys_[kGradX], *sys_[kGradY], *sys_[kGradZ]);
    }
  }
  if (c == 2) VelocityBoundaries();
  if (prepareOnly) return;
  // Every unknown takes the solve's value: the change counted is the change made.
  const double change = solver1_->solve(rhs, u, W, kNoneKept, kNone, 1, kLabel[c]);
  Conv(VarIncrement, ConvVar::Velocity) += change;
  // The smoothing keeps the component's fixed values.
  if (smooth_[0]) VarSmoothing(u, fixed, smooth_[0]);
}

void FluidDomain::SolveMomentum() {
  if (!Solves(PVelocity)) return;
  Clock clock(kind_ == 2 ? "Solving Solid-Velocity (Momentum Equation)" : "Solving Fluid-Velocity (Momentum Equation)");
  // Over pseudo-steps the iteration's change is counted as PseudoStepChange counts it.
  const bool pseudo = iteration_->On();
  const double before = Conv(VarIncrement, ConvVar::Velocity);
  if (pseudo)
    for (int c = 0; c < 3; ++c) Nodal(work_.iterateStart[c]) = vars_[VelX + c];
  AssembleMomentum();
  SolveVelocityX(0);
  SolveVelocityY(0);
  SolveVelocityZ(0);
  CorrectVelocity();
  if (pseudo) Conv(VarIncrement, ConvVar::Velocity) = before + PseudoStepChange(work_.iterateStart);
}

// ---------------------------------------------------------------- velocity boundary treatment

void FluidDomain::VelocityBoundaries() {
  const BitVec& normal = conds_[NormalVelNodes];
  const BitVec& line = conds_[LineVelNodes];
  if (!HasMembers(normal) && !HasMembers(line)) return;
  Clock clock("Velocity Boundaries");
  // Gauss-Seidel over the nodes whose condition couples the components, each free component
  // from its own momentum row with its neighbours' latest values, then the node's line and
  // normal conditions. Its fixed point is that of the rotated rows (the tangential momentum and
  // n.u = vn), so it only hastens the coupling. The other nodes keep what the component solves
  // gave them: a sweep there would put a Gauss-Seidel iterate of the stiff viscous rows in place
  // of a solved field. The momentum system is read, not changed.
  SystemSparseMatrix* A = sys_[kMomentum];
  ReaVec* u[3] = {&vars_[VelX], &vars_[VelY], &vars_[VelZ]};
  // The sweeps stop once they change the nodes by less than the component solves changed the
  // field in this iteration: beyond that they refine what the iteration has not yet settled.
  const double tol = Conv(VarIncrement, ConvVar::Velocity);
  for (int sweep = 0; sweep < 10; ++sweep) {
    double moved = 0;
    for (int k = 1; k <= numNodes; ++k) {
      const unsigned i = unsigned(k);
      const bool onLine = In(line, i), onNormal = In(normal, i);
      if (!onLine && !onNormal) continue;
      const double aii = A->diag(k - 1);
      bool freeComp[3];
      double old[3];
      for (int c = 0; c < 3; ++c) {
        ReaVec& x = *u[c];
        old[c] = x(i);
        freeComp[c] = !In(conds_[FixVelX + c], i);
        if (freeComp[c] && aii != 0) x(i) += (Rhs(c)(i) - A->mult_row(k - 1, x)) / aii;
      }
      if (onLine) {
        const ReaVec& d = *velocityLine_.get_at(k);
        const double q = d(1) * (*u[0])(i) + d(2) * (*u[1])(i) + d(3) * (*u[2])(i);
        for (int c = 0; c < 3; ++c)
          if (freeComp[c]) (*u[c])(i) = d(unsigned(c + 1)) * q;
      }
      if (onNormal) {
        const ReaVec& n = *normals_.get_at(k);
        const double e = n(1) * (*u[0])(i) + n(2) * (*u[1])(i) + n(3) * (*u[2])(i) - normalVelocity_[std::size_t(k)];
        for (int c = 0; c < 3; ++c)
          if (freeComp[c]) (*u[c])(i) -= n(unsigned(c + 1)) * e;
      }
      for (int c = 0; c < 3; ++c) moved = std::fmax(moved, std::fabs((*u[c])(i) - old[c]));
    }
    if (moved <= tol) break;
  }
}

void FluidDomain::CorrectVelocity() { CorrectVelocity(vars_[VelX], vars_[VelY], vars_[VelZ]); }

void FluidDomain::CorrectVelocity(ReaVec& a1, ReaVec& a2, ReaVec& a3) {
  ReaVec* a[3] = {&a1, &a2, &a3};
  const BitVec& normal = conds_[NormalVelNodes];
  const BitVec& line = conds_[LineVelNodes];
  if (!HasMembers(normal) && !HasMembers(line)) {
    // Without rotated conditions only the fixed components are put back.
    for (int c = 0; c < 3; ++c) {
      const BitVec& fixed = conds_[FixVelX + c];
      const ReaVec& start = vars_[VelX0 + c];
      if (!HasMembers(fixed) || start.length() != a[c]->length()) continue;
      double* x = a[c]->GivePointer();
      const double* x0 = start.GivePointer();
      const unsigned n = fixed.length() < a[c]->length() ? fixed.length() : a[c]->length();
      if (heldVelocity_[c].length()) {
        // Time-dependent and conditional nodes hold the step's own values.
        ParallelFor(n, [this, &fixed, x, c](std::size_t i) {
          if (fixed(unsigned(i + 1))) x[i] = HeldVelocity(c, unsigned(i + 1));
        });
        continue;
      }
      ParallelFor(n, [&fixed, x, x0](std::size_t i) {
        if (fixed(unsigned(i + 1))) x[i] = x0[i];
      });
    }
    return;
  }
  for (unsigned i = 1; i <= a1.length(); ++i) {
    if (In(line, i)) {
      const ReaVec& d = *velocityLine_.get_at(int(i));
      const double q = d(1) * a1(i) + d(2) * a2(i) + d(3) * a3(i);
      for (int c = 0; c < 3; ++c) (*a[c])(i) = d(unsigned(c + 1)) * q;
    }
    if (In(normal, i)) {
      const ReaVec& nv = *normals_.get_at(int(i));
      const double e = normalVelocity_[i] - (nv(1) * a1(i) + nv(2) * a2(i) + nv(3) * a3(i));
      for (int c = 0; c < 3; ++c) (*a[c])(i) += nv(unsigned(c + 1)) * e;
    }
    for (int c = 0; c < 3; ++c)
      if (In(conds_[FixVelX + c], i) && i <= vars_[VelX0 + c].length()) (*a[c])(i) = HeldVelocity(c, i);
  }
}

// ---------------------------------------------------------------- pressure and projection

// A parameter many steps long lets the stabilisation outweigh the divergence in the pressure
// equation, whose Laplacian dt L + L_tau weighs the divergence by dt / (tau + dt): an iteration
// takes only that share of the divergence of the smooth pressure modes out of the velocity, and the
// steps stop at their iteration limit (the Stokes cavity at viscosity 0.001 and steps of 0.01 s:
// tau 2.4 s, 0.4% an iteration). Every form bounds it by a number of steps.
void FluidDomain::LimitPressureTau(ReaVec& tau) const {
  const ReaVec& stokes = work_.stokesTau;
  if (form_.viscousTau && stokes.length() == tau.length()) {
    // A Stokes flow's parameter is viscous, about h^2 / (8 nu), so that its steady flow is the
    // same at any viscosity; its floor is a share of its own mean.
    double mean = 0;
    for (unsigned i = 1; i <= stokes.length(); ++i) mean += lumped_(i) * stokes(i);
    const double volume = lumped_.sum();
    tau.min_limit(volume > 0 ? minTauP_ * mean / volume : 1e-14);
    // Its bound, two steps, leaves tau to the viscosity wherever h^2 / (8 nu) is below it. The
    // first step of the Stokes cavity at viscosity 0.001 and steps of 0.01 s took 53, 43, 42, 49,
    // 66 and 94 iterations under bounds of 0.5, 1, 2, 4, 8 and 16 steps, and stopped at its
    // limit of 100 under 64 steps and unbounded.
    if (dt_ > 0) tau.max_limit(kStokesTauSteps * dt_);
    return;
  }
  // The convective parameter grows as h / |u| where the flow is slow (a wave's turning points),
  // and so does the floor taken from its mean. Half a step bounds it, as the transient term of
  // the usual parameter would.
  tau.min_limit(tauPLow_);
  if (dt_ > 0) tau.max_limit(0.5 * dt_);
}

void FluidDomain::FixPressureRows(SystemSparseMatrix* A, ReaVec& b) {
  const BitVec& fixed = conds_[FixPres];
  if (!HasMembers(fixed)) {
    b -= b.sum() / double(b.length());
    return;
  }
  // Eliminated from the columns as well as the rows: the matrix stays symmetric positive
  // definite, which conjugate gradients and the incomplete Cholesky factor rely on.
  A->Fix_Eliminate(fixed, vars_[Pres], b);
}

void FluidDomain::SolvePressure() {
  if (!Solves(PPressure)) return;
  // The fractional step's pressure stage corrects the pressure, then its projection the velocity.
  if (form_.projectsEachIteration) {
    SolvePressureStep();
    SolveProjectionStep();
    return;
  }
  Clock clock("Solving Pressure (Divergence Free)");
  PressureTau();
  PreviousPressure() = vars_[Pres];
  Conv(VarIncrement, ConvVar::Pressure) += DivergenceFreePressure(PreviousPressure(), stab_[1] != 0, "Pressure");
}

void FluidDomain::PressureTau() {
  ReaVec& tau = vars_[TauEq];
  // A split pressure is found whole in every iteration, with no stabilisation.
  if (form_.splitPressure) {
    tau = 0.0;
    return;
  }
  ReaVec& nu = Nodal(work_.viscosity);
  EffectiveViscosity(nu);
  // A Stokes flow forms its parameter from its own, viscous one (StokesParameter), every other
  // form from the convective one.
  const bool stokes = form_.viscousTau && work_.stokesTau.length() == unsigned(numNodes);
  const double* tc = (stokes ? work_.stokesTau : vars_[TauV]).GivePointer();
  const double* h = vars_[ElemSize].GivePointer();
  const double* v = nu.GivePointer();
  double* t = tau.GivePointer();
  ParallelFor(numNodes, [&](int k) { t[k] = Eval_TauP(tc[k], v[k], 0.0, h[k]); });
  LimitPressureTau(tau);
  // Two fluids' weight term shortens it as the viscous and convective terms do.
  if (form_.densityWeighted) BoundByWeightChange(*this, tau);
}

double FluidDomain::DivergenceFreePressure(ReaVec& prev, bool gradientTerm, const char* label) {
  if (form_.densityWeighted) return TwoFluidPressure(*this, prev, gradientTerm, label);
  AssemblePressure(prev, gradientTerm);
  ReaVec& p = vars_[Pres];
  double change = solver2_->solve(Rhs(0), p, sys_[kSolve], conds_[FixPres], lumped_, 1, label);
  if (form_.viscousShare) change = AddViscousShare(prev);
  if (!HasMembers(conds_[FixPres]) && numNodes > 0 && !PressureLevelSet(vars_[Compress])) p -= p(1);
  if (Sized(vars_[Compress])) {
    ReaVec& d = vars_[Dens];
    const ReaVec& g = vars_[Compress];
    const ReaVec& p0 = vars_[Pres0];
    const ReaVec& base = vars_[DensCopy];
    for (int k = 1; k <= numNodes; ++k) {
      const unsigned i = unsigned(k);
      d(i) = base(i) * (1 + g(i) * (p(i) - p0(i)));
    }
  }
  return change;
}

void FluidDomain::ConsistentProjection(const ReaVec& b, ReaVec& x) {
  ReaVec* w = work_.massProjection;
  ReaVec& start = Nodal(w[4]);
  start = x;
  if (ProjectOntoNodes(*mass_, invLumped_.GivePointer(), b.GivePointer(), x.GivePointer(), std::size_t(numNodes),
                       {Nodal(w[0]).GivePointer(), Nodal(w[1]).GivePointer(), Nodal(w[2]).GivePointer(),
                        Nodal(w[3]).GivePointer()}) < 0)
    x = start;
}

void FluidDomain::NodalPressureGradient(const ReaVec& p) {
  for (int k = 0; k < SpaceAxes(); ++k) {
    ReaVec& pi = Nodal(work_.pressureGradient[k]);
    StabilisationGradient(k)->mult(p.GivePointer(), pi.GivePointer());
    pi.product(invLumped_);
  }
}

void FluidDomain::StepEndVelocity(const ReaVec* (&u)[3]) {
  // The continuity holds at the end of the step. A theta step solves for u and p at t^n + theta
  // dt and extrapolates u^n+1 = (u - (1 - theta) u^n) / theta from it: were the divergence of u
  // held instead, u^n+1 would take that of u^n with the factor -(1 - theta) / theta, which at
  // theta 1/2 returns any divergence of the start field with alternating sign at every step.
  for (int c = 0; c < 3; ++c) u[c] = &vars_[VelX + c];
  if (!(theta_ != 1 && theta_ > 0)) return;
  const int comps = SpaceAxes();
  for (int c = 0; c < comps; ++c) {
    ReaVec& e = Nodal(work_.stepEndVelocity[c]);
    const double* x = u[c]->GivePointer();
    const double* x0 = vars_[VelX0 + c].GivePointer();
    double* y = e.GivePointer();
    const double a = 1 / theta_, a0 = (1 - theta_) / theta_;
    ParallelFor(std::size_t(numNodes), [=](std::size_t i) { y[i] = a * x[i] - a0 * x0[i]; });
    u[c] = &e;
  }
}

void FluidDomain::AssemblePressure(const ReaVec& prev, bool gradientTerm) {
  const ReaVec* u[3];
  StepEndVelocity(u);
  // The change of this pressure is formed over the pseudo-steps while they are on: the projection
  // that takes it out of the velocity acts over the same times.
  const bool pseudo = iteration_->On();
  iteration_->Steps().FormPressure(pseudo);
  if (!pseudo && SharedRows() && !stabilisationGrad_[0]) StepPressure(u, prev);
  else PressureByProducts(u, prev, gradientTerm, pseudo ? &iteration_->Steps().Steps() : nullptr);
  // The stabilisation, its Laplacian at the new pressure and its projection at the previous one.
  const ReaVec* pi = gradientTerm ? work_.pressureGradient : nullptr;
  ReaVec& rate = Nodal(work_.pressureRate);
  rate.inverse(vars_[TauEq]);
  SystemSparseMatrix* A = sys_[kSolve];
  int i = 0;
  while (Mesh* m = fluidMeshes_.next(i))
    AddProjectionStabilisation(m, SetTable(m), ElementLaplacians(m), pi ? ElementProjections(m) : nullptr,
                               NodeCoordinates(), ShapeDimension(m->GiveElemOrder()), rate.GivePointer(), pi, pattern_,
                               A->val(0), Rhs(0).GivePointer());
  if (Sized(vars_[Compress])) AddCompressibility(A, Rhs(0));
  // Where the compressibility sets the pressure level, no mean is removed.
  if (HasMembers(conds_[FixPres]) || !PressureLevelSet(vars_[Compress])) FixPressureRows(A, Rhs(0));
}

void FluidDomain::PressureByProducts(const ReaVec* const (&u)[3], const ReaVec& prev, bool gradientTerm,
                                     const ReaVec* steps) {
  SystemSparseMatrix* A = sys_[kSolve];
  ReaVec& b = Rhs(0);
  if (steps) PseudoStepMatrix(*steps);
  else A->product(lap_, dt_);
  A->mult(prev.GivePointer(), b.GivePointer());
  for (int k = 0; k < SpaceAxes(); ++k) sys_[kGradX + k]->sub_mult(u[k]->GivePointer(), b.GivePointer());
  if (gradientTerm) NodalPressureGradient(prev);
}

void FluidDomain::StepPressure(const ReaVec* const (&u)[3], const ReaVec& prev) {
  SystemSparseMatrix* A = sys_[kSolve];
  ReaVec& b = Rhs(0);
  const int comps = SpaceAxes();
  // One pass forms A = dt L, A prev, D u = sum G_c u_c and the nodal pressure gradient pi_c =
  // m^-1 Q_c prev.
  auto run = [&](auto& m) {
    m.rp = A->row_ptr(0);
    m.col = A->col_ind(0);
    m.fp = lap_->full_pos();
    m.lv = lap_->sval(0);
    m.prev = prev.GivePointer();
    m.im = invLumped_.GivePointer();
    m.av = A->val(0);
    m.b = b.GivePointer();
    for (int c = 0; c < comps; ++c) {
      m.gv[c] = sys_[kGradX + c]->val(0);
      m.qv[c] = StabilisationGradient(c)->val(0);
      m.u[c] = u[c]->GivePointer();
      m.pi[c] = Nodal(work_.pressureGradient[c]).GivePointer();
    }
    PressureGather(numNodes, dt_, m);
  };
  if (comps == 2) {
    PressureArrays<2> m;
    run(m);
  } else {
    PressureArrays<3> m;
    run(m);
  }
}

void FluidDomain::AddCompressibility(SystemSparseMatrix* A, ReaVec& b) {
  // The mass equation (1/c^2) dp/dt + div u = 0 of a theta step holds at t^n + theta dt:
  // (1/c^2) M (p - p^n) / (theta dt) + D u = 0, with p the step's pressure (at t^n + theta dt)
  // and p^n the pressure the last step ended with. The pressure system holds D u^n+1 and the
  // stabilisation, with u^n+1 = (u - (1 - theta) u^n) / theta: divided by theta, the mass
  // equation adds (1/c^2) M (p - p^n) / (theta^2 dt) and the divergence (1 - theta) / theta D u^n
  // that u^n+1 took out of u.
  const ReaVec& g = vars_[Compress];
  ReaVec& w = Nodal(work_.compressibility);
  ReaVec& mp = Nodal(work_.previousMassPressure);
  mass_->mult(vars_[Pres0].GivePointer(), mp.GivePointer());
  ReaVec& du = Nodal(work_.startDivergence);
  const bool partial = theta_ != 1 && theta_ > 0;
  if (partial) {
    du = 0.0;
    for (int c = 0; c < SpaceAxes(); ++c) sys_[kGradX + c]->add_mult(vars_[VelX0 + c].GivePointer(), du.GivePointer());
  }
  const double a = 1 / (theta_ * theta_ * dt_), a0 = (1 - theta_) / theta_;
  for (unsigned k = 1; k <= unsigned(numNodes); ++k) {
    w(k) = g(k) * a;
    b(k) += w(k) * mp(k);
    // An incompressible node keeps the end-of-step divergence.
    if (partial && g(k) > 0) b(k) -= a0 * du(k);
  }
  A->row_mult_add(w, mass_);
}

const ReaVec* FluidDomain::ProjectionChange(const ReaVec& dp) {
  const ReaVec* formed = iteration_->Steps().Formed();
  const SystemSparseMatrix* q = NodalGradient(0);
  ProjectionArrays m{q->row_ptr(0), q->col_ind(0), {}, dp.GivePointer(), invLumped_.GivePointer(), dtTheta_, theta_,
                     formed ? formed->GivePointer() : nullptr, {}};
  const int comps = SpaceAxes();
  for (int c = 0; c < comps; ++c) {
    m.qv[c] = NodalGradient(c)->val(0);
    m.d[c] = Nodal(work_.projectionChange[c]).GivePointer();
  }
  if (comps == 3) ProjectionChangeRows<3>(numNodes, m);
  else ProjectionChangeRows<2>(numNodes, m);
  return work_.projectionChange;
}

void FluidDomain::ProjectVelocity(const ReaVec& dp) {
  if (form_.densityWeighted) {
    TwoFluidProjection(*this, dp, dtTheta_);
  } else {
    const ReaVec* d = ProjectionChange(dp);
    for (int c = 0; c < SpaceAxes(); ++c) vars_[VelX + c] -= d[c];
  }
  CorrectVelocity();
}

void FluidDomain::SolveProjection() {
  // The step of a form that does not project in every iteration ends with it.
  if (form_.kind == FlowForm::Kind::None || form_.projectsEachIteration) return;
  // No ratio gates it: the step's iterations are over, converged or at their limit, and the last
  // pressure change is still to be taken out of the velocity, which keeps its divergence
  // otherwise. (A gate on the pressure's ratio from the second iteration on could not act: the
  // convergence test that ends the iterations sets their count back to 1 before this runs.)
  Clock clock("Solving Velocity Projection");
  ReaVec& dp = Nodal(work_.pressureChange);
  dp.minus(vars_[Pres], PreviousPressure());
  ProjectVelocity(dp);
}
