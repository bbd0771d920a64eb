// Pressure waves of the compressibility term: the first acoustic mode of a closed tube against
// its period 2 L / c, and a pressure field that the compressibility cannot follow.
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

// p(0) - p(1) of a run: its period from its zero crossings, its last extreme over its start, and
// the steps at their iteration limit.
struct Wave {
  double period = 0, last = 0, lastTime = 0;
  int unconverged = 0;
  double Error() const { return std::fabs(period / 0.2 - 1); }
};

Wave RunTube(const FlowRun& f, std::string& failed) {
  Folder dir;
  std::string res;
  Wave w;
  if (f.Run(dir, res).status != 0) return failed = olvu_test::WithoutPlace(dir.read("flow.dat.err")) + " ", w;
  w.unconverged = Count(dir.read("flow.dat.war"), "iterations may be necessary");
  std::vector<double> t, d, crossings;
  for (const auto& b : restart_detail::Blocks(res))
    if (b.name == "PRESSURE") t.push_back(std::stod(b.time)), d.push_back(b.values[0][0] - b.values[std::size_t(f.grid.nx)][0]);
  for (std::size_t n = 1; n < d.size(); ++n) {
    if ((d[n - 1] > 0) != (d[n] > 0)) crossings.push_back(t[n - 1] + (t[n] - t[n - 1]) * d[n - 1] / (d[n - 1] - d[n]));
    if (n + 1 < d.size() && std::fabs(d[n]) >= std::fabs(d[n - 1]) && std::fabs(d[n]) > std::fabs(d[n + 1]))
      w.last = std::fabs(d[n]) / 2, w.lastTime = t[n];
  }
  if (crossings.size() < 3) return failed = "too few zero crossings", w;
  w.period = 2 * (crossings.back() - crossings.front()) / double(crossings.size() - 1);
  return w;
}

// The wave ran at 0.816 c under Backward Euler and 0.408 c under Crank-Nicolson (+22.6% and
// +145%): the pressure stabilisation, up to half a step, weighed the compressibility against the
// divergence, and Crank-Nicolson's mass equation stood at the wrong time. Each run: the period
// within 2% of 2 L / c, every step converged. Without a held pressure the mass equation sets the
// level (the run once stopped at step 8 with a density message): the same wave. The error falls
// by 3 at least for Crank-Nicolson at half the step (second order), by 2 for Backward Euler at half
// the step and mesh.
TEST(AcousticTube, FirstModeRunsAtTheSpeedOfSound) {
  const struct {
    const char* scheme;
    int nx, n;
    bool held;
  } cases[] = {{"Backward_Euler", 40, 100, true}, {"Backward_Euler", 40, 100, false}, {"Backward_Euler", 80, 200, true},
               {"Crank_Nicolson", 40, 50, true},  {"Crank_Nicolson", 40, 100, true},  {"Crank_Nicolson", 40, 100, false}};
  std::map<std::string, Wave> runs;
  for (const auto& c : cases) {
    const std::string key = std::string(c.scheme) + " " + std::to_string(c.nx) + " T/" + std::to_string(c.n) +
                            (c.held ? " held" : " free");
    SCOPED_TRACE(key);
    std::string failed;
    const Wave w = runs[key] = RunTube(AcousticTube(c.scheme, c.nx, c.n, c.held), failed);
    ASSERT_EQ(failed, "");
    EXPECT_NEAR(w.period, 0.2, 0.02 * 0.2);
    EXPECT_EQ(w.unconverged, 0);
    std::cout << key << ": period " << 100 * (w.period / 0.2 - 1) << "% off 2 L / c, last swing " << w.last << "\n";
  }
  for (const char* s : {"Backward_Euler 40 T/100", "Crank_Nicolson 40 T/100"}) {
    const Wave &held = runs[std::string(s) + " held"], &free = runs[std::string(s) + " free"];
    EXPECT_NEAR(free.period, held.period, 1e-5) << s;
    EXPECT_NEAR(free.last, held.last, 1e-3) << s;
  }
  EXPECT_GT(runs["Crank_Nicolson 40 T/100 held"].last, 0.99);
  EXPECT_LT(3 * runs["Crank_Nicolson 40 T/100 held"].Error(), runs["Crank_Nicolson 40 T/50 held"].Error());
  EXPECT_LT(2 * runs["Backward_Euler 80 T/200 held"].Error(), runs["Backward_Euler 40 T/100 held"].Error());
}

// The mode in a viscous fluid: p = P cos(k x), u = U sin(k x) with P'' + nu k^2 P' + c^2 k^2 P = 0,
// so its swing decays as exp(-nu k^2 t / 2) and its period is 2 pi / sqrt(c^2 k^2 - (nu k^2 / 2)^2)
// (1.25% longer than 2 L / c at viscosity 1). Crank-Nicolson at T/100, 40 cells: both within 0.03%.
// The pressure change's viscous share took the compressibility's part of the residual as the
// velocity's lag: at viscosity 1 each iteration grew the change fivefold and the run stopped
// "diverged" at its first step, as at 0.1.
TEST(AcousticTube, ViscousModeDecaysAsTheLinearTheoryGives) {
  const double k = 3.14159265358979, c = 10;
  for (const char* nu : {"0.1", "1"}) {
    SCOPED_TRACE(std::string("viscosity ") + nu);
    FlowRun f = AcousticTube("Crank_Nicolson", 40, 100, true);
    const std::string old = "Viscosity \"1e-4\"";
    f.grid.properties.replace(f.grid.properties.find(old), old.size(), std::string("Viscosity \"") + nu + "\"");
    std::string failed;
    const Wave w = RunTube(f, failed);
    ASSERT_EQ(failed, "");
    const double v = std::stod(nu), decay = v * k * k / 2;
    EXPECT_NEAR(w.period, 2 * k / std::sqrt(c * c * k * k - decay * decay), 2e-3 * 0.2);
    EXPECT_NEAR(w.last, std::exp(-decay * w.lastTime), 2e-3);
    EXPECT_EQ(w.unconverged, 0);
  }
}

// A pressure of -1000 (over density, ten times c^2) held at one end of the tube at rest: beyond
// what the linear density can follow. The run stops naming the pressure, not the material data.
TEST(AcousticTube, PressureBeyondTheCompressibilityIsNamed) {
  FlowRun f = AcousticTube("Backward_Euler", 40, 100, false);
  f.grid.initial = "", f.steps = 20;
  f.condition = [g = f.grid, wall = f.condition](int i, int j, int k) {
    return wall(i, j, k) + (i == 0 ? Line(g.Id(i, j), "Pres -1000") : "");
  };
  Folder dir;
  std::string res;
  ASSERT_EQ(f.Run(dir, res).status, 1);
  const std::string err = olvu_test::WithoutPlace(dir.read("flow.dat.err"));
  EXPECT_NE(err.find("Wrong pressure field found at step "), std::string::npos) << err;
  EXPECT_NE(err.find("(Density (1 + 1/c^2 dp) < 0.0)"), std::string::npos) << err;
  EXPECT_EQ(err.find("specific heat"), std::string::npos) << err;
}

}  // namespace
}  // namespace olvu_test
