// The segregated flow solve through whole runs of the program on structured grids, against
// analytic and published solutions: the Poiseuille channel (velocity profile and pressure
// gradient, in kinematic and in physical pressure units), the lid-driven cavity at Re 100, a
// three-dimensional channel between slip walls, and the outlet of a total-pressure run.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/model/channelrun.h"
#include "tests/model/ghia.h"

namespace olvu_test {
namespace {

TEST(FlowRuns, PoiseuilleChannelWithFourthOrderPressureStabilisation) {
  // 40 x 10 triangles, U_max 1, nu 0.1, H 1: dp/dx = -8 nu U_max / H^2 = -0.8.
  Folder dir;
  const FlowRun f = Channel(1, "0");
  std::string res;
  const Outcome o = f.Run(dir, res);
  ASSERT_EQ(o.status, 0) << olvu_test::WithoutPlace(dir.read("flow.dat.err"));
  EXPECT_NE(o.out.find("Steady State Found"), std::string::npos);
  const ChannelResult r = Measure(f.grid, res);
  EXPECT_LE(r.velocityError, 1e-3);
  EXPECT_NEAR(r.gradient, -0.8, 0.005 * 0.8);
  EXPECT_NEAR(r.outlet, 0, 1e-12);
}

TEST(FlowRuns, PoiseuilleChannelWithSecondOrderPressureStabilisation) {
  // The second-order form converges to D u + tau_p L p = 0: at the inlet nodes L p holds the
  // boundary flux of the pressure gradient, so tau_p dp/dn leaks mass there, an error of order
  // tau_p ~ h^2 / (4 nu). On this mesh the gradient comes out 2.97% low, so the bound is 3.5%;
  // the refined channel of the pressure-stabilisation runs is within 2%.
  Folder dir;
  const FlowRun f = Channel(1, "0", "NS_PressStab_2nd_Order");
  std::string res;
  ASSERT_EQ(f.Run(dir, res).status, 0) << olvu_test::WithoutPlace(dir.read("flow.dat.err"));
  const ChannelResult r = Measure(f.grid, res);
  EXPECT_NEAR(r.gradient, -0.8, 0.035 * 0.8);
  EXPECT_LE(r.velocityError, 0.03);
}

TEST(FlowRuns, PressureInPhysicalUnitsWithDensity) {
  // Density 1000 and viscosity 100: the same flow; the outlet shows the given 100 Pa and the
  // gradient is -800 Pa/m.
  Folder dir;
  const FlowRun f = Channel(1000, "100");
  std::string res;
  ASSERT_EQ(f.Run(dir, res).status, 0) << olvu_test::WithoutPlace(dir.read("flow.dat.err"));
  const ChannelResult r = Measure(f.grid, res);
  EXPECT_NEAR(r.outlet, 100, 1e-9);
  EXPECT_NEAR(r.gradient, -800, 0.005 * 800);
  EXPECT_LE(r.velocityError, 1e-3);
}

TEST(FlowRuns, TotalPressureOutletVelocitiesEvolve) {
  // The hydrostatic start fixes nodes of its own; the outlet's velocities still follow the flow.
  Folder dir;
  FlowRun f = Channel(1, "0", "Total_Pressure");
  f.steps = 3;
  std::string res;
  ASSERT_EQ(f.Run(dir, res).status, 0) << olvu_test::WithoutPlace(dir.read("flow.dat.err"));
  const auto v = LastBlock(res, "VELOCITY");
  const GridLayout& g = f.grid;
  EXPECT_GT(v.at(g.Id(g.nx, g.ny / 2))[0], 0.3);
}

TEST(FlowRuns, LidDrivenCavityAtReynolds100AgainstGhia) {
  // 32 x 32 cells of two triangles, density 1, viscosity 0.01, lid speed 1 (the lid corners
  // belong to the side walls), node 1 pinned by the solve (no "Pres" line). On this mesh the
  // largest deviation from the table is 0.0073, so the bound is 0.01 of the lid speed. With a
  // time increment of 1 the fields still change by 5e-4 per step after 400 steps: 0.25 reaches
  // the steady state in about 160. The fractional step (momentum, pressure and projection in
  // every iteration) reaches the same steady state with one iteration a step as with twenty, and
  // as the Navier-Stokes form: each stops within the steady norm's reach of it (the forms' steady
  // states agree to 1e-7), within 5e-3 of each other. Steps of 1e6 s, far longer than the flow
  // takes to cross the cavity, iterate in pseudo-steps and reach it too (without them the
  // fractional step stopped as steady 0.375 lid speeds off).
  struct Form {
    const char* flags;
    int iterations;
    const char* dt;
  };
  const Form forms[] = {{"Solve_NavierStokes", 5, "0.25"},
                        {"Solve_NStoFractionalStep", 1, "0.25"},
                        {"Solve_NStoFractionalStep", 20, "0.25"},
                        {"Solve_NStoFractionalStep", 1, "1e6"}};
  const int n = 32;
  std::map<int, std::vector<double>> first;
  for (const Form& form : forms) {
    SCOPED_TRACE(std::string(form.flags) + ", " + std::to_string(form.iterations) + " iterations a step of " + form.dt);
    Folder dir;
    FlowRun f = LidCavity(n, std::string(form.flags) + " SteadyNorm 1e-4", 400, form.dt);
    f.iterations = form.iterations;
    const GridLayout& g = f.grid;
    std::string res;
    const Outcome o = f.Run(dir, res);
    ASSERT_EQ(o.status, 0) << olvu_test::WithoutPlace(dir.read("flow.dat.err"));
    EXPECT_NE(o.out.find("Steady State Found"), std::string::npos);
    const auto v = LastBlock(res, "VELOCITY");
    std::vector<double> u(n + 1), w(n + 1);
    for (int k = 0; k <= n; ++k) u[k] = v.at(g.Id(n / 2, k))[0], w[k] = v.at(g.Id(k, n / 2))[1];
    for (const auto& p : kGhiaU) EXPECT_NEAR(Along(u, p[0]), p[1], 0.01) << "u at y = " << p[0];
    for (const auto& p : kGhiaV) EXPECT_NEAR(Along(w, p[0]), p[1], 0.01) << "v at x = " << p[0];
    if (first.empty()) first = v;
    for (const auto& [node, x] : v)
      for (int c = 0; c < 2; ++c) ASSERT_NEAR(x[c], first.at(node)[c], 5e-3) << "node " << node;
  }
}

// The box [0, 4] x [0, 1] x [0, 0.5] of 12 x 6 x 3 cells of six tetrahedra, with slip walls
// ("Norm", zero normal velocity) at z = 0 and z = 0.5.
FlowRun SlipChannel(bool uniform) {
  FlowRun f;
  f.grid.kind = GridKind::Tet4;
  f.grid.nx = 12, f.grid.ny = 6, f.grid.nz = 3;
  f.grid.lx = 4, f.grid.ly = 1, f.grid.lz = 0.5;
  f.grid.flags = "Solve_NavierStokes SteadyNorm 1e-4";
  f.grid.properties = "Function Density \"1\" [Kg/m3];\nFunction Viscosity \"0.1\" [Kg/m.s];\n";
  if (uniform) f.grid.initial = "Function VelocityX \"1\" [m/s];\n";
  f.steps = 100;
  const GridLayout g = f.grid;
  f.condition = [g, uniform](int i, int j, int k) {
    const int n = g.Id(i, j, k);
    const double y = double(j) / g.ny;
    const bool wall = !uniform && (j == 0 || j == g.ny);
    std::string s;
    if (uniform && (j == 0 || j == g.ny)) s += Line(n, j == 0 ? "Norm 0 -1 0 lVl 0" : "Norm 0 1 0 lVl 0");
    if (wall)
      s += Line(n, Velocity(0));
    else if (i == 0)
      s += Line(n, Velocity(uniform ? 1.0 : 4 * y * (1 - y)));
    else if (i == g.nx)
      s += Line(n, "Pres 0");
    if ((k == 0 || k == g.nz) && !wall) s += Line(n, k == 0 ? "Norm 0 0 -1 lVl 0" : "Norm 0 0 1 lVl 0");
    return s;
  };
  return f;
}

TEST(FlowRuns, ThreeDimensionalChannelBetweenSlipWallsIsPoiseuille) {
  Folder dir;
  const FlowRun f = SlipChannel(false);
  std::string res;
  const Outcome o = f.Run(dir, res);
  ASSERT_EQ(o.status, 0) << olvu_test::WithoutPlace(dir.read("flow.dat.err"));
  EXPECT_NE(o.out.find("Steady State Found"), std::string::npos);
  const auto v = LastBlock(res, "VELOCITY");
  const GridLayout& g = f.grid;
  double err = 0;
  for (int k = 0; k <= g.nz; ++k)
    for (int j = 0; j <= g.ny; ++j)
      for (int i = 0; i <= g.nx; ++i) {
        const auto& x = v.at(g.Id(i, j, k));
        const double y = double(j) / g.ny;
        err = std::fmax(err, std::fabs(x[0] - 4 * y * (1 - y)));
        err = std::fmax(err, std::fmax(std::fabs(x[1]), std::fabs(x[2])));
      }
  EXPECT_LE(err, 0.01);
}

TEST(FlowRuns, UniformFlowBetweenSlipWallsStaysUniform) {
  Folder dir;
  FlowRun f = SlipChannel(true);
  f.steps = 3;
  std::string res;
  ASSERT_EQ(f.Run(dir, res).status, 0) << olvu_test::WithoutPlace(dir.read("flow.dat.err"));
  for (const auto& [node, x] : LastBlock(res, "VELOCITY")) {
    EXPECT_NEAR(x[0], 1, 1e-10) << node;
    EXPECT_NEAR(x[1], 0, 1e-10) << node;
    EXPECT_NEAR(x[2], 0, 1e-10) << node;
  }
}

}  // namespace
}  // namespace olvu_test
