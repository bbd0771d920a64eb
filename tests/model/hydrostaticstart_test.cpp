// The total pressure of one fluid ("Total_Pressure"): the pressure of its flow, which is the
// same as without the keyword, with the weight of the fluid on top, rho g.(x - x0), 0 where the
// first pressure is held or, with none held, at the pressure origin (the domain's highest corner).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/model/channelrun.h"

namespace olvu_test {
namespace {

TEST(TotalPressure, IsTheFlowsPressureWithTheWeightOfTheFluid) {
  // The unit square of 4 x 4 cells under g = 9.81 along -y, ten steps of 0.1 s with and without
  // the keyword: a closed tank at rest (lid speed 0; a held pressure is its initial one too), and
  // the Re 100 lid cavity. The velocity is the same to the last digit written; the pressure
  // written with the keyword is the one without plus rho g.(x - x0) to 1e-5 of its size (each of
  // the two written to six digits, half a unit of the sixth at most 5e-6 of the largest value):
  // at rest rho 9.81 (y0 - y) with the held value at the held node, y0 its
  // height (0 at the bottom corner) or the origin's, 1, with none held.
  struct Case {
    const char* name;
    double rho, lid;
    const char* held;  // the pressure held at node 1, (0, 0), or none
  } const cases[] = {{"tank", 1, 0, nullptr},     {"heavy tank", 1000, 0, nullptr}, {"tank held at 500", 1000, 0, "500"},
                     {"cavity", 1, 1, nullptr},   {"cavity held at 0", 1, 1, "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<int, std::vector<double>> velocity[2], pressure[2];
    for (int total = 0; total < 2; ++total) {
      FlowRun f = LidCavity(4, total ? "Solve_NavierStokes Total_Pressure" : "Solve_NavierStokes", 10, "0.1");
      f.gravity = "0 -9.81 0";
      f.iterations = 20;
      f.grid.properties = "Function Density \"" + std::to_string(c.rho) + "\" [Kg/m3];\nFunction Viscosity \"" +
                          std::to_string(0.01 * c.rho) + "\" [Kg/m.s];\n";
      if (c.held && c.lid == 0)
        f.grid.initial = "Function Pressure \"" + std::to_string(std::stod(c.held) / c.rho) + "\" [m2/s2];\n";
      const GridLayout g = f.grid;
      const double lid = c.lid;
      const char* held = c.held;
      f.condition = [g, lid, held](int i, int j, int) {
        std::string s;
        if (i == 0 || i == g.nx || j == 0) s = Line(g.Id(i, j), Velocity(0));
        else if (j == g.ny) s = Line(g.Id(i, j), Velocity(lid));
        if (held && i == 0 && j == 0) s += Line(g.Id(i, j), std::string("Pres ") + held);
        return s;
      };
      Folder dir;
      std::string res;
      ASSERT_EQ(f.Run(dir, res).status, 0) << dir.read("flow.dat.err");
      velocity[total] = LastBlock(res, "VELOCITY");
      pressure[total] = LastBlock(res, "PRESSURE");
    }
    ASSERT_EQ(velocity[0].size(), 25u);
    double size = 0;
    for (const auto& [n, p] : pressure[1]) size = std::fmax(size, std::fabs(p[0]));
    const double y0 = c.held ? 0 : 1;
    for (const auto& [n, u] : velocity[0]) {
      const double y = 0.25 * ((n - 1) / 5);
      EXPECT_EQ(velocity[1].at(n), u) << n;
      EXPECT_NEAR(pressure[1].at(n)[0], pressure[0].at(n)[0] + c.rho * 9.81 * (y0 - y), 1e-5 * size) << n;
      if (c.lid == 0) {
        EXPECT_LE(std::fabs(u[0]) + std::fabs(u[1]), 1e-12) << n;
        EXPECT_NEAR(pressure[1].at(n)[0], (c.held ? std::stod(c.held) : 0) + c.rho * 9.81 * (y0 - y), 1e-5 * size) << n;
      }
    }
  }
}

}  // namespace
}  // namespace olvu_test
