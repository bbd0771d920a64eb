#include "flow/elementdiffusion.h"

#include <cstddef>
#include <cstdint>

#include "mesh/elementtable.h"
#include "solvers/sparsestruct.h"

void AddElementDiffusion(const ElementTable& table, const double* Ke, const double* d, const SparseMatrixStruct* pattern,
                         double* a) {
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
      mean /= n;
      for (int r = 0; r < n; ++r) {
        const int row = rows[r];
        if (unsigned(row - lo) >= unsigned(hi - lo)) continue;
        for (int b = 0; b < n; ++b) {
          const int p = off ? rp[row] + off[r * n + b] : FindInRow(rp, ci, diagFirst, sorted, row, rows[b]);
          a[p] += mean * K[r * n + b];
        }
      }
    }
    return -1;
  });
}
