// The two fluids of the pseudoconcentration: node densities, the pressure over each node's own
// density in the momentum, its pressure solve and projection, the hydrostatic start and the
// volume that the interface keeps.
#include "flow/twofluid.h"

#include <cmath>

#include "domain/fluiddomain.h"
#include "domain/interfaceband.h"
#include "foundation/declarations.h"
#include "mesh/elementtable.h"
#include "mesh/mesh.h"
#include "solvers/solversetting.h"
#include "solvers/sparsematrix.h"
#include "solvers/sparsestruct.h"

namespace {

// Work vector v sized to the node count.
ReaVec& Nodal(FluidDomain& d, ReaVec& v) {
  if (v.length() != unsigned(d.numNodes)) v.resize(unsigned(d.numNodes), 0.0);
  return v;
}

// The elements of the fluid sets, one at a time: each one's rows, its pairs' positions in the
// pattern (pos[a * n + b]), its volume, shape-function gradients B, density (ElementDensity of
// the nodal densities of the band) and the mean of its nodes' 1 / rho, by which the momentum moves
// them: element(n, rows, pos, vol, B, rho, k).
template <class Element>
void EachElement(FluidDomain& d, Element element) {
  const double* band = d.Scratch().bandDensity.GivePointer();
  const double* rho = d.Var(Dens).GivePointer();
  const SparseMatrixStruct* s = d.Pattern();
  const int *rp = s->row_ptr(0), *ci = s->col_ind(0);
  const double* xyz = d.NodeCoordinates();
  int k = 0;
  while (Mesh* m = d.giveNextDomainMesh(k)) {
    const ElementTable& t = d.SetTable(m);
    const int n = t.Nodes();
    for (std::size_t e = 0; e < std::size_t(t.Elements()); ++e) {
      const int* rows = t.Rows(e);
      const std::uint8_t* off = t.Offsets(e);
      int pos[16];
      const double* p[4];
      for (int a = 0; a < n; ++a) {
        p[a] = xyz + 3 * rows[a];
        for (int b = 0; b < n; ++b)
          pos[a * n + b] = off ? rp[rows[a]] + off[a * n + b]
                               : FindInRow(rp, ci, s->diag_first(), s->sorted(), rows[a], rows[b]);
      }
      double B[3][4], inverse = 0;
      for (int a = 0; a < n; ++a) inverse += 1 / rho[rows[a]];
      const double vol = SimplexGradients(n, p, B);
      element(n, rows, pos, vol, B, ElementDensity(band, rows, n), inverse / n);
    }
  }
}

// The weight of an element of density rho buoyed by the reference density (the lighter fluid's),
// (rho - rho_ref) g per unit volume: what the body force of CalculateBodyForces sums at the nodes
// (none without a reference: a fluid of one density, whose pressure is then its motion's alone).
void Weight(double rho, double* e) {
  const double b = Dens_Reference > 1e-14 ? rho - Dens_Reference : 0.0;
  for (unsigned c = 0; c < 3; ++c) e[c] = GravVec.length() > c ? b * GravVec(c + 1) : 0.0;
}

// A (the system matrix) = L_rho, the Laplacian with each element's k, and w the weight of the
// fluids as the pressure of the fluids at rest carries it, sum_e vol k grad N_i . E_e, E_e the
// element's weight: L_rho P = w is that pressure, exactly where the density varies with height
// (the gradient of P is each element's weight), whatever k is; k is what the projection moves
// the element's nodes by, which the pressure change must not underrate.
void DensityLaplacian(FluidDomain& d, SystemSparseMatrix* A, ReaVec& w) {
  A->NullifyMatrix();
  w = 0.0;
  double* a = A->val(0);
  const int dims = SpaceAxes();
  EachElement(d, [&](int n, const int* rows, const int* pos, double vol, const double (*B)[4], double rho, double k) {
    double E[3];
    Weight(rho, E);
    for (int i = 0; i < n; ++i) {
      double gi = 0;
      for (int c = 0; c < dims; ++c) gi += B[c][i] * E[c];
      w[unsigned(rows[i])] += vol * k * gi;
      for (int j = 0; j < n; ++j) {
        double bb = 0;
        for (int c = 0; c < dims; ++c) bb += B[c][i] * B[c][j];
        a[pos[i * n + j]] += vol * k * bb;
      }
    }
  });
}

// pi_c = m^-1 sum_e vol / n k (grad P - E)_c: the nodal acceleration that the pressure P and
// the fluids' weight leave, 0 for the fluids at rest.
void ResidualAcceleration(FluidDomain& d, const ReaVec& P, ReaVec* pi) {
  const int dims = SpaceAxes();
  for (int c = 0; c < dims; ++c) pi[c] = 0.0;
  EachElement(d, [&](int n, const int* rows, const int*, double vol, const double (*B)[4], double rho, double k) {
    double E[3];
    Weight(rho, E);
    for (int c = 0; c < dims; ++c) {
      double g = 0;
      for (int a = 0; a < n; ++a) g += B[c][a] * P[unsigned(rows[a])];
      const double r = vol / n * k * (g - E[c]);
      for (int a = 0; a < n; ++a) pi[c][unsigned(rows[a])] += r;
    }
  });
  for (int c = 0; c < dims; ++c) pi[c].product(d.InvLumpedMass());
}

// The node nearest the pressure origin (the domain's highest corner unless given): where P is 0
// when no pressure is fixed, the pressure of the lighter fluid above the heavier one.
unsigned OriginNode(FluidDomain& d) {
  const double* xyz = d.NodeCoordinates();
  unsigned best = 1;
  double least = HUGE_VAL;
  for (int k = 0; k < d.numNodes; ++k) {
    double s = 0;
    for (unsigned c = 0; c < 3; ++c) {
      const double o = FStatic.length() > c ? FStatic(c + 1) : 0.0;
      s += (xyz[3 * k + c] - o) * (xyz[3 * k + c] - o);
    }
    if (s < least) least = s, best = unsigned(k + 1);
  }
  return best;
}

// Solves A P = b (system matrix, vector 58) with the fixed pressures or the mean of b removed,
// then p = P / rho with P = 0 at the pressure origin when no pressure is fixed; returns the
// mass-weighted change of P.
double SolveTwoFluidPressure(FluidDomain& d, ReaVec& P, const char* label) {
  SystemSparseMatrix* A = d.SystemMatrix(kSolve);
  ReaVec& b = d.Rhs(0);
  const BitVec& fixed = d.Cond(FixPres);
  if (HasMembers(fixed)) A->Fix_Eliminate(fixed, P, b);
  else b -= b.sum() / double(b.length());
  const double change = d.giveSolver2nd()->solve(b, P, A, fixed, d.LumpedMass(), 1, label);
  if (!HasMembers(fixed) && d.numNodes > 0) P -= P(OriginNode(d));
  d.Var(Pres).quotient(P, d.Var(Dens));
  return change;
}

}  // namespace

void TwoFluidGradient(FluidDomain& d, ReaVec& bx, ReaVec& by, ReaVec& bz) {
  ReaVec& P = Nodal(d, d.Scratch().twoFluidPressure);
  ReaVec& w = Nodal(d, d.Scratch().twoFluidGradient);
  P.product(d.Var(Pres), d.Var(Dens));
  ReaVec* b[3] = {&bx, &by, &bz};
  for (int c = 0; c < SpaceAxes(); ++c) {
    d.SystemMatrix(kGradX + c)->mult(P.GivePointer(), w.GivePointer());
    w.quotient(d.Var(Dens));
    *b[c] -= w;
  }
}

void TwoFluidWeightDiagonal(FluidDomain& d) {
  FluidScratch& s = d.Scratch();
  const ReaVec& rho = d.Var(Dens);
  const double f = d.DtTheta();
  for (int c = 0; c < SpaceAxes(); ++c) {
    ReaVec& D = Nodal(d, s.weightDiagonal[c]);
    D = 0.0;
    const double g = GravVec.length() > unsigned(c) ? GravVec(unsigned(c + 1)) : 0.0;
    if (g == 0) continue;
    // (G_c rho)_i is m_i times the nodal gradient of rho: the diagonal comes with the node's mass.
    ReaVec& grad = Nodal(d, s.densityGradient);
    d.SystemMatrix(kGradX + c)->mult(rho.GivePointer(), grad.GivePointer());
    for (unsigned i = 1; i <= rho.length(); ++i) {
      const double held = f * g * grad(i) / rho(i);
      if (held > 0) D(i) = held;
    }
  }
}

// The stabilisation is the time over which a node's momentum answers a pressure, and the weight
// term shortens it as the viscous and convective terms do. Without it, water at rest under air
// began to move at steps of 0.5 s and longer with one iteration a step. One rate for all nodes:
// the pressure rows are weighted node by node by tau + T, and a tau that drops across the band
// alone (where the weight term acts) let the same water reach 0.45 m/s in 30 steps of 2 s of
// twenty iterations each, where one rate keeps it at rest to 1e-8 m/s at 0.5 to 100 s with 1 to 20
// iterations a step.
void BoundByWeightChange(FluidDomain& d, ReaVec& tau) {
  const FluidScratch& s = d.Scratch();
  const ReaVec& m = d.LumpedMass();
  double r = 0;
  for (int c = 0; c < SpaceAxes(); ++c) {
    const ReaVec& D = s.weightDiagonal[c];
    if (D.length() != tau.length()) continue;
    for (unsigned i = 1; i <= D.length(); ++i) r = std::fmax(r, D(i) / m(i));
  }
  if (r > 0)
    for (unsigned i = 1; i <= tau.length(); ++i) tau(i) /= 1 + tau(i) * r;
}

double TwoFluidPressure(FluidDomain& d, const ReaVec& prev, bool gradientTerm, const char* label) {
  FluidScratch& s = d.Scratch();
  SystemSparseMatrix* A = d.SystemMatrix(kSolve);
  const ReaVec& rho = d.Var(Dens);
  const ReaVec& tau = d.Var(TauEq);
  ReaVec& P = Nodal(d, s.twoFluidPressure);
  ReaVec& b = d.Rhs(0);
  const double step = d.Dt();
  // tau (w + G^T pi): the stabilisation acts on what the pressure and the weight leave unbalanced.
  DensityLaplacian(d, A, b);
  P.product(d.Var(Pres), rho);
  if (gradientTerm) {
    ReaVec* pi = s.pressureGradient;
    for (int c = 0; c < SpaceAxes(); ++c) Nodal(d, pi[c]);
    ResidualAcceleration(d, P, pi);
    for (int c = 0; c < SpaceAxes(); ++c) d.SystemMatrix(kGradX + c)->add_trans_mult(pi[c].GivePointer(), b.GivePointer());
  }
  b.product(tau);
  ReaVec& w = Nodal(d, s.twoFluidGradient);
  w.product(prev, rho);
  ReaVec& lp = Nodal(d, s.previousLaplacian);
  A->mult(w.GivePointer(), lp.GivePointer());
  b.add_product(lp, step);
  // The divergence of the velocity the step ends with (that of a theta step extrapolated).
  const ReaVec* u[3];
  d.StepEndVelocity(u);
  for (int c = 0; c < SpaceAxes(); ++c) d.SystemMatrix(kGradX + c)->sub_mult(u[c]->GivePointer(), b.GivePointer());
  for (unsigned i = 1; i <= b.length(); ++i) b(i) /= tau(i) + step;
  return SolveTwoFluidPressure(d, P, label);
}

void TwoFluidProjection(FluidDomain& d, const ReaVec& dp, double f) {
  ReaVec& P = Nodal(d, d.Scratch().twoFluidPressure);
  ReaVec& w = Nodal(d, d.Scratch().twoFluidGradient);
  P.product(dp, d.Var(Dens));
  for (int c = 0; c < SpaceAxes(); ++c) {
    d.SystemMatrix(kGradX + c)->mult(P.GivePointer(), w.GivePointer());
    w.quotient(d.Var(Dens));
    w.product(d.InvLumpedMass());
    d.Var(VelX + c).sub_product(w, f);
  }
}

void TwoFluidHydrostatic(FluidDomain& d) {
  if (d.Scratch().restored) return;
  ReaVec& P = Nodal(d, d.Scratch().twoFluidPressure);
  DensityLaplacian(d, d.SystemMatrix(kSolve), d.Rhs(0));
  P.product(d.Var(Pres), d.Var(Dens));
  SolveTwoFluidPressure(d, P, "");
}

double PositiveVolume(FluidDomain& d, const ReaVec& psi) {
  const ReaVec& m = d.LumpedMass();
  const ReaVec& h = d.Var(ElemSize);
  double v = 0;
  for (unsigned i = 1; i <= psi.length(); ++i) v += m(i) * SmoothHeaviside(psi(i), h(i));
  return v;
}

void KeepPositiveVolume(FluidDomain& d, ReaVec& psi, double volume) {
  // V(delta), the volume of psi + delta, grows with delta: Newton's steps, kept inside the
  // bracket of the root by bisection.
  const ReaVec& m = d.LumpedMass();
  const ReaVec& h = d.Var(ElemSize);
  const BitVec& fixed = d.Cond(FixPseudo);
  const double total = m.sum();
  if (!(volume > 0 && volume < total)) return;
  double lo = -HUGE_VAL, hi = HUGE_VAL, delta = 0;
  for (int pass = 0; pass < 60; ++pass) {
    double v = 0, slope = 0;
    for (unsigned i = 1; i <= psi.length(); ++i) {
      const double x = In(fixed, i) ? psi(i) : psi(i) + delta;
      v += m(i) * SmoothHeaviside(x, h(i));
      if (!In(fixed, i)) slope += m(i) * SmoothHeavisideSlope(x, h(i));
    }
    if (std::fabs(v - volume) <= 1e-12 * total) break;
    (v < volume ? lo : hi) = delta;
    double next = slope > 0 ? delta + (volume - v) / slope : HUGE_VAL;
    if (!(next > lo && next < hi)) next = std::isfinite(lo) && std::isfinite(hi) ? 0.5 * (lo + hi)
                                          : delta + (v < volume ? 1 : -1) * (1 + std::fabs(delta)) * h.max_val();
    delta = next;
  }
  for (unsigned i = 1; i <= psi.length(); ++i)
    if (!In(fixed, i)) psi(i) += delta;
}

double PositiveOutflow(FluidDomain& d, const ReaVec& psi, double dt) {
  // The boundary flux of node i, integral of N_i u.n over the boundary, is sum_c (G_c u_c +
  // G_c^T u_c)_i: the divergence theorem for N_i u. It is 0 at inner nodes.
  ReaVec& q = Nodal(d, d.Scratch().twoFluidGradient);
  q = 0.0;
  for (int c = 0; c < SpaceAxes(); ++c) {
    d.SystemMatrix(kGradX + c)->add_mult(d.Var(VelX + c).GivePointer(), q.GivePointer());
    d.SystemMatrix(kGradX + c)->add_trans_mult(d.Var(VelX + c).GivePointer(), q.GivePointer());
  }
  const ReaVec& h = d.Var(ElemSize);
  double out = 0;
  for (unsigned i = 1; i <= psi.length(); ++i) out += q(i) * SmoothHeaviside(psi(i), h(i));
  return dt * out;
}
