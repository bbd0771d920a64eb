// The pressure stabilisation through whole runs: on the Poiseuille channel under mesh refinement
// the second-order form's inlet error is a consistency error of order h^2 (tau_p ~ h^2 / (4 nu)
// times the boundary flux of the pressure gradient), so halving h cuts it by about four and the 80
// x 20 channel has its pressure gradient within 2% of -8 nu U_max / H^2; in a closed cavity the
// stabilisation takes no mass, so a held pressure sets the pressure's level and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tests/model/channelrun.h"

namespace olvu_test {
namespace {

TEST(PressureStabilisationRuns, SecondOrderChannelErrorFallsWithTheSquareOfTheCellSize) {
  double error[2];
  int k = 0;
  for (int nx : {40, 80}) {
    Folder dir;
    const FlowRun f = Channel(1, "0", "NS_PressStab_2nd_Order", nx, nx / 4);
    std::string res;
    ASSERT_EQ(f.Run(dir, res).status, 0) << olvu_test::WithoutPlace(dir.read("flow.dat.err"));
    error[k++] = std::fabs(Measure(f.grid, res).gradient + 0.8) / 0.8;
  }
  // 2.97% on 40 x 10 and 0.89% on 80 x 20 (ratio 3.3).
  EXPECT_LT(error[1], 0.02);
  EXPECT_GT(error[0] / error[1], 2.5);
}

// The lid-driven cavity on a grid of `kind` (the lid at y = 1 sliding along x, every other wall
// still), density 1, with the pressure held at lattice point `held` (none when its i is -1).
FlowRun HeldCavity(GridKind kind, int n, const char* nu, const char* dt, int iterations, int steps, const char* scheme,
                   const int (&held)[3]) {
  FlowRun f;
  f.grid.kind = kind;
  f.grid.nx = f.grid.ny = n;
  f.grid.nz = f.grid.Solid() ? n : 1;
  f.grid.flags = "Solve_NavierStokes";
  f.grid.scheme = scheme;
  f.grid.properties = std::string("Function Density \"1\" [Kg/m3];\nFunction Viscosity \"") + nu + "\" [Kg/m.s];\n";
  f.steps = steps, f.dt = dt, f.iterations = iterations;
  const GridLayout g = f.grid;
  const bool solid = g.Solid();
  f.condition = [g, solid, held](int i, int j, int k) {
    std::string s;
    if (i == 0 || i == g.nx || j == 0 || (solid && (k == 0 || k == g.nz))) s = Line(g.Id(i, j, k), Velocity(0));
    else if (j == g.ny) s = Line(g.Id(i, j, k), Velocity(1));
    if (i == held[0] && j == held[1] && k == held[2]) s += Line(g.Id(i, j, k), "Pres 0");
    return s;
  };
  return f;
}

TEST(PressureStabilisationRuns, AHeldPressureSetsTheLevelOfAClosedCavityWhereverItIsHeld) {
  // The stabilisation's rows sum to 0, as the divergence's do to the boundary's flux, 0 in a
  // closed cavity: a held pressure then answers a residual of 0, and the velocity is that of the
  // pressure held nowhere, to the runs' tolerance of 1e-4 lid speeds; the pressures differ by
  // their level, to 1e-3 of their range. Measured: within 1e-6 at steps of 1e6 s, and 6.7e-5 (the
  // pressure 3e-4) where one iteration a step leaves unconverged the viscous share of the
  // pressure change, which a held node keeps at 0. Rows weighted each by their own parameter made
  // the held node a sink of their sum: in lid speeds off the flow held nowhere (corner,
  // mid-wall), 0.061 and 0.060 on the quadrilaterals, 0.10 and 0.063 on the hexahedra, 0.53 and
  // 0.20 on the tetrahedra, against these coarse meshes' own error of about 0.04 (examples/cavity
  // against Ghia, Ghia & Shin's table at Re 100).
  struct Case {
    const char* what;
    GridKind kind;
    int n;
    const char* nu;
    const char* dt;
    int iterations, steps;
    const char* scheme;
  } cases[] = {{"quadrilaterals at Re 500, steps of 1e6 s", GridKind::Quad4, 8, "0.002", "1e6", 100, 3, "Backward_Euler"},
               {"triangles, one iteration a step of 0.1 s", GridKind::Tri3, 8, "0.002", "0.1", 1, 20, "Backward_Euler"},
               {"hexahedra at Re 500, steps of 1e6 s", GridKind::Hex8, 4, "0.002", "1e6", 100, 3, "Backward_Euler"},
               {"tetrahedra at Re 500, steps of 1e6 s", GridKind::Tet4, 4, "0.002", "1e6", 100, 3, "Backward_Euler"},
               {"hexahedra under Crank-Nicolson, one iteration a step of 0.1 s", GridKind::Hex8, 4, "0.01", "0.1", 1, 10,
                "Crank_Nicolson"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool solid = c.kind == GridKind::Hex8 || c.kind == GridKind::Tet4;
    const int h = c.n / 2, none[3] = {-1, 0, 0}, corner[3] = {0, 0, 0}, wall[3] = {h, 0, solid ? h : 0};
    std::map<int, std::vector<double>> u[3], p[3];
    int k = 0;
    for (const int(*held)[3] : {&none, &corner, &wall}) {
      Folder dir;
      std::string res;
      const FlowRun f = HeldCavity(c.kind, c.n, c.nu, c.dt, c.iterations, c.steps, c.scheme, *held);
      ASSERT_EQ(f.Run(dir, res).status, 0) << olvu_test::WithoutPlace(dir.read("flow.dat.err"));
      u[k] = LastBlock(res, "VELOCITY"), p[k] = LastBlock(res, "PRESSURE");
      ASSERT_FALSE(u[k].empty());
      ++k;
    }
    double range = 0;
    for (const auto& [node, x] : p[0]) range = std::max(range, std::fabs(x[0] - p[0].begin()->second[0]));
    for (int m = 1; m < 3; ++m) {
      SCOPED_TRACE(m == 1 ? "held at the corner" : "held mid-wall");
      double speed = 0, off = 0, level = 0;
      const double shift = p[m].begin()->second[0] - p[0].begin()->second[0];
      for (const auto& [node, x] : u[m]) {
        double s = 0;
        for (std::size_t a = 0; a < x.size(); ++a) {
          s += x[a] * x[a];
          off = std::max(off, std::fabs(x[a] - u[0].at(node)[a]));
        }
        speed = std::max(speed, std::sqrt(s));
        level = std::max(level, std::fabs(p[m].at(node)[0] - p[0].at(node)[0] - shift));
      }
      EXPECT_LE(speed, 1 + 1e-6);
      EXPECT_LT(off, 1e-4);
      EXPECT_LT(level, 1e-3 * range);
    }
  }
}

}  // namespace
}  // namespace olvu_test
