// Pressure waves of the compressibility term: the first acoustic mode of a closed tube against
// its period 2 L / c under both time schemes, with and without a pressure held, and a pressure
// field that the compressibility cannot follow.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "tests/model/bodycases.h"
#include "tests/model/channelrun.h"
#include "tests/model/restartrun.h"

namespace olvu_test {
namespace {

// A closed tube of length 1 and height 0.1 (nx x 2 cells, slip walls), density 1, 1/c^2 = 0.01
// (c = 10, period 2 L / c = 0.2 s), at rest with p = cos(pi x): its first mode, whose node x = 1/2
// holds p = 0 when `held`. 1.5 periods at T / perPeriod.
struct Tube {
  static constexpr double kPeriod = 0.2;
  std::string scheme = "Backward_Euler";
  int nx = 40, perPeriod = 100;
  bool held = true;

  FlowRun File() const {
    FlowRun f;
    f.grid.kind = GridKind::Tri3;
    f.grid.nx = nx, f.grid.ny = 2, f.grid.lx = 1, f.grid.ly = 0.1;
    f.grid.flags = "Solve_NavierStokes Solve_Compressibility";
    f.grid.scheme = scheme;
    f.grid.initial = "Function Pressure \"cos(3.14159265358979*X)\" [m2/s2];\n";
    f.grid.properties = "Function Density \"1\" [Kg/m3];\nFunction Viscosity \"1e-4\" [Kg/m.s];\n"
                        "Function Compressibility \"0.01\" [s2/m2];\n";
    f.steps = 3 * perPeriod / 2, f.output = 1, f.iterations = 50, f.tol = "1e-5";
    f.dt = std::to_string(kPeriod / perPeriod);
    const GridLayout g = f.grid;
    const bool fix = held;
    f.condition = [g, fix](int i, int j, int) {
      const std::string wall = "Velc 0 0 0 Fix " + std::to_string(i == 0 || i == g.nx) + " " +
                               std::to_string(j == 0 || j == g.ny) + " 1";
      std::string s = i == 0 || i == g.nx || j == 0 || j == g.ny ? Line(g.Id(i, j), wall) : "";
      if (fix && 2 * i == g.nx) s += Line(g.Id(i, j), "Pres 0");
      return s;
    };
    return f;
  }

  double period = 0;    // twice the mean spacing of the zero crossings of p(0) - p(1)
  double last = 0;      // |p(0) - p(1)| at its last extreme, over its start (2)
  double mean = 0;      // the largest |mean pressure| of the blocks (the level)
  int unconverged = 0;  // steps at their iteration limit
  std::string Run() {
    const FlowRun f = File();
    Folder dir;
    dir.write("flow.dat", Replace(f.Text(), "[m/s2];\n", "[m/s2];\nWriteResultsData Pressure;\n"));
    if (dir.olvu({"-name", "flow.dat"}).status != 0) return dir.read("flow.dat.err") + " ";
    unconverged = Count(dir.read("flow.dat.war"), "iterations may be necessary");
    std::vector<double> t, d;
    for (const auto& b : restart_detail::Blocks(dir.read("flow.dat.res"))) {
      if (b.name != "PRESSURE") continue;
      double sum = 0;
      for (std::size_t j = 0; j < b.values.size(); ++j) sum += b.values[j][0];
      mean = std::fmax(mean, std::fabs(sum / double(b.values.size())));
      t.push_back(std::stod(b.time)), d.push_back(b.values[0][0] - b.values[std::size_t(nx)][0]);
    }
    std::vector<double> crossings;
    for (std::size_t n = 1; n < d.size(); ++n) {
      if ((d[n - 1] > 0) != (d[n] > 0)) crossings.push_back(t[n - 1] + (t[n] - t[n - 1]) * d[n - 1] / (d[n - 1] - d[n]));
      if (n + 1 < d.size() && std::fabs(d[n]) >= std::fabs(d[n - 1]) && std::fabs(d[n]) > std::fabs(d[n + 1]))
        last = std::fabs(d[n]) / 2;
    }
    if (crossings.size() < 3) return "too few zero crossings";
    period = 2 * (crossings.back() - crossings.front()) / double(crossings.size() - 1);
    return "";
  }
  double Error() const { return std::fabs(period / kPeriod - 1); }
};

// The wave ran at 0.816 c under Backward Euler and 0.408 c under Crank-Nicolson (periods +22.6%
// and +145%, whatever the step or mesh): the pressure stabilisation parameter, up to half a step,
// weighed the compressibility against the divergence, and Crank-Nicolson's mass equation stood
// at the wrong time. Each run: the period within 2% of 2 L / c, every step converged. Without a
// held pressure the mass equation sets the level (the run once stopped at step 8 with a density
// message): the same wave at the same level (to 1% of its amplitude). Refined, the error falls: by 3 at least
// for Crank-Nicolson at half the step (second order), by 2 for Backward Euler at half the step
// and mesh. Measured errors: Backward Euler 0.13%, Crank-Nicolson 0.035% at T/100.
TEST(AcousticTube, FirstModeRunsAtTheSpeedOfSound) {
  const struct {
    const char* scheme;
    int nx, perPeriod;
    bool held;
  } cases[] = {{"Backward_Euler", 40, 100, true}, {"Backward_Euler", 40, 100, false}, {"Backward_Euler", 80, 200, true},
               {"Crank_Nicolson", 40, 50, true},  {"Crank_Nicolson", 40, 100, true},  {"Crank_Nicolson", 40, 100, false}};
  std::map<std::string, Tube> runs;
  for (const auto& c : cases) {
    Tube tube;
    tube.scheme = c.scheme, tube.nx = c.nx, tube.perPeriod = c.perPeriod, tube.held = c.held;
    const std::string key = std::string(c.scheme) + " " + std::to_string(c.nx) + " T/" + std::to_string(c.perPeriod) +
                            (c.held ? " held" : " free");
    SCOPED_TRACE(key);
    ASSERT_EQ(tube.Run(), "");
    EXPECT_NEAR(tube.period, Tube::kPeriod, 0.02 * Tube::kPeriod);
    EXPECT_EQ(tube.unconverged, 0);
    std::cout << key << ": period " << 100 * (tube.period / Tube::kPeriod - 1) << "% off 2 L / c, last swing "
              << tube.last << " of the start\n";
    runs[key] = tube;
  }
  for (const char* s : {"Backward_Euler 40 T/100", "Crank_Nicolson 40 T/100"}) {
    const Tube &held = runs[std::string(s) + " held"], &free = runs[std::string(s) + " free"];
    EXPECT_NEAR(free.period, held.period, 1e-5) << s;
    EXPECT_NEAR(free.last, held.last, 1e-3) << s;
    EXPECT_NEAR(free.mean, held.mean, 0.01) << s;
  }
  EXPECT_GT(runs["Crank_Nicolson 40 T/100 held"].last, 0.99);
  EXPECT_LT(3 * runs["Crank_Nicolson 40 T/100 held"].Error(), runs["Crank_Nicolson 40 T/50 held"].Error());
  EXPECT_LT(2 * runs["Backward_Euler 80 T/200 held"].Error(), runs["Backward_Euler 40 T/100 held"].Error());
}

// A pressure of -500 (pressure over density) held at one end of the tube at rest: five times c^2,
// beyond what the compressibility's linear density can follow. The run stops naming the pressure
// and the node, not with the density message of the material data.
TEST(AcousticTube, PressureBeyondTheCompressibilityIsNamed) {
  Tube tube;
  tube.held = false;
  FlowRun f = tube.File();
  f.grid.initial = "";
  f.steps = 20;
  const GridLayout g = f.grid;
  f.condition = [g, wall = f.condition](int i, int j, int k) {
    return wall(i, j, k) + (i == 0 ? Line(g.Id(i, j), "Pres -500") : "");
  };
  Folder dir;
  dir.write("flow.dat", f.Text());
  ASSERT_EQ(dir.olvu({"-name", "flow.dat"}).status, 1);
  const std::string err = dir.read("flow.dat.err");
  EXPECT_NE(err.find("Wrong pressure field found at step "), std::string::npos) << err;
  EXPECT_NE(err.find("(Density (1 + 1/c^2 dp) < 0.0)"), std::string::npos) << err;
  EXPECT_EQ(err.find("specific heat"), std::string::npos) << err;
}

}  // namespace
}  // namespace olvu_test
