// System matrices of element sets: closed forms against hand values, the Gauss path against
// the closed forms, and the invariants every element kind must keep.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "flow/assembler.h"
#include "mesh/csr.h"
#include "mesh/elementtable.h"
#include "solvers/sparsematrix.h"
#include "tests/mesh/testmesh.h"
#include "tests/support/child.h"

namespace {

using olvu_test::RunInChild;
using olvu_test::TestMeshes;

// The matrices and nodal arrays of one assembly over every set of `t` (rows: slot 0).
struct Assembly {
  // The six matrices below are built on this pattern's pointer; declared first, it is destroyed
  // after them.
  std::unique_ptr<SparseMatrixStruct> pattern;
  std::unique_ptr<SymmetricSparseMatrix> L, M;
  std::unique_ptr<SystemSparseMatrix> Gx, Gy, Gz;
  // Nodal arrays indexed by node - 1: lumped mass (its sum is the volume), weighted element
  // lengths, and share.
  std::vector<double> lumped, size, share;
  std::vector<double> laplacians, projections;  // what the last set keeps per element, with `keep`

  // With `keep`, each set gets its own ElementTable and per-element buffers; these are reassigned
  // for every set, so only the last set's Laplacian blocks and projections remain afterwards.
  Assembly(TestMeshes& t, bool gauss, bool keep = false) {
    pattern.reset(createSparseMatrixStruct(t.nodes, t.meshes, 0));
    L = std::make_unique<SymmetricSparseMatrix>(pattern.get());
    M = std::make_unique<SymmetricSparseMatrix>(pattern.get());
    Gx = std::make_unique<SystemSparseMatrix>(pattern.get());
    Gy = std::make_unique<SystemSparseMatrix>(pattern.get());
    Gz = std::make_unique<SystemSparseMatrix>(pattern.get());
    const std::size_t n = std::size_t(t.nodes.count);
    lumped.assign(n, 0.0), size.assign(n, 0.0), share.assign(n, 0.0);
    SystemArrays out{pattern.get(), L->sval(0), M->sval(0), Gx->val(0), Gy->val(0), Gz->val(0),
                     lumped.data(),  size.data(), share.data()};
    int i = 0;
    while (Mesh* m = t.meshes.next(i)) {
      if (!keep) {
        AssembleSystemSet(m, "Set", 0, out, gauss);
        continue;
      }
      ElementTable table;
      table.Build(m, 0, pattern.get());
      table.FitBlocks();
      // One dense block of Nodes() x Nodes() entries per element, stored row-major.
      laplacians.assign(std::size_t(table.Elements()) * std::size_t(table.Nodes() * table.Nodes()), 0.0);
      projections.assign(ElementProjectionLength(m, table), 0.0);
      out.elementLaplacian = laplacians.data();
      // A zero projection length (the linear simplices) is passed as a null pointer rather than as
      // an empty buffer's data.
      out.elementProjection = projections.empty() ? nullptr : projections.data();
      AssembleSystemSet(m, "Set", table, out, gauss);
    }
  }
  // Nodal element size: the weighted element lengths over the nodal volume.
  double h(int node) const { return size[std::size_t(node - 1)] / lumped[std::size_t(node - 1)]; }
  double volume() const {
    double s = 0;
    for (double m : lumped) s += m;
    return s;
  }
};

// Nodes are 1-based; z defaults to 0 for plane meshes.
void Place(TestMeshes& t, int node, double x, double y, double z = 0) {
  (*t.node[std::size_t(node - 1)])(1) = x, (*t.node[std::size_t(node - 1)])(2) = y, (*t.node[std::size_t(node - 1)])(3) = z;
}

// Entry (i, j) of a matrix, 1-based nodes.
double At(SparseMatrix& a, int i, int j) { return a(i - 1, j - 1); }

// Area 1/2, so the consistent mass is 1/12 on the diagonal and 1/24 off it, and each lumped entry
// is 1/6. grad N1 = (-1, -1) gives L11 = 2 * 1/2 = 1 and L12 = (-1, -1).(1, 0) * 1/2 = -0.5.
TEST(SystemMatrices, UnitRightTriangleClosedForm) {
  TestMeshes t(3);
  Place(t, 2, 1, 0), Place(t, 3, 0, 1);
  t.Add(Triangle, 3, {{1, 2, 3}});
  Assembly a(t, false);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(At(*a.M, i, j), i == j ? 1.0 / 12 : 1.0 / 24, 1e-15);
  EXPECT_NEAR(At(*a.L, 1, 1), 1, 1e-15);
  EXPECT_NEAR(At(*a.L, 1, 2), -0.5, 1e-15);
  EXPECT_NEAR(At(*a.L, 1, 3), -0.5, 1e-15);
  const double ell = (2 + std::sqrt(2.0)) / 3;
  for (int i = 1; i <= 3; ++i) {
    EXPECT_NEAR(a.lumped[std::size_t(i - 1)], 1.0 / 6, 1e-15);
    // Gx(i, j) integrates N_i dN_j/dx: a mean of 1/3 times the area 1/2 times dN1/dx = -1 gives
    // -1/6.
    EXPECT_NEAR(At(*a.Gx, i, 1), -1.0 / 6, 1e-15);
    EXPECT_NEAR(At(*a.Gx, i, 2), 1.0 / 6, 1e-15);
    EXPECT_NEAR(At(*a.Gx, i, 3), 0, 1e-15);
    EXPECT_NEAR(a.h(i), ell, 1e-14);
    EXPECT_EQ(At(*a.Gz, i, 1), 0);  // two dimensions: no z derivative
  }
}

// A few P1 triangles and tetrahedra in general position.
void SkewTriangles(TestMeshes& t) {
  Place(t, 1, 0, 0), Place(t, 2, 1.3, 0.2), Place(t, 3, 0.4, 1.1), Place(t, 4, 1.7, 1.4);
  t.Add(Triangle, 3, {{1, 2, 3}, {2, 4, 3}});
}
void SkewTetrahedra(TestMeshes& t) {
  Place(t, 1, 0, 0, 0), Place(t, 2, 1.1, 0.1, 0.2), Place(t, 3, 0.2, 0.9, 0.1), Place(t, 4, 0.1, 0.3, 1.2);
  Place(t, 5, 1.0, 1.0, 1.0);
  t.Add(Tetrahedra, 4, {{1, 2, 3, 4}, {2, 3, 4, 5}});
}

void ExpectSameMatrices(TestMeshes& t) {
  Assembly closed(t, false), gauss(t, true);
  const int n = t.nodes.count;
  for (int i = 1; i <= n; ++i) {
    EXPECT_NEAR(closed.lumped[std::size_t(i - 1)], gauss.lumped[std::size_t(i - 1)], 1e-12);
    EXPECT_NEAR(closed.h(i), gauss.h(i), 1e-12);
    for (int j = 1; j <= n; ++j) {
      const int* rp = closed.pattern->row_ptr(0);
      const int* ci = closed.pattern->col_ind(0);
      // Entries outside the sparsity pattern have no storage, so FindInRow's negative result skips
      // them.
      if (FindInRow(rp, ci, closed.pattern->diag_first(), closed.pattern->sorted(), i - 1, j - 1) < 0) continue;
      EXPECT_NEAR(At(*closed.L, i, j), At(*gauss.L, i, j), 1e-12) << i << "," << j;
      EXPECT_NEAR(At(*closed.M, i, j), At(*gauss.M, i, j), 1e-12);
      EXPECT_NEAR(At(*closed.Gx, i, j), At(*gauss.Gx, i, j), 1e-12);
      EXPECT_NEAR(At(*closed.Gy, i, j), At(*gauss.Gy, i, j), 1e-12);
      EXPECT_NEAR(At(*closed.Gz, i, j), At(*gauss.Gz, i, j), 1e-12);
    }
  }
}

// Skewed nodes keep the comparison from depending on right angles or aligned edges.
TEST(SystemMatrices, GaussPathEqualsClosedFormsOnLinearElements) {
  {
    TestMeshes t(4);
    SkewTriangles(t);
    ExpectSameMatrices(t);
  }
  {
    TestMeshes t(5);
    SkewTetrahedra(t);
    ExpectSameMatrices(t);
  }
}

// One element of each kind on its reference-like shape, scaled and shifted.
struct Kind {
  ElemType type;
  int nnode;
  std::vector<std::vector<double>> xyz;
  // The exact area or volume: triangle legs 2 and 3 give 3, the 2 x 3 rectangle 6, the tetrahedron
  // 2 * 2 * 3 / 6 = 2, the prism base 2 times height 3 = 6, and the cube 8.
  double measure;
};

std::vector<Kind> Kinds() {
  const std::vector<double> s = {0, 2};  // side 2 for boxes
  std::vector<Kind> k;
  k.push_back({Triangle, 3, {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}}, 3});
  // Mid-side nodes sit exactly at edge midpoints, so the quadratic shapes keep straight edges and
  // the same measure.
  k.push_back({Triangle, 6, {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {1, 0, 0}, {1, 1.5, 0}, {0, 1.5, 0}}, 3});
  k.push_back({Quadrilateral, 4, {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0}}, 6});
  k.push_back({Quadrilateral, 8,
               {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0}, {1, 0, 0}, {2, 1.5, 0}, {1, 3, 0}, {0, 1.5, 0}}, 6});
  k.push_back({Quadrilateral, 9,
               {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0}, {1, 0, 0}, {2, 1.5, 0}, {1, 3, 0}, {0, 1.5, 0}, {1, 1.5, 0}},
               6});
  k.push_back({Tetrahedra, 4, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 3}}, 2});
  k.push_back({Tetrahedra, 10,
               {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 3}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1.5}, {1, 0, 1.5},
                {0, 1, 1.5}},
               2});
    // The first face of a prism is its upper one.
  k.push_back({Prisma, 6, {{0, 0, 3}, {2, 0, 3}, {0, 2, 3}, {0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, 6});
  // Hexahedra: corners of the box [0,2]^3 in node order, then edge mid-points, faces and centre.
  std::vector<std::vector<double>> hex = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0},
                                          {0, 0, 2}, {2, 0, 2}, {2, 2, 2}, {0, 2, 2}};
  // Bottom face counter-clockwise, then the top face above it.
  k.push_back({Hexahedra, 8, hex, 8});
  std::vector<std::vector<double>> h20 = hex;
  for (auto m : std::vector<std::vector<double>>{{1, 0, 0}, {2, 1, 0}, {1, 2, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 1},
                                                 {2, 2, 1}, {0, 2, 1}, {1, 0, 2}, {2, 1, 2}, {1, 2, 2}, {0, 1, 2}})
    h20.push_back(m);
  k.push_back({Hexahedra, 20, h20, 8});
  std::vector<std::vector<double>> h27 = h20;
  for (auto m : std::vector<std::vector<double>>{{1, 1, 0}, {1, 0, 1}, {2, 1, 1}, {1, 2, 1}, {0, 1, 1}, {1, 1, 2}, {1, 1, 1}})
    h27.push_back(m);
  k.push_back({Hexahedra, 27, h27, 8});
  return k;
}

TEST(SystemMatrices, EveryElementKindKeepsVolumeZeroRowSumsAndAStabilisationExactOnLinearFields) {
  int kept = 0;
  for (const Kind& k : Kinds()) {
    SCOPED_TRACE(::testing::Message() << k.type << " " << k.nnode);
    TestMeshes t(k.nnode);
    std::vector<int> all;
    for (int a = 1; a <= k.nnode; ++a) {
      Place(t, a, k.xyz[std::size_t(a - 1)][0], k.xyz[std::size_t(a - 1)][1], k.xyz[std::size_t(a - 1)][2]);
      all.push_back(a);
    }
    t.Add(k.type, k.nnode, {all});
    // A single element per mesh, so the kept blocks belong to that element alone.
    Assembly a(t, false, true);
    EXPECT_NEAR(a.volume(), k.measure, 1e-12);
    // The pressure stabilisation's two kept parts cancel on a linear p and its gradient: K_e p =
    // Q_e^T grad p row by row (the mean-gradient form of the kinds that lump by their scaled
    // diagonal as well). The linear simplices keep none: their closed form is cheaper.
    if (!a.projections.empty()) {
      ++kept;
      // Plane kinds carry two gradient components, solids three.
      const int n = k.nnode, d = k.type == Triangle || k.type == Quadrilateral ? 2 : 3;
      // An arbitrary gradient; p = g . x, evaluated at the element's node coordinates, is an
      // exactly linear field.
      const double g[3] = {0.7, -1.3, 0.4};
      double size = 0;
      for (int r = 0; r < n; ++r) {
        double Kp = 0, Qg = 0;
        for (int b = 0; b < n; ++b) {
          const std::vector<double>& x = k.xyz[std::size_t(b)];
          // Laplacian entry (r, b) sits at r * n + b; projection entry (row r, component c, column
          // b) sits at (r * d + c) * n + b.
          Kp += a.laplacians[std::size_t(r * n + b)] * (g[0] * x[0] + g[1] * x[1] + g[2] * x[2]);
          for (int c = 0; c < d; ++c) Qg += a.projections[std::size_t((r * d + c) * n + b)] * g[c];
        }
        EXPECT_NEAR(Kp, Qg, 1e-12) << "node " << r + 1;
        size += std::fabs(Qg);
      }
      // Makes sure the equality above is not met just by two blocks of zeros.
      EXPECT_GT(size, 1);  // |grad p| times the boundary's area, near enough
    }
    double mass = 0;
    for (int i = 1; i <= k.nnode; ++i) {
      EXPECT_GT(a.lumped[std::size_t(i - 1)], 0) << "node " << i;
      EXPECT_GT(a.h(i), 0);
      double gx = 0, gy = 0, gz = 0, l = 0;
      for (int j = 1; j <= k.nnode; ++j) {
        // Row sums of L and G vanish because the shape functions add up to 1, so a constant field
        // has no gradient.
        gx += At(*a.Gx, i, j), gy += At(*a.Gy, i, j), gz += At(*a.Gz, i, j), l += At(*a.L, i, j);
        mass += At(*a.M, i, j);
      }
      EXPECT_NEAR(gx, 0, 1e-12);
      EXPECT_NEAR(gy, 0, 1e-12);
      EXPECT_NEAR(gz, 0, 1e-12);
      EXPECT_NEAR(l, 0, 1e-12);
    }
    // Summing every entry of M integrates the constant 1 over the element, which gives its
    // measure.
    EXPECT_NEAR(mass, k.measure, 1e-12);  // the consistent mass integrates 1
  }
  // Of the eleven kinds, all but the linear triangle and the linear tetrahedron keep projections,
  // so nine.
  EXPECT_EQ(kept, int(Kinds().size()) - 2);
}

TEST(SystemMatrices, UniformGridSizeIsItsEdgeLength) {
  // 3 x 3 quadrilaterals of side 0.25.
  TestMeshes t(16);
  std::vector<std::vector<int>> quads;
  // Node numbers run 1 + i + 4 j over a 4 x 4 lattice.
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) Place(t, 1 + i + 4 * j, 0.25 * i, 0.25 * j);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      const int a = 1 + i + 4 * j;
      // Counter-clockwise corners: a, its right neighbour, the one above that, then the one above
      // a.
      quads.push_back({a, a + 1, a + 5, a + 4});
    }
  t.Add(Quadrilateral, 4, quads);
  Assembly a(t, false);
  // Every element's edges are all 0.25, so the weighted mean is 0.25 at corner, edge and interior
  // nodes alike.
  for (int i = 1; i <= 16; ++i) EXPECT_NEAR(a.h(i), 0.25, 1e-14);
  // The covered square has side 0.75, and 0.75^2 = 0.5625.
  EXPECT_NEAR(a.volume(), 0.5625, 1e-14);
}

TEST(SystemMatrices, GeometryFaultsNameTheSetAndTheElement) {
  auto run = [](std::vector<double> p3) {
    // Each fault ends the process with status 1, so every assembly runs in a child process and its
    // stderr is captured.
    return RunInChild([p3] {
      TestMeshes t(3);
      Place(t, 2, 1, 0), Place(t, 3, p3[0], p3[1]);
      t.Add(Triangle, 3, {{1, 2, 3}});
      Assembly a(t, false);
    });
  };
  // (0, -1) reverses the orientation, so the signed area is -1/2.
  auto clockwise = run({0, -1});
  EXPECT_EQ(clockwise.status, 1);
  // The element number is padded to a width of five.
  EXPECT_NE(clockwise.err.find("Negative Volume found in fluid set Set, element     1"), std::string::npos) << clockwise.err;
  EXPECT_NE(clockwise.err.find("\tCheck surface normal orientation"), std::string::npos);
  // (0.3, 0) lies on the line through nodes 1 and 2, so the Jacobian is singular.
  auto collinear = run({0.3, 0});
  EXPECT_EQ(collinear.status, 1);
  EXPECT_NE(collinear.err.find("Problems found calculating Shape Functions in     1"), std::string::npos) << collinear.err;
  // An area of 5e-15 passes the shape-function step but is reported as a null volume.
  auto sliver = run({0.5, 1e-14});
  EXPECT_EQ(sliver.status, 1);
  EXPECT_NE(sliver.err.find("Null Volume found in fluid set Set"), std::string::npos) << sliver.err;
}

}  // namespace
