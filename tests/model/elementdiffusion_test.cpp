// Diffusion of a coefficient that varies, element by element: on flat elements, whose Laplacian
// has positive off-diagonal entries, with a coefficient that jumps a thousandfold between two rows
// of nodes, it dissipates every field (the node-pair form does not), conserves, and gives a field
// that varies across the rows alone what the node-pair form gives it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "solvers/sparsematrix.h"
#include "tests/model/gridcase.h"

namespace {

using olvu_test::GridCase;
using olvu_test::GridKind;
using olvu_test::GridLayout;

// The dense form of a sparse matrix (rows and columns 0-based); `upper`: the matrix stores its
// upper triangle, mirrored here.
std::vector<std::vector<double>> Dense(const SparseMatrix& m, unsigned n, bool upper = false) {
  std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
  for (unsigned i = 0; i < n; ++i) {
    const int* c = m.col_vec(int(i));
    const double* v = m.val_vec(int(i));
    for (int p = 0; p < m.row_size(int(i)); ++p) {
      const unsigned j = unsigned(c[p]);
      a[i][j] += v[p];
      if (upper && j != i) a[j][i] += v[p];
    }
  }
  return a;
}

double Energy(const std::vector<std::vector<double>>& a, const std::vector<double>& x) {
  double e = 0;
  for (std::size_t i = 0; i < x.size(); ++i)
    for (std::size_t j = 0; j < x.size(); ++j) e += x[i] * a[i][j] * x[j];
  return e;
}

TEST(ElementDiffusion, DissipatesConservesAndAgreesAcrossRowsOnFlatElements) {
  // pairNegative: the node-pair form gives the wave below a negative dissipation.
  struct Case {
    GridKind kind;
    int nz;
    bool pairNegative;
  } cases[] = {{GridKind::Quad4, 1, false}, {GridKind::Hex8, 1, true}, {GridKind::Hex8, 2, true}, {GridKind::Tet4, 1, false}};
  for (const Case& k : cases) {
    GridLayout g;
    g.kind = k.kind;
    g.nx = 2, g.ny = 4, g.nz = k.nz;
    g.lx = 20, g.ly = 0.04, g.lz = 10;  // cells 10 m long and wide, 0.01 m high
    g.flags = "Solve_NavierStokes";
    g.properties = "Function Density \"1\" [Kg/m3];\nFunction Viscosity \"1\" [Kg/m.s];\n";
    GridCase t(g);
    FluidDomain& d = t.d;
    SCOPED_TRACE(g.TypeWord() + std::string(" layers ") + std::to_string(k.nz));
    const unsigned n = unsigned(d.numNodes);
    // 1 up to the middle row, 1000 above it.
    ReaVec coef(n), uniform(n, 7.0);
    for (unsigned i = 1; i <= n; ++i) coef(i) = t.X(i, 2) > 0.025 ? 1000 : 1;
    SystemSparseMatrix* A = d.SystemMatrix(kSolve);
    A->NullifyMatrix();
    d.ElementDiffusion(A, coef);
    const auto a = Dense(*A, n);
    A->NullifyMatrix();
    d.ElementDiffusion(A, uniform);
    const auto u = Dense(*A, n);
    const auto lap = Dense(*d.Laplacian(), n, true);
    // The node-pair form, for comparison: (c_i + c_j) / 2 L_ij, the rows summing to 0.
    std::vector<std::vector<double>> pair(n, std::vector<double>(n, 0.0));
    double scale = 0;
    for (unsigned i = 0; i < n; ++i) {
      double row = 0;
      for (unsigned j = 0; j < n; ++j) {
        if (j == i) continue;
        pair[i][j] = 0.5 * (coef(i + 1) + coef(j + 1)) * lap[i][j];
        row += pair[i][j];
      }
      pair[i][i] = -row;
      scale = std::fmax(scale, std::fabs(a[i][i]));
    }
    for (unsigned i = 0; i < n; ++i) {
      double row = 0;
      for (unsigned j = 0; j < n; ++j) {
        row += a[i][j];
        EXPECT_NEAR(a[i][j], a[j][i], 1e-12 * scale);
        EXPECT_NEAR(u[i][j], 7.0 * lap[i][j], 1e-12 * 7.0 * std::fabs(lap[i][i]));  // uniform: c L
      }
      EXPECT_NEAR(row, 0.0, 1e-12 * scale) << i;  // a uniform field feels no diffusion
    }
    // A field alternating from node to node along x (and z) on the row above the jump: the
    // diffusion dissipates it; on the hexahedra the node-pair form gives it a negative dissipation.
    std::vector<double> wave(n, 0.0), across(n, 0.0);
    for (unsigned i = 1; i <= n; ++i) {
      const double x = t.X(i, 1), y = t.X(i, 2), z = g.Solid() ? t.X(i, 3) : 0.0;
      if (std::fabs(y - 0.03) < 1e-9) wave[i - 1] = (int(std::lround(x / 10 + z / 10)) % 2) ? 1 : -1;
      across[i - 1] = std::sin(60 * y) + y * y;
    }
    EXPECT_GT(Energy(a, wave), 0.0);
    EXPECT_EQ(Energy(pair, wave) < 0, k.pairNegative);
    // Across the rows alone an extruded mesh gives the node-pair form's values.
    if (k.kind == GridKind::Tet4) continue;  // their rows' nodes are not alike
    for (unsigned i = 0; i < n; ++i) {
      double e = 0, p = 0;
      for (unsigned j = 0; j < n; ++j) e += a[i][j] * across[j], p += pair[i][j] * across[j];
      EXPECT_NEAR(e, p, 1e-10 * scale) << i;
    }
  }
}

}  // namespace
