#include "flow/elementdiffusion.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "flow/shapegrad.h"
#include "foundation/reavec.h"
#include "mesh/elementtable.h"
#include "mesh/lineargradients.h"
#include "mesh/mesh.h"
#include "solvers/sparsestruct.h"

namespace {

// a += sum_e d_e K_e over the table's elements, d_e the mean of the nodal d over the element's
// nodes, or with `Rate` 1 over the mean of the nodal rates d (AddProjectionStabilisation); then,
// per element, more(k, rows, d_e, lo, hi) for what else the same pass adds into the rows [lo, hi)
// of a block.
template <bool Rate, class More>
void DiffusionPass(const ElementTable& table, const double* Ke, const double* d, const SparseMatrixStruct* pattern,
                   double* a, More more) {
  const int n = table.Nodes();
  const std::size_t nn = std::size_t(n) * std::size_t(n);
  const int *rp = pattern->row_ptr(0), *ci = pattern->col_ind(0);
  const int diagFirst = pattern->diag_first(), sorted = pattern->sorted();
  table.Blocks().Run([&](int lo, int hi, const int* first, const int* last) {
    for (const int* it = first; it != last; ++it) {
      const std::size_t k = std::size_t(*it);
      const int* rows = table.Rows(k);
      const std::uint8_t* off = table.Offsets(k);
      const double* K = Ke + k * nn;
      double mean = 0;
      for (int b = 0; b < n; ++b) mean += d[rows[b]];
      mean = Rate ? n / mean : mean / n;
      for (int r = 0; r < n; ++r) {
        const int row = rows[r];
        if (unsigned(row - lo) >= unsigned(hi - lo)) continue;
        const double* Kr = K + r * n;
        if (off) {
          // The row's positions as offsets from its start, one byte each.
          double* ar = a + rp[row];
          const std::uint8_t* o = off + r * n;
          for (int b = 0; b < n; ++b) ar[o[b]] += mean * Kr[b];
        } else {
          for (int b = 0; b < n; ++b) a[FindInRow(rp, ci, diagFirst, sorted, row, rows[b])] += mean * Kr[b];
        }
      }
      more(k, rows, mean, lo, hi);
    }
    return -1;
  });
}

// AddProjectionStabilisation over linear simplices of N nodes, N - 1 dimensions, from their
// constant gradients B: K_e = V B^T B (computed here, cheaper than read back) and the projection's
// integral V B^T times the mean of v (none where v is null).
template <int N>
void SimplexProjection(const ElementTable& table, const double* xyz, const double* rate, const double* const* v,
                       const SparseMatrixStruct* pattern, double* A, double* b) {
  constexpr int D = N - 1;
  const int *rp = pattern->row_ptr(0), *ci = pattern->col_ind(0);
  const int diagFirst = pattern->diag_first(), sorted = pattern->sorted();
  table.Blocks().Run([&](int lo, int hi, const int* first, const int* last) {
    for (const int* it = first; it != last; ++it) {
      const std::size_t k = std::size_t(*it);
      const int* rows = table.Rows(k);
      const std::uint8_t* off = table.Offsets(k);
      const double* p[N];
      double sum = 0;
      for (int a = 0; a < N; ++a) {
        sum += rate[rows[a]];
        p[a] = xyz + 3 * std::size_t(rows[a]);
      }
      double B[3][N];
      // tau_e V, tau_e = N / sum: the element's rate the mean of its nodes'.
      const double f = N / sum * std::fabs(LinearGradients<N, N>(p, B)) / (D == 2 ? 2 : 6), g = f / N;
      double q[D] = {};
      if (v)
        for (int c = 0; c < D; ++c)
          for (int a = 0; a < N; ++a) q[c] += v[c][rows[a]];
      for (int r = 0; r < N; ++r) {
        const int row = rows[r];
        if (unsigned(row - lo) >= unsigned(hi - lo)) continue;
        double s = 0;
        for (int c = 0; c < D; ++c) s += B[c][r] * q[c];
        b[row] += g * s;
        double* ar = off ? A + rp[row] : A;
        for (int t = 0; t < N; ++t) {
          double kk = 0;
          for (int c = 0; c < D; ++c) kk += B[c][r] * B[c][t];
          ar[off ? off[r * N + t] : FindInRow(rp, ci, diagFirst, sorted, row, rows[t])] += f * kk;
        }
      }
    }
    return -1;
  });
}

}  // namespace

void AddElementDiffusion(const ElementTable& table, const double* Ke, const double* d, const SparseMatrixStruct* pattern,
                         double* a) {
  DiffusionPass<false>(table, Ke, d, pattern, a, [](std::size_t, const int*, double, int, int) {});
}

void AddProjectionStabilisation(Mesh* set, const ElementTable& table, const double* Ke, const double* Pe,
                                const double* xyz, int d, const double* rate, const ReaVec* v,
                                const SparseMatrixStruct* pattern, double* A, double* b) {
  const ElemOrder eo = set->GiveElemOrder();
  const double* vp[3] = {nullptr, nullptr, nullptr};
  for (int c = 0; v && c < d; ++c) vp[c] = v[c].GivePointer();
  if (eo == Triangle3) return SimplexProjection<3>(table, xyz, rate, v ? vp : nullptr, pattern, A, b);
  if (eo == Tetrahedra4) return SimplexProjection<4>(table, xyz, rate, v ? vp : nullptr, pattern, A, b);
  if (!v) return DiffusionPass<true>(table, Ke, rate, pattern, A, [](std::size_t, const int*, double, int, int) {});
  // The geometry is the system matrices': each element's part is one product of its kept Q_e^T
  // (n rows of d n) with its nodal v, the components one after the other.
  const int n = table.Nodes(), dn = d * n;
  const std::size_t block = std::size_t(n) * std::size_t(dn);
  DiffusionPass<true>(table, Ke, rate, pattern, A, [&](std::size_t k, const int* rows, double mean, int lo, int hi) {
    double x[3 * kMaxElemNodes];
    for (int c = 0; c < d; ++c)
      for (int j = 0; j < n; ++j) x[c * n + j] = vp[c][rows[j]];
    const double* P = Pe + k * block;
    for (int a = 0; a < n; ++a, P += dn) {
      if (unsigned(rows[a] - lo) >= unsigned(hi - lo)) continue;
      double s = 0;
      for (int j = 0; j < dn; ++j) s += P[j] * x[j];
      b[rows[a]] += mean * s;
    }
  });
}
