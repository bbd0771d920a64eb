// Two fluids of the pseudoconcentration through whole runs of the program: water under air at rest
// in closed boxes of slip walls, whose pressure must be the weight of the water above each point.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "tests/model/channelrun.h"

namespace olvu_test {
namespace {

constexpr double kGravity = 9.81, kWater = 1000, kAir = 1;

// A closed box lx x ly of nx x ny cells of two triangles whose diagonals alternate, slip walls (the normal component held
// at 0, both at the corners), water (1000 kg/m3, viscosity 0.001) below y = level and air (1,
// 1.5e-5) above, at rest under gravity; `form` is the flow keyword.
FlowRun WaterUnderAir(double lx, double ly, int nx, int ny, double level, const std::string& form) {
  FlowRun f;
  f.grid.kind = GridKind::Tri3;
  f.grid.nx = nx, f.grid.ny = ny, f.grid.lx = lx, f.grid.ly = ly;
  f.grid.crossed = true;
  f.grid.flags = form + " Solve_Pseudoconcentration";
  f.grid.initial = "Function Pseudoconcentration \"" + Precise(level) + "-Y\";\n";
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

TEST(TwoFluidsAtRest, BottomPressureIsTheWeightOfTheColumnAtEveryFillLevel) {
  // The box of examples/dam_break (4 x 1.5 m) filled with water to the level L across its whole
  // width, one step of the example's 0.005 s. The pressure written is the pressure less the air's
  // hydrostatic one (the lighter fluid is the weights' reference), so at the bottom it is exactly
  // (1000 - 1) 9.81 L, held to 0.5%; the fluids stay at rest. The levels put the air layer at
  // several elements, one element, half an element and none (water to the lid), on the example's
  // cells of 0.1 m and on cells of 0.25 m: a band of the interface cut by the lid, or an air
  // density that no node holds, would take a quarter of the column's weight or more.
  struct Case {
    int nx, ny;
    double level;
  };
  const Case cases[] = {{40, 15, 0.5}, {40, 15, 1.0}, {40, 15, 1.4}, {40, 15, 1.45}, {40, 15, 1.5},
                        {16, 6, 1.0},  {16, 6, 1.1},  {16, 6, 1.25}, {16, 6, 1.4},  {16, 6, 1.5}};
  for (const Case& c : cases) {
    std::ostringstream trace;
    trace << c.nx << " x " << c.ny << " cells, water to " << c.level;
    SCOPED_TRACE(trace.str());
    const FlowRun f = WaterUnderAir(4, 1.5, c.nx, c.ny, c.level, "Solve_NavierStokes");
    Folder dir;
    std::string res;
    const Outcome o = f.Run(dir, res);
    if (o.status != 0) {
      ADD_FAILURE() << dir.read("flow.dat.err");
      continue;
    }
    const double column = (kWater - kAir) * kGravity * c.level;
    const auto p = LastBlock(res, "PRESSURE");
    double low = HUGE_VAL, high = -HUGE_VAL, fastest = 0;
    for (int i = 0; i <= c.nx; ++i) low = std::fmin(low, p.at(f.grid.Id(i, 0))[0]), high = std::fmax(high, p.at(f.grid.Id(i, 0))[0]);
    EXPECT_NEAR(low, column, 0.005 * column);
    EXPECT_NEAR(high, column, 0.005 * column);
    for (const auto& [node, u] : LastBlock(res, "VELOCITY"))
      for (double x : u) fastest = std::fmax(fastest, std::fabs(x));
    EXPECT_LE(fastest, 1e-9);
  }
}

TEST(TwoFluidsAtRest, StayAtRestAtStepsOfAnyLengthAndOnFlatCells) {
  // Water 0.75 m deep under air in a closed box of 2 x 1.5 m, 15 steps: it must keep still, under
  // the exact hydrostatic pressure (1000 - 1) 9.81 0.75 at the bottom (0.1%), at steps from the
  // standing wave's 0.044 s to 100 s, with one iteration a step or many, on cells of 0.1 m and on
  // cells four times longer than high. Rounding starts every run at about 1e-10 m/s; where a
  // displaced interface weighed on the next step only, or the reinitialisation's passes overshot
  // on the flat cells, that grew tenfold a step or more and ended in "diverged".
  struct Case {
    int ny;
    const char* dt;
    int iterations;
  };
  const Case cases[] = {{15, "0.5", 1}, {15, "0.5", 20}, {15, "2", 20},  {15, "10", 5},
                        {15, "100", 1}, {60, "0.044", 1}, {60, "0.5", 20}};
  for (const Case& c : cases) {
    std::ostringstream trace;
    trace << "20 x " << c.ny << " cells, steps of " << c.dt << " s, " << c.iterations << " iterations a step";
    SCOPED_TRACE(trace.str());
    FlowRun f = WaterUnderAir(2, 1.5, 20, c.ny, 0.75, "Solve_NavierStokes");
    f.steps = 15;
    f.dt = c.dt;
    f.iterations = c.iterations;
    Folder dir;
    std::string res;
    const Outcome o = f.Run(dir, res);
    if (o.status != 0) {
      ADD_FAILURE() << dir.read("flow.dat.err");
      continue;
    }
    double fastest = 0;
    for (const auto& [node, u] : LastBlock(res, "VELOCITY"))
      for (double x : u) fastest = std::fmax(fastest, std::fabs(x));
    EXPECT_LE(fastest, 1e-6);
    const double column = (kWater - kAir) * kGravity * 0.75;
    EXPECT_NEAR(LastBlock(res, "PRESSURE").at(f.grid.Id(10, 0))[0], column, 1e-3 * column);
  }
}

}  // namespace
}  // namespace olvu_test
