/*
 * Assembles each element's convection matrix K and streamline matrix S into the values of a sparse
 * pattern, and adds each element's stabilisation time, weighed by its nodal weights, into the
 * nodal tau. AssembleConvectiveSet sends linear triangles and tetrahedra to closed forms unless
 * Gauss quadrature is asked for; every other kind goes through quadrature. Both paths run over the
 * table's blocks, and each block writes only its own rows [lo, hi) through a Scatter. An element
 * with a zero Jacobian stops its block, which returns that element's index, and the pass then
 * reports it through ShapeFunctionFault. ElementTau turns an element's velocity and extents into
 * its time.
 */
#include "flow/convective.h"

#include <algorithm>
#include <cmath>

#include "flow/lumping.h"
#include "flow/shapegrad.h"
#include "foundation/error.h"
#include "foundation/matrix.h"
#include "mesh/elem.h"
#include "mesh/lineargradients.h"
#include "mesh/mesh.h"
#include "mesh/node.h"
#include "mesh/or_gauss.h"
#include "solvers/sparsestruct.h"

namespace {

// The element velocity: per component the nodal value of largest magnitude, the first node
// winning ties, 1e-14 when every value is at most that.
void ElementVelocity(const ConvectiveArrays& out, const int* rows, int n, double* U) {
  // A null component pointer, such as w on a 2-D set, leaves that component at 1e-14.
  const double* c[3] = {out.u, out.v, out.w};
  for (int k = 0; k < 3; ++k) {
    double best = 1e-14;
    if (c[k])
      for (int a = 0; a < n; ++a) {
        const double x = c[k][rows[a]];
        if (std::fabs(x) > std::fabs(best)) best = x;
      }
    U[k] = best;
  }
}

// Writes the element matrices into K and S: one position per pair, kept or searched; only the
// rows [lo, hi) of the block being assembled are written.
struct Scatter {
  const int* rp;
  const int* ci;
  int diagFirst, sorted;
  double* k;
  double* s;
  double* tau;
  int lo = 0, hi = 0;

  // One unsigned compare tests lo <= r < hi: with lo 10, hi 20 and r 5, r - lo wraps to a huge
  // value and fails the test.
  bool mine(int r) const { return unsigned(r - lo) < unsigned(hi - lo); }
  // The linear elements' form, with the loops laid out at compile time.
  template <int N>
  void linearPairs(const int* rows, const std::uint8_t* off, const double* Ke, const double* Se) const {
    // Without stored offsets, each position has to be searched for, so the general path does it.
    if (!off) return pairs(rows, N, off, Ke, Se);
#pragma GCC unroll 4
    for (int a = 0; a < N; ++a) {
      if (!mine(rows[a])) continue;
      const int base = rp[rows[a]];
#pragma GCC unroll 4
      for (int b = 0; b < N; ++b) {
        // off holds each pair's position as a byte offset from the start of row rows[a].
        const int p = base + off[a * N + b];
        k[p] += Ke[a * N + b];
        s[p] += Se[a * N + b];
      }
    }
  }
  void pairs(const int* rows, int n, const std::uint8_t* off, const double* Ke, const double* Se) const {
    for (int a = 0; a < n; ++a) {
      const int r = rows[a];
      if (!mine(r)) continue;
      for (int b = 0; b < n; ++b) {
        // FindInRow searches row r's columns for rows[b] whenever the element has no stored
        // offsets.
        const int p = off ? rp[r] + off[a * n + b] : FindInRow(rp, ci, diagFirst, sorted, r, rows[b]);
        k[p] += Ke[a * n + b];
        s[p] += Se[a * n + b];
      }
    }
  }
  // Adds t W_a to the nodal tau of every owned node, so a node gathers its elements' times weighed
  // by their weights.
  void nodal(const int* rows, int n, const double* W, double t) const {
    for (int a = 0; a < n; ++a)
      if (mine(rows[a])) tau[rows[a]] += t * W[a];
  }
};

Scatter MakeScatter(const ConvectiveArrays& out, int lo, int hi) {
  const SparseMatrixStruct* s = out.pattern;
  // The initialisers follow the order in which Scatter declares its fields.
  return Scatter{s->row_ptr(0), s->col_ind(0), s->diag_first(), s->sorted(), out.k, out.s, out.tau, lo, hi};
}

// Ke = Me P and Se = P^T Ke for P_aj = U_a·∇N_j, with the linear element's consistent mass
// (diagonal 2 m, off-diagonal m). With c_j = Σ_a P_aj = (Σ_a U_a)·∇N_j and the velocity moments
// Σ_a U_a U_a^T: Ke_ij = m (c_j + P_ij) and Se_ij = m (c_i c_j + ∇N_i^T (Σ_a U_a U_a^T) ∇N_j).
template <int N>
void LinearElementMatrices(const double (*B)[kMaxElemNodes], const double (*Uv)[3], double m, double* Ke,
                           double* Se) {
  // D is the space dimension: 2 for the triangle, 3 for the tetrahedron.
  constexpr int D = N - 1;
  double sum[D] = {}, mom[D][D] = {};
  #pragma GCC unroll 4
  for (int a = 0; a < N; ++a)
    #pragma GCC unroll 4
    for (int k = 0; k < D; ++k) {
      sum[k] += Uv[a][k];
      #pragma GCC unroll 4
      // mom is the symmetric sum of the outer products U_a U_a^T over the element's nodes.
      for (int l = 0; l < D; ++l) mom[k][l] += Uv[a][k] * Uv[a][l];
    }
  double c[N], g[N][D], Mg[N][D];
  #pragma GCC unroll 4
  for (int j = 0; j < N; ++j) {
    c[j] = 0;
    #pragma GCC unroll 4
    for (int k = 0; k < D; ++k) {
      g[j][k] = B[k][j];
      c[j] += sum[k] * B[k][j];
    }
    #pragma GCC unroll 4
    for (int k = 0; k < D; ++k) {
      Mg[j][k] = 0;
      #pragma GCC unroll 4
      for (int l = 0; l < D; ++l) Mg[j][k] += mom[k][l] * B[l][j];
    }
  }
  #pragma GCC unroll 4
  for (int i = 0; i < N; ++i)
    #pragma GCC unroll 4
    for (int j = 0; j < N; ++j) {
      double pij = 0, q = 0;
      #pragma GCC unroll 4
      for (int k = 0; k < D; ++k) {
        pij += Uv[i][k] * g[j][k];
        q += g[i][k] * Mg[j][k];
      }
      // The consistent mass is Me = m (I + 1 1^T), so row i of Me P is m (P_ij + sum_a P_aj) = m
      // (P_ij + c_j).
      Ke[i * N + j] = m * (c[j] + pij);
      // P^T Me P = m (P^T P + (1^T P)^T (1^T P)), and (P^T P)_ij is the moment term q.
      Se[i * N + j] = m * (c[i] * c[j] + q);
    }
}

// Closed forms of the linear triangle (N = 3) and tetrahedron (N = 4).
template <int N>
void AssembleLinear(const ElementTable& table, const ConvectiveArrays& out) {
  constexpr int D = N - 1;
  // With the consistent mass m = V / 12 on the triangle, the diagonal is V / 6 = 2 m; on the
  // tetrahedron, V / 20 gives V / 10.
  const double volumeFactor = N == 3 ? 0.5 : 1.0 / 6.0;  // area det/2, volume det/6
  const double massFactor = N == 3 ? 1.0 / 12.0 : 1.0 / 20.0;
  const double* vel[3] = {out.u, out.v, out.w};
  // Run returns the index of an element that stopped a block, or -1 when every block finished.
  const int bad = table.Blocks().Run([&](int rowLo, int rowHi, const int* first, const int* last) {
    const Scatter sc = MakeScatter(out, rowLo, rowHi);
    double Ke[N * N], Se[N * N], W[N], Uv[N][3], B[3][kMaxElemNodes];
    const double* p[N];
    for (const int* it = first; it != last; ++it) {
      const std::size_t k = std::size_t(*it);
      const int* rows = table.Rows(k);
      #pragma GCC unroll 4
      for (int a = 0; a < N; ++a) {
        p[a] = out.xyz + 3 * std::size_t(rows[a]);
        #pragma GCC unroll 4
        // Only the first D velocity components are read, so vel[0 .. D-1] must be non-null here.
        for (int d = 0; d < D; ++d) Uv[a][d] = vel[d][rows[a]];
      }
      // The system matrices have already stopped a run with degenerate elements: only an exactly
      // singular Jacobian is refused here.
      const double det = LinearGradients<N>(p, B);
      if (det == 0) return int(k);
      const double V = det * volumeFactor;
      LinearElementMatrices<N>(B, Uv, V * massFactor, Ke, Se);
      double U[3], L[3];
  #pragma GCC unroll 3
      for (int c = 0; c < D; ++c) {
        // The element's extent along c is the width of its nodes' bounding box, taken in the same
        // loop as the largest velocity component.
        double best = 1e-14, lo = p[0][c], hi = p[0][c];
  #pragma GCC unroll 4
        for (int a = 0; a < N; ++a) {
          const double x = Uv[a][c];
          if (std::fabs(x) > std::fabs(best)) best = x;
          lo = p[a][c] < lo ? p[a][c] : lo;
          hi = p[a][c] > hi ? p[a][c] : hi;
        }
        // Entries at c >= D stay unset; ElementTau is given D components and reads no further.
        U[c] = best, L[c] = hi - lo;
      }
      const double t = ElementTau(U, L, D, out.maxVelocity, out.dtTheta);
      #pragma GCC unroll 4
      // Every node of a linear simplex gets the same weight, V / N.
      for (int a = 0; a < N; ++a) W[a] = V / N;
      sc.linearPairs<N>(rows, table.Offsets(k), Ke, Se);
      sc.nodal(rows, N, W, t);
    }
    return -1;
  });
  if (bad >= 0) ShapeFunctionFault(table.Element(std::size_t(bad)));
}

void AssembleGauss(Mesh* set, const ElementTable& table, const ConvectiveArrays& out) {
  const ElemOrder eo = set->GiveElemOrder();
  Matrix N[kMaxGaussPoints], dN[kMaxGaussPoints];
  double wg[kMaxGaussPoints];
  // np is the number of integration points; 0 means the kind has no rule here.
  const int np = Give_Integration_Data(eo, MatrixRuleOrder(eo), N, dN, wg);
  const int n = set->GiveNnode();
  const int d = out.dimension;
  if (np == 0 || n > kMaxElemNodes || ShapeDimension(eo) != d) OLVU_FATAL("Element not implemented in fluid set\n");
  const int corners = set->GiveMinNnode();
  const bool quadratic = isQuadratic(eo);
  const double* vel[3] = {out.u, out.v, out.w};
  const int bad = table.Blocks().Run([&](int rowLo, int rowHi, const int* first, const int* last) {
    const Scatter sc = MakeScatter(out, rowLo, rowHi);
    double Ke[kMaxElemNodes * kMaxElemNodes], Se[kMaxElemNodes * kMaxElemNodes], Me[kMaxElemNodes];
    double W[kMaxElemNodes], X[kMaxElemNodes][3], Uv[kMaxElemNodes][3], B[3][kMaxElemNodes];
    double P[kMaxElemNodes][kMaxElemNodes], Q[kMaxElemNodes][kMaxElemNodes];
    const double* p[kMaxElemNodes];
    for (const int* it = first; it != last; ++it) {
      const std::size_t k = std::size_t(*it);
      const int* rows = table.Rows(k);
      for (int a = 0; a < n; ++a) {
        p[a] = out.xyz + 3 * std::size_t(rows[a]);
        for (int c = 0; c < 3; ++c) X[a][c] = p[a][c];
        for (int c = 0; c < d; ++c) Uv[a][c] = vel[c][rows[a]];
      }
      const double len = CornerChainLength(p, corners);
      // The accumulators restart for each element, because the sums run over its points.
      for (int q = 0; q < n * n; ++q) Ke[q] = Se[q] = 0;
      for (int a = 0; a < n; ++a) W[a] = Me[a] = 0;
      double V = 0;
      for (int g = 0; g < np; ++g) {
        const double* sh = N[g].data;
        const double det = ShapeGradients(d, n, dN[g].data, X, len, B);
        if (det == 0) return int(k);
        const double dV = det * wg[g];
        V += dV;
        for (int a = 0; a < n; ++a) {
          W[a] += dV * sh[a];
          // Me sums the integrals of N_a squared, the diagonal that LumpElement is given.
          Me[a] += dV * sh[a] * sh[a];
          for (int j = 0; j < n; ++j) {
            double t = 0;
            // P_aj = U_a · grad N_j at this point, with the nodal velocity of each row a and not
            // an interpolated one.
            for (int c = 0; c < d; ++c) t += Uv[a][c] * B[c][j];
            P[a][j] = t;
          }
        }
        // Q = dV N N^T P, computed as N_i (dV Σ_a N_a P_aj); Ke += Q, Se += P^T Q.
        for (int j = 0; j < n; ++j) {
          double t = 0;
          for (int a = 0; a < n; ++a) t += sh[a] * P[a][j];
          for (int a = 0; a < n; ++a) Q[a][j] = dV * sh[a] * t;
        }
        for (int a = 0; a < n; ++a)
          for (int j = 0; j < n; ++j) {
            Ke[a * n + j] += Q[a][j];
            double t = 0;
            // (P^T Q)_aj sums P_ba Q_bj over the rows b.
            for (int b = 0; b < n; ++b) t += P[b][a] * Q[b][j];
            Se[a * n + j] += t;
          }
      }
      // The nodal weights follow the lumped mass.
      LumpElement(eo, n, V, Me, 1, W);
      double U[3], L[3];
      ElementVelocity(out, rows, n, U);
      // ElementTau is given 3 components here, so those beyond the set's dimension are reset to
      // 1e-14, overriding any value that ElementVelocity read for them.
      for (int c = d; c < 3; ++c) U[c] = 1e-14;
      CornerExtents(p, corners, L);
      // Quadratic elements take half the time of linear ones.
      const double t = ElementTau(U, L, 3, out.maxVelocity, out.dtTheta, quadratic ? 0.5 : 1.0);
      sc.pairs(rows, n, table.Offsets(k), Ke, Se);
      sc.nodal(rows, n, W, t);
    }
    return -1;
  });
  if (bad >= 0) ShapeFunctionFault(table.Element(std::size_t(bad)));
}

}  // namespace

// tau = factor 0.5 sum_k |U_k L_k| / |U|^2. With U = (2, 0), L = (0.1, 0.2) and factor 1: u2 = 4,
// s = 0.2, tau = 0.025.
double ElementTau(const double* U, const double* L, int comps, double maxVelocity, double dtTheta, double factor) {
  double u2 = 0, s = 0;
  for (int k = 0; k < comps; ++k) {
    u2 += U[k] * U[k];
    s += std::fabs(U[k] * L[k]);
  }
  // A speed below a thousandth of maxVelocity counts as at rest and takes 0.5 dtTheta. When
  // maxVelocity is below 1e-6, rest is 1e100, so every element takes 0.5 dtTheta.
  const double rest = maxVelocity < 1e-6 ? 1e100 : 1e-6 * maxVelocity * maxVelocity;
  return u2 < rest ? 0.5 * dtTheta : factor * 0.5 * s / u2;
}

void AssembleConvectiveSet(Mesh* set, const ElementTable& table, const ConvectiveArrays& out, bool gauss) {
  const ElemOrder eo = set->GiveElemOrder();
  // The closed forms apply only without Gauss quadrature; every other kind, or a Gauss request,
  // goes through AssembleGauss.
  if (!gauss && eo == Triangle3) AssembleLinear<3>(table, out);
  else if (!gauss && eo == Tetrahedra4) AssembleLinear<4>(table, out);
  else AssembleGauss(set, table, out);
}
