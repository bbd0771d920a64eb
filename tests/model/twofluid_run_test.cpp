// Two fluids of the pseudoconcentration through whole runs of the program: water under air at rest
// in closed boxes of slip walls, whose pressure must be the weight of the water above each point,
// and the collapsing column of examples/dam_break under the Stokes form.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/model/channelrun.h"

namespace olvu_test {
namespace {

constexpr double kGravity = 9.81, kWater = 1000, kAir = 1;

// A closed box lx x ly of nx x ny cells of two triangles whose diagonals alternate, slip walls
// (the normal component held at 0, both at the corners), water (1000 kg/m3, viscosity 0.001) where
// `psi` is positive and air (1, 1.5e-5) elsewhere, at rest under gravity; `form` is the flow
// keyword. One step of 0.005 s, one iteration.
FlowRun WaterAndAir(double lx, double ly, int nx, int ny, const std::string& psi, const std::string& form) {
  FlowRun f;
  f.grid.kind = GridKind::Tri3;
  f.grid.nx = nx, f.grid.ny = ny, f.grid.lx = lx, f.grid.ly = ly;
  f.grid.crossed = true;
  f.grid.flags = form + " Solve_Pseudoconcentration";
  f.grid.initial = "Function Pseudoconcentration \"" + psi + "\";\n";
  f.grid.properties = "Function Density \"if (Ps > 0) then 1000.0 else 1.0 endif\" [Kg/m3];\n"
                      "Function Viscosity \"if (Ps > 0) then 0.001 else 1.5e-05 endif\" [Kg/m.s];\n";
  f.gravity = "0 -9.81 0";
  f.steps = 1;
  f.dt = "0.005";
  f.iterations = 1;
  const GridLayout g = f.grid;
  f.condition = [g](int i, int j, int) {
    const bool x = i == 0 || i == g.nx, y = j == 0 || j == g.ny;
    if (!(x || y)) return std::string();
    return Line(g.Id(i, j), std::string("Velc 0 0 0 Fix ") + (x ? "1 " : "0 ") + (y ? "1 " : "0 ") + "1");
  };
  return f;
}

// Water to the level L across the whole box.
FlowRun WaterUnderAir(double lx, double ly, int nx, int ny, double level) {
  return WaterAndAir(lx, ly, nx, ny, Precise(level) + "-Y", "Solve_NavierStokes");
}

// The same in a unit cube of n x n x nz cells of six tetrahedra, gravity along -z.
FlowRun WaterUnderAirInSpace(int n, int nz, double level) {
  FlowRun f = WaterUnderAir(1, 1, n, n, level);
  f.grid.kind = GridKind::Tet4;
  f.grid.nz = nz;
  f.grid.initial = "Function Pseudoconcentration \"" + Precise(level) + "-Z\";\n";
  f.gravity = "0 0 -9.81";
  const GridLayout g = f.grid;
  f.condition = [g](int i, int j, int k) {
    const bool x = i == 0 || i == g.nx, y = j == 0 || j == g.ny, z = k == 0 || k == g.nz;
    if (!(x || y || z)) return std::string();
    const std::string fix = std::string("Velc 0 0 0 Fix ") + (x ? "1 " : "0 ") + (y ? "1 " : "0 ") + (z ? "1" : "0");
    return Line(g.Id(i, j, k), fix);
  };
  return f;
}

// The result file of a run of f that ends with status 0, or a failure with its message and "".
std::string Results(const FlowRun& f) {
  Folder dir;
  std::string res;
  const Outcome o = f.Run(dir, res);
  if (o.status == 0) return res;
  ADD_FAILURE() << "status " << o.status << ": " << dir.read("flow.dat.err");
  return "";
}

// The largest velocity component of the last result.
double Fastest(const std::string& res) {
  double fastest = 0;
  for (const auto& [node, u] : LastBlock(res, "VELOCITY"))
    for (double x : u) fastest = std::fmax(fastest, std::fabs(x));
  return fastest;
}

TEST(TwoFluidsAtRest, BottomPressureIsTheWeightOfTheColumnAtEveryFillLevel) {
  // The box of examples/dam_break (4 x 1.5 m) filled with water to the level L across its whole
  // width, one step of the example's 0.005 s. The pressure written is the pressure less the air's
  // hydrostatic one (the lighter fluid is the weights' reference), so at the bottom it is exactly
  // (1000 - 1) 9.81 L, held to 0.5%; the fluids stay at rest. The levels put the air layer at
  // several elements, one element, half an element and none (water to the lid), on the example's
  // cells of 0.1 m and on cells of 0.25 m: a band of the interface cut by the lid, or an air
  // density that no node holds, would take a quarter of the column's weight or more. On cells 8
  // and 4 times longer than high (0.8 and 0.4 x 0.1 m) a layer of one cell, half a cell or a
  // cell and a third weighs as much, air or water; the band spanned five rows there, and the
  // bottom missed the column by -2.5% under a cell of air and +28% under a cell of water (+85%
  // under half a cell). In space the same holds in a unit cube of tetrahedra, water to 0.9 and
  // to the lid, and on cells 4 times wider than high, a cell of air or of water (+11% before)
  // (nz 0 marks the plane).
  struct Case {
    int nx, ny, nz;
    double level;
  };
  const Case cases[] = {{40, 15, 0, 0.5},    {40, 15, 0, 1.0},   {40, 15, 0, 1.4}, {40, 15, 0, 1.45},
                        {40, 15, 0, 1.5},    {16, 6, 0, 1.0},    {16, 6, 0, 1.1},  {16, 6, 0, 1.25},
                        {16, 6, 0, 1.4},     {16, 6, 0, 1.5},    {5, 15, 0, 1.4},  {5, 15, 0, 0.1},
                        {5, 15, 0, 0.05},    {5, 15, 0, 1.43},   {5, 15, 0, 0.13}, {10, 15, 0, 1.4},
                        {10, 15, 0, 0.1},    {4, 4, 4, 0.9},     {4, 4, 4, 1.0},   {4, 4, 16, 0.9375},
                        {4, 4, 16, 0.0625}};
  for (const Case& c : cases) {
    std::ostringstream trace;
    trace << c.nx << " x " << c.ny << (c.nz ? " x " + std::to_string(c.nz) : std::string()) << " cells, water to "
          << c.level;
    SCOPED_TRACE(trace.str());
    const FlowRun f = c.nz ? WaterUnderAirInSpace(c.nx, c.nz, c.level) : WaterUnderAir(4, 1.5, c.nx, c.ny, c.level);
    const std::string res = Results(f);
    if (res.empty()) continue;
    const double column = (kWater - kAir) * kGravity * c.level;
    const auto p = LastBlock(res, "PRESSURE");
    double low = HUGE_VAL, high = -HUGE_VAL;
    for (int i = 0; i <= c.nx; ++i)
      for (int j = 0; j <= (c.nz ? c.ny : 0); ++j) {
        const double bottom = p.at(c.nz ? f.grid.Id(i, j, 0) : f.grid.Id(i, 0))[0];
        low = std::fmin(low, bottom), high = std::fmax(high, bottom);
      }
    EXPECT_NEAR(low, column, 0.005 * column);
    EXPECT_NEAR(high, column, 0.005 * column);
    EXPECT_LE(Fastest(res), 1e-9);
  }
}

TEST(TwoFluidsAtRest, StayAtRestInSilenceAtStepsOfAnyLengthAndOnFlatCells) {
  // Water 0.75 m deep under air in a closed box of 2 x 1.5 m, 15 steps: it must keep still, under
  // the exact hydrostatic pressure (1000 - 1) 9.81 0.75 at the bottom (0.1%), at steps from the
  // standing wave's 0.044 s to 100 s, with one iteration a step or many, on cells of 0.1 m and on
  // cells four times longer than high, under both flow forms. Rounding starts every run at about
  // 1e-10 m/s; where a displaced interface weighed on the next step only, or the reinitialisation's
  // passes overshot on the flat cells, that grew tenfold a step or more and ended in "diverged".
  // Every step of more than one iteration converges, without a "More than" warning: the speeds
  // the pressure solves leave undetermined (1e-10 m/s at steps of 1 s) are no change to iterate
  // on, where their changes over themselves kept every step after the first at its Max_Iterations.
  struct Case {
    int ny;
    const char* dt;
    int iterations;
    const char* form;
  };
  const Case cases[] = {{15, "0.5", 1, "Solve_NavierStokes"},   {15, "0.5", 20, "Solve_NavierStokes"},
                        {15, "1", 15, "Solve_NavierStokes"},    {15, "2", 20, "Solve_NavierStokes"},
                        {15, "10", 5, "Solve_NavierStokes"},    {15, "100", 1, "Solve_NavierStokes"},
                        {60, "0.044", 1, "Solve_NavierStokes"}, {60, "0.5", 20, "Solve_NavierStokes"},
                        {15, "0.5", 1, "Solve_Stokes"},         {15, "1", 15, "Solve_Stokes"},
                        {60, "0.044", 1, "Solve_Stokes"}};
  for (const Case& c : cases) {
    std::ostringstream trace;
    trace << c.form << ", 20 x " << c.ny << " cells, steps of " << c.dt << " s, " << c.iterations
          << " iterations a step";
    SCOPED_TRACE(trace.str());
    FlowRun f = WaterAndAir(2, 1.5, 20, c.ny, "0.75-Y", c.form);
    f.steps = 15;
    f.dt = c.dt;
    f.iterations = c.iterations;
    Folder dir;
    std::string res;
    const Outcome o = f.Run(dir, res);
    ASSERT_EQ(o.status, 0) << dir.read("flow.dat.err");
    EXPECT_LE(Fastest(res), 1e-6);
    const double column = (kWater - kAir) * kGravity * 0.75;
    EXPECT_NEAR(LastBlock(res, "PRESSURE").at(f.grid.Id(10, 0))[0], column, 1e-3 * column);
    EXPECT_EQ(dir.read("flow.dat.war").find("iterations may be necessary"), std::string::npos);
  }
}

TEST(TwoFluidsInMotion, StokesColumnFallsAsItsWeightLetsIt) {
  // The collapsing column of examples/dam_break (water 1 m square in the corner of the 4 x 1.5 m
  // box, 0.1 m cells), 10 steps of 0.005 s under each flow form. The water's kinetic energy is at
  // most what its weight releases, and its centre of mass falls no faster than free fall, so its
  // root-mean-square speed stays below g t = 0.49 m/s at t = 0.05 s (taken over the nodes inside the
  // column, which moved a centimetre); and while the flow is this slow its convection (u^2 / a,
  // 0.1 m/s2) is a hundredth of gravity, so the Stokes form's column falls as the Navier-Stokes
  // form's, within 5% of its speed. The Stokes form once pinned the pressure over the density at a
  // node, which set 7609 m/s by 0.05 s.
  const std::string column =
      "if ((X > 1) * (Y > 1)) then -sqrt((X-1)^2+(Y-1)^2) elif (X > 1) then 1-X elif (Y > 1) then 1-Y "
      "elif (1-X < 1-Y) then 1-X else 1-Y endif";
  std::map<std::string, double> rms;
  for (const char* form : {"Solve_NavierStokes", "Solve_Stokes"}) {
    SCOPED_TRACE(form);
    FlowRun f = WaterAndAir(4, 1.5, 40, 15, column, form);
    f.steps = 10;
    const std::string res = Results(f);
    if (res.empty()) continue;
    const auto v = LastBlock(res, "VELOCITY");
    double sum = 0;
    int count = 0;
    for (int j = 0; j <= 9; ++j)
      for (int i = 0; i <= 9; ++i, ++count)
        for (double x : v.at(f.grid.Id(i, j))) sum += x * x;
    rms[form] = std::sqrt(sum / count);
    EXPECT_LT(rms[form], kGravity * 0.05);
  }
  if (rms.size() == 2) {
    EXPECT_NEAR(rms["Solve_Stokes"], rms["Solve_NavierStokes"], 0.05 * rms["Solve_NavierStokes"]);
  }
}

}  // namespace
}  // namespace olvu_test
