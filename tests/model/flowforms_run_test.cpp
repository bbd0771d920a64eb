// The flow forms other than Navier-Stokes through whole runs of the program: the Stokes cavity,
// whose flow is the same at any viscosity, and tanks at rest, two fluids under gravity among them,
// which stay at rest with the pressure of their weight. (The fractional step's cavity is in
// flowrun_test.cpp, the dam break in the examples.)
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tests/model/channelrun.h"

namespace olvu_test {
namespace {

// The centre of the cavity's vortex, the least of the stream function psi = int_0^y u dy on the
// nodes of the n x n cells, moved to the vertex of the parabolas through it and its neighbours.
void VortexCentre(const std::map<int, std::vector<double>>& v, const GridLayout& g, double& x, double& y) {
  const int n = g.nx;
  std::vector<std::vector<double>> psi(n + 1, std::vector<double>(n + 1, 0.0));
  for (int i = 0; i <= n; ++i)
    for (int j = 1; j <= n; ++j) psi[i][j] = psi[i][j - 1] + 0.5 * (v.at(g.Id(i, j))[0] + v.at(g.Id(i, j - 1))[0]) / n;
  int bi = 1, bj = 1;
  for (int i = 1; i < n; ++i)
    for (int j = 1; j < n; ++j)
      if (psi[i][j] < psi[bi][bj]) bi = i, bj = j;
  auto vertex = [n](double a, double b, double c) { return 0.5 * (a - c) / (a - 2 * b + c) / n; };
  x = double(bi) / n + vertex(psi[bi - 1][bj], psi[bi][bj], psi[bi + 1][bj]);
  y = double(bj) / n + vertex(psi[bi][bj - 1], psi[bi][bj], psi[bi][bj + 1]);
}

TEST(FlowForms, StokesCavityIsTheSameAtAnyViscosity) {
  // Stokes flow has no convection: the velocity that the lid drives does not depend on the
  // viscosity (the pressure scales with it), and the vortex sits on the middle line, at (0.5,
  // 0.765) on fine meshes, (0.501, 0.761) on these 16 x 16 cells. At viscosity 0.01 a convective
  // term would move it to (0.61, 0.74), the Re 100 flow. One iteration a step; at viscosity 1 the
  // step of 0.1 s is 25 times the viscous time of a cell, which the pressure's viscous share
  // follows; steps of 1e6 s are longer than any of these viscous times. The flows agree to the
  // iterations' tolerance, 1e-7: a parameter with a speed scale beside the viscous one once moved
  // the flow by 8.5e-2 of the lid speed at viscosity 1e-5, 1.2e-3 at 1e-3.
  const struct {
    const char* viscosity;
    const char* dt;
  } cases[] = {{"1", "0.1"}, {"0.01", "0.1"}, {"1", "1e6"}, {"1e-5", "1e6"}};
  std::map<int, std::vector<double>> first;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("viscosity ") + c.viscosity + ", steps of " + c.dt + " s");
    Folder dir;
    FlowRun f = LidCavity(16, "Solve_Stokes SteadyNorm 1e-7", 1000, c.dt);
    f.iterations = 1;
    f.tol = "1e-7";
    f.grid.properties = std::string("Function Density \"1\" [Kg/m3];\nFunction Viscosity \"") + c.viscosity + "\" [Kg/m.s];\n";
    std::string res;
    const Outcome o = f.Run(dir, res);
    ASSERT_EQ(o.status, 0) << olvu_test::WithoutPlace(dir.read("flow.dat.err"));
    EXPECT_NE(o.out.find("Steady State Found"), std::string::npos);
    EXPECT_NE(dir.read("flow.dat.war").find("Fluid: Using Implicit Fractional Step solver (Max_Iterations == 1)"),
              std::string::npos);
    const auto v = LastBlock(res, "VELOCITY");
    double x, y;
    VortexCentre(v, f.grid, x, y);
    EXPECT_NEAR(x, 0.5, 0.005);
    EXPECT_NEAR(y, 0.765, 0.005);
    if (first.empty()) first = v;
    double off = 0;
    for (const auto& [node, u] : v)
      for (int c = 0; c < 2; ++c) off = std::fmax(off, std::fabs(u[c] - first.at(node)[c]));
    EXPECT_LT(off, 1e-5);
  }
}

// A tank at rest: a box of slip walls under gravity along its last axis, water (1000 kg/m3) below
// half its height and air (1) above when `twoFluids`, else one fluid of density 1 whose
// pseudoconcentration is 0 everywhere; `closed` fixes both velocity components at every wall node,
// else one node holds the tank in place.
FlowRun Tank(GridKind kind, int cells, bool twoFluids, bool closed) {
  FlowRun f;
  f.grid.kind = kind;
  f.grid.nx = f.grid.ny = f.grid.nz = cells;
  const bool solid = f.grid.Solid();
  f.grid.flags = "Solve_NavierStokes Solve_Pseudoconcentration";
  f.grid.properties = twoFluids ? "Function Density \"if (Ps > 0) then 1000.0 else 1.0 endif\" [Kg/m3];\n"
                                  "Function Viscosity \"if (Ps > 0) then 0.001 else 1.5e-05 endif\" [Kg/m.s];\n"
                                : "Function Density \"1\" [Kg/m3];\nFunction Viscosity \"0.01\" [Kg/m.s];\n";
  if (twoFluids) f.grid.initial = solid ? "Function Pseudoconcentration \"0.5-Z\";\n" : "Function Pseudoconcentration \"0.5-Y\";\n";
  f.gravity = solid ? "0 0 -9.81" : "0 -9.81 0";
  f.steps = 40;
  f.dt = "0.01";
  f.iterations = 2;
  const GridLayout g = f.grid;
  f.condition = [g, twoFluids, closed, solid](int i, int j, int k) {
    const bool x = i == 0 || i == g.nx, y = j == 0 || j == g.ny, z = solid && (k == 0 || k == g.nz);
    if (!closed) return i + j + k == 0 ? Line(g.Id(i, j, k), "Velc 0 0 0") : std::string();
    if (!(x || y || z)) return std::string();
    if (!twoFluids) return Line(g.Id(i, j, k), "Velc 0 0 0");
    return Line(g.Id(i, j, k), std::string("Velc 0 0 0 Fix ") + (x ? "1 " : "0 ") + (y ? "1 " : "0 ") + (z || !solid ? "1" : "0"));
  };
  return f;
}

TEST(FlowForms, TanksAtRestStayAtRest) {
  // Two fluids: the weight of each element is carried by a pressure linear in it, so the tank
  // keeps still to rounding on any mesh of triangles or tetrahedra, and the pressure at the bottom
  // is (1000 - 1) 9.81 0.5 = 4900.1 Pa (the air's own weight is the reference's). One fluid whose
  // pressure right-hand side is rounding noise, with no pressure fixed: its solve keeps the start,
  // where it was refused as singular. Other elements cannot carry two fluids, and say so.
  struct Case {
    GridKind kind;
    int cells;
    bool twoFluids, closed;
    const char* flag;     // a further word of the definition card
    const char* refused;  // the start of the message of a refusal
  };
  const Case cases[] = {
      {GridKind::Tri3, 8, true, true, "", nullptr},
      {GridKind::Tet4, 6, true, true, "", nullptr},
      {GridKind::Tri3, 2, false, false, "", nullptr},
      {GridKind::Tri3, 2, false, true, "", nullptr},
      {GridKind::Quad4, 2, true, true, "", "Two fluids of the pseudoconcentration are solved on 3-node triangles only"},
      {GridKind::Tri3, 2, true, true, " Solve_Compressibility", "Solve_Compressibility is not solved with the two fluids"}};
  for (const Case& c : cases) {
    FlowRun f = Tank(c.kind, c.cells, c.twoFluids, c.closed);
    f.grid.flags += c.flag;
    SCOPED_TRACE(f.Text().substr(0, f.Text().find("Nodes;")) + f.grid.flags + (c.twoFluids ? ", two fluids" : ", one fluid"));
    Folder dir;
    std::string res;
    const Outcome o = f.Run(dir, res);
    const std::string err = olvu_test::WithoutPlace(dir.read("flow.dat.err"));
    ASSERT_EQ(o.status, c.refused ? 1 : 0) << err;
    if (c.refused) {
      EXPECT_NE(err.find(c.refused), std::string::npos) << err;
      continue;
    }
    EXPECT_EQ(dir.read("flow.dat.war").find("Not Solved"), std::string::npos);
    for (const auto& [node, u] : LastBlock(res, "VELOCITY"))
      for (double x : u) ASSERT_LE(std::fabs(x), 1e-9) << "node " << node;
    // Six digits of the result file.
    if (c.twoFluids) {
      EXPECT_NEAR(LastBlock(res, "PRESSURE").at(1)[0], 999 * 9.81 * 0.5, 0.1);
    }
  }
}

}  // namespace
}  // namespace olvu_test
