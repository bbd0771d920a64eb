// Heat conduction and convection in a fluid through whole runs of the program, against analytic
// solutions: the TEMPERATURE block of the .res file (six significant digits) at the last output.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/driver/run_olvu.h"
#include "tests/model/gridcase.h"
#include "tests/model/resblocks.h"

namespace {

using olvu_test::Folder;
using olvu_test::GridKind;
using olvu_test::GridLayout;
using olvu_test::RestartTemperatures;

const double kPi = 3.141592653589793;

// Component `c` of the last block `name` of a .res text by problem node (of the one `back` blocks
// before it when `back` > 0).
std::map<int, double> LastValues(const std::string& res, const std::string& name, int c = 0, int back = 0) {
  std::map<int, double> t;
  auto at = res.rfind("Result \"" + name + "\"");
  for (int k = 0; k < back && at != std::string::npos && at > 0; ++k) at = res.rfind("Result \"" + name + "\"", at - 1);
  if (at == std::string::npos) return t;
  const auto values = res.find("Values\n", at) + 7;
  std::istringstream in(res.substr(values, res.find("End Values", values) - values));
  for (std::string line; std::getline(in, line);) {
    std::istringstream row(line);
    int id;
    double v = NAN;
    row >> id;
    for (int k = 0; k <= c; ++k) row >> v;
    if (row) t[id] = v;
  }
  return t;
}

// Temperature by problem node in the last TEMPERATURE block of a .res text.
std::map<int, double> LastTemperatures(const std::string& res) { return LastValues(res, "TEMPERATURE"); }

// Runs `text` and gives its last temperatures (empty when the run failed).
std::map<int, double> RunProblem(const std::string& text) {
  Folder f;
  f.write("t.dat", text);
  const auto r = f.olvu({"-name", "t.dat"});
  EXPECT_EQ(r.status, 0) << r.err << olvu_test::WithoutPlace(f.read("t.dat.err"));
  return LastTemperatures(f.read("t.dat.res"));
}

std::string General(int steps, const std::string& dt, int iterations) {
  return "GeneralData Number_of_Steps " + std::to_string(steps) + " Time_Increment \"" + dt + "\" [s] OutPut_Step " +
         std::to_string(steps) + " Max_Iterations " + std::to_string(iterations) + ";";
}

// Coordinates of lattice point `id` of a plane grid.
void XY(const GridLayout& g, int id, double& x, double& y) {
  const int i = (id - 1) % g.Px(), j = (id - 1) / g.Px();
  x = g.lx * i / (g.Px() - 1), y = g.ly * j / (g.Py() - 1);
}

// 10 x 2 cells of [0, 1] x [0, 0.2], T = 100 at x = 0 and 0 at x = 1, one step of 1e10 s, with
// the words `flags` on the fluid card, `iterations` per step and the temperature tolerance `tol`.
std::map<int, double> HotStrip(GridLayout& g, const std::string& flags, int iterations, const std::string& tol) {
  g.nx = 10, g.ny = 2, g.ly = 0.2;
  g.flags = flags;
  const std::string bc = g.FixedTemperatures([](double x, double) { return x == 0 ? 100.0 : (x == 1 ? 0.0 : NAN); });
  return RunProblem(g.Problem(General(1, "1e10", iterations), bc, "ToleranceData TemConvergenceNorm " + tol + ";"));
}

TEST(TemperatureRuns, SteadyConductionIsLinear) {
  // T = 100 (1 - x) to every printed digit.
  GridLayout g;
  const auto t = HotStrip(g, "Solve_Temperature", 3, "1e-9");
  ASSERT_EQ(t.size(), 33u);
  for (const auto& [id, v] : t) {
    double x, y;
    XY(g, id, x, y);
    EXPECT_NEAR(v, 100 * (1 - x), 1e-8) << id;
  }
}

TEST(TemperatureRuns, PlateWithASinhSolution) {
  // T = sinh(pi y) sin(pi x) / sinh(pi) on the unit square, 32 x 32 cells of triangles, the exact
  // values held on the boundary: within 0.5% of the peak 1.
  GridLayout g;
  g.nx = g.ny = 32;
  auto exact = [](double x, double y) { return std::sinh(kPi * y) * std::sin(kPi * x) / std::sinh(kPi); };
  const std::string bc = g.FixedTemperatures([&](double x, double y) {
    return (x == 0 || y == 0 || x == 1 || y == 1) ? exact(x, y) : NAN;
  });
  const auto t = RunProblem(g.Problem(General(1, "1e10", 3), bc, "ToleranceData TemConvergenceNorm 1e-9;"));
  ASSERT_EQ(t.size(), 33u * 33u);
  double err = 0;
  for (const auto& [id, v] : t) {
    double x, y;
    XY(g, id, x, y);
    err = std::fmax(err, std::fabs(v - exact(x, y)));
  }
  EXPECT_LT(err, 0.005);
}

// A slab of 40 cells, T = sin(pi x) at t = 0 and 0 at both faces, diffusivity 1, run with
// Crank-Nicolson to t = 0.1 in `steps` steps: the temperature at x = 0.5.
double SlabCentre(int steps) {
  GridLayout g;
  g.nx = 40, g.ny = 1, g.ly = 0.025;
  g.scheme = "Crank_Nicolson";
  g.initial = "Function Temperature \"sin(3.141592653589793*X)\" [Gt];\n";
  const std::string bc = g.FixedTemperatures([](double x, double) { return x == 0 || x == 1 ? 0.0 : NAN; });
  std::ostringstream dt;
  dt.precision(17);
  dt << 0.1 / steps;
  const auto t = RunProblem(g.Problem(General(steps, dt.str(), 2), bc, "ToleranceData TemConvergenceNorm 1e-9;"));
  const auto at = t.find(g.Id(20, 0));
  return at == t.end() ? NAN : at->second;
}

TEST(TemperatureRuns, TransientSlabAgainstItsFourierSeries) {
  // The series of sin(pi x) has its one term: T = e^(-pi^2 t) sin(pi x).
  const double exact = std::exp(-kPi * kPi * 0.1);
  const double coarse = SlabCentre(5), fine = SlabCentre(10), reference = SlabCentre(160);
  EXPECT_NEAR(coarse, exact, 0.01 * exact);
  EXPECT_NEAR(fine, exact, 0.01 * exact);
  // Second order in time: halving the step quarters the error (against the same mesh's
  // solution at a 16 times smaller step).
  const double ratio = (coarse - reference) / (fine - reference);
  EXPECT_GT(ratio, 3.6);
  EXPECT_LT(ratio, 4.4);
}

// The strip [0, 1] x [0, 0.1] of 20 quadrilaterals across, in the flow u = 1 given as initial
// data, T = 0 at x = 0 and 1 at x = 1, at cell Peclet number pe = u h / (2 nu): the largest
// nodal error against (e^(x/nu) - 1) / (e^(1/nu) - 1), and the range of T.
struct LayerRun {
  double err = 0, lo = 1e100, hi = -1e100;
  explicit LayerRun(double pe) {
    GridLayout g;
    g.kind = GridKind::Quad4;
    g.nx = 20, g.ny = 2, g.ly = 0.1;
    const double nu = 1.0 / 20 / (2 * pe);
    g.initial = "Function VelocityX \"1\" [m/s];\n";
    g.properties = "Function Density \"1\" [Kg/m3];\nFunction SpecificHeat \"1\" [J/Kg.Gt];\n"
                   "Function Conductivity \"" + std::to_string(nu) + "\" [W/m.Gt];\n";
    const std::string bc = g.FixedTemperatures([](double x, double) { return x == 0 ? 0.0 : (x == 1 ? 1.0 : NAN); });
    const auto t = RunProblem(g.Problem(General(1, "1e10", 60), bc, "ToleranceData TemConvergenceNorm 1e-10;"));
    EXPECT_EQ(t.size(), 63u);
    for (const auto& [id, v] : t) {
      double x, y;
      XY(g, id, x, y);
      err = std::fmax(err, std::fabs(v - std::expm1(x / nu) / std::expm1(1 / nu)));
      lo = std::fmin(lo, v), hi = std::fmax(hi, v);
    }
  }
};

TEST(TemperatureRuns, ConvectionDiffusionOutflowLayer) {
  EXPECT_LT(LayerRun(0.25).err, 0.01);
  const LayerRun steep(5.0);
  EXPECT_LT(steep.hi, 1.05);
  EXPECT_GT(steep.lo, -0.05);
}

TEST(TemperatureRuns, HeatedChannelIsFullyDevelopedByEveryOrder) {
  // The plane channel [0, 10] x [0, 1] of 100 x 8 cells in the flow u = 6 y (1 - y), of mean 1,
  // enters at T = 0 and takes q = 1 through both walls; Pe = 2 u H / k = 40. Downstream of its
  // entrance the profile is fully developed: Nu = 2 H q / (k (T_wall - T_bulk)) = 140/17, at
  // x = 8 within 0.5% (the bulk a Simpson sum over the 8 cells). Each stabilisation order
  // converges, the automatic one too, whose choice made of each iterate once swung back and
  // forth where T is near 0.
  for (const char* order : {"TM_AdvecStab_2nd_Order", "TM_AdvecStab_4th_Order", "TM_AdvecStab_Auto"}) {
    SCOPED_TRACE(order);
    GridLayout g;
    g.nx = 100, g.ny = 8, g.lx = 10;
    g.flags = std::string("Solve_Temperature ") + order;
    g.initial = "Function VelocityX \"6*Y*(1-Y)\" [m/s];\n";
    g.properties = "Function Density \"1\" [Kg/m3];\nFunction SpecificHeat \"1\" [J/Kg.Gt];\n"
                   "Function Conductivity \"0.05\" [W/m.Gt];\n";
    std::ostringstream walls;
    for (int j : {0, g.ny}) {
      walls << "Set " << 2 + (j > 0) << " Type Body ElmType Linear NNode 2 Name Wall" << j << " None_Wall;\n"
            << "PhysicalPropertiesFunctions;\nFunction HeatFlux \"1\" [W/m2];\nEndPhysicalPropertiesFunctions;\nElements\n";
      for (int i = 0; i < g.nx; ++i) walls << i + 1 << " " << g.Id(i, j) << " " << g.Id(i + 1, j) << "\n";
      walls << "End Elements\n";
    }
    const std::string bc = g.FixedTemperatures([](double x, double) { return x == 0 ? 0.0 : NAN; });
    const std::string data = olvu_test::Replace(g.Problem(General(1, "1e10", 60), bc, "ToleranceData TemConvergenceNorm 1e-10;"),
                                                "End Elements\nEndElmSets;", "End Elements\n" + walls.str() + "EndElmSets;");
    Folder f;
    f.write("t.dat", data);
    const auto r = f.olvu({"-name", "t.dat"});
    ASSERT_EQ(r.status, 0) << olvu_test::WithoutPlace(f.read("t.dat.err"));
    EXPECT_NE(r.out.find("Converged after"), std::string::npos) << r.out.substr(r.out.size() - 300);
    const auto t = LastTemperatures(f.read("t.dat.res"));
    double tu = 0, u = 0;
    for (int j = 0; j <= g.ny; ++j) {
      const double y = double(j) / g.ny, w = (j == 0 || j == g.ny ? 1 : 2 + 2 * (j % 2)) * 6 * y * (1 - y);
      tu += w * t.at(g.Id(80, j)), u += w;
    }
    EXPECT_NEAR(2 / (0.05 * (t.at(g.Id(80, 0)) - tu / u)), 140.0 / 17, 0.005 * 140 / 17);
  }
}

// The strip [0, 1] x [0, 0.2] of 4 x 2 cells of conductivity 2, fluid with the definition words
// `fluid` or else solid, held at T = 0 at x = 0 (a fluid also still at its walls), and a body set
// on x = 1 with the property lines `flux`. Node n lies at x = 0.25 ((n - 1) mod 5).
std::string HeatedStrip(const char* fluid, const std::string& flux) {
  std::ostringstream s;
  s << "OLVU_2D;\nProblemDefinition;\n" << General(1, "1e10", 2) << "\nPhysicalData Gravity 0 -9.81 0 [m/s2];\nNodes;\n";
  for (int n = 0; n < 15; ++n) s << n + 1 << " " << 0.25 * (n % 5) << " " << 0.1 * (n / 5) << " 0\n";
  s << (fluid ? std::string("FluidDefinition ") + fluid : "SolidDefinition Solve_Temperature")
    << " Integration_Scheme Backward_Euler;\nInitialDataFunctions;\nEndInitialDataFunctions;\nElmSets;\nSet 1 Type "
    << (fluid ? "Fluid" : "Solid") << " ElmType Triangle NNode 3 Name Bar;\nPhysicalPropertiesFunctions;\n"
    << (fluid ? "Function Density \"1\" [Kg/m3];\nFunction Conductivity \"2\" [W/m.Gt];\nFunction Viscosity \"1\" [Kg/m.s];\n"
              : "Function SolidDensity \"1\" [Kg/m3];\nFunction ConductivityXX \"2\" [W/m.Gt];\n"
                "Function ConductivityXY \"0\" [W/m.Gt];\nFunction ConductivityYY \"2\" [W/m.Gt];\n")
    << "Function SpecificHeat \"1\" [J/Kg.Gt];\nEndPhysicalPropertiesFunctions;\nElements\n";
  for (int c = 0; c < 8; ++c) {
    const int a = c + 1 + c / 4;  // lower left corner of cell c
    s << 2 * c + 1 << " " << a << " " << a + 1 << " " << a + 6 << "\n" << 2 * c + 2 << " " << a << " " << a + 6 << " " << a + 5 << "\n";
  }
  s << "End Elements\nSet 2 Type " << (fluid ? "Body" : "WBody Mass 1 [Kg]") << " ElmType Linear NNode 2 Name Heated None_Wall;\n"
    << "PhysicalPropertiesFunctions;\n" << flux << "EndPhysicalPropertiesFunctions;\nElements\n1 5 10\n2 10 15\nEnd Elements\n"
    << "EndElmSets;\nBoundary;\nBoundaryUnits Length [m] Time [s] Mass [Kg];\nNode 1 Temp 0;\nNode 6 Temp 0;\nNode 11 Temp 0;\n";
  for (int n = 1; n <= 15 && fluid; ++n)
    if (n < 7 || n > 9) s << "Node " << n << " Velc 0 0 0;\n";
  s << (fluid ? "Node 15 Pres 0;\n" : "") << "EndBoundary;\nTotalDefinition;\nToleranceData TemConvergenceNorm 1e-12;\n"
    << "ElmSets;\nEndElmSets;\nEndProblem;\n";
  return s.str();
}

TEST(TemperatureRuns, BodySetHeatFluxIsConducted) {
  // A body set's heat flux q = 5 W/m2 enters through x = 1 of a strip of conductivity 2 held at
  // T = 0 at x = 0: at steady state T = q x / k, 2.5 at x = 1, within 1e-9 (the restart file's
  // digits), in the fluid with or without the flow solved (no-slip walls: still fluid) and in a
  // solid. The flux h (T_e - T) of a film h = 2 from T_e = 5 (flux h T_e, reaction h) gives the
  // same: T = h T_e x / (k + h). A flux of 1e-15 is none.
  const std::string q = "Function HeatFlux \"5\" [W/m2];\n";
  const std::string film = "Function HeatFlux \"10\" [W/m2];\nFunction HeatFluxReaction \"2\" [W/m2.Gt];\n";
  struct Case {
    const char* fluid;  // the fluid's definition words, or none for the solid strip
    std::string flux;   // property lines of the body set
    double slope;       // dT/dx
  } const cases[] = {{"Solve_Temperature", q, 2.5},
                     {"Solve_NavierStokes Solve_Temperature", q, 2.5},
                     {nullptr, q, 2.5},
                     {"Solve_Temperature", film, 2.5},
                     {nullptr, film, 2.5},
                     {"Solve_Temperature", "Function HeatFlux \"1e-15\" [W/m2];\n", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fluid ? c.fluid : "solid") + ", " + c.flux);
    Folder f;
    f.write("t.dat", HeatedStrip(c.fluid, c.flux));
    const auto r = f.olvu({"-name", "t.dat"});
    ASSERT_EQ(r.status, 0) << r.err << olvu_test::WithoutPlace(f.read("t.dat.err"));
    const std::vector<double> t = RestartTemperatures(f.read("t.dat.rst"), c.fluid ? "Fluid" : "Solid");
    ASSERT_EQ(t.size(), 15u);
    for (int n = 0; n < 15; ++n) EXPECT_NEAR(t[std::size_t(n)], c.slope * 0.25 * (n % 5), 1e-9) << n + 1;
  }
}

TEST(TemperatureRuns, NaturalConvectionMeetsDeVahlDavisAtLongAndShortSteps) {
  // De Vahl Davis's square cavity: the side walls held at T = +-0.5, top and bottom insulated,
  // Pr 0.71, 20 x 20 quadrilaterals; lengths in L, speeds in alpha / L, times in L^2 / alpha. Its
  // published steady flow: Nu (the cavity's mean of u T - dT/dx) 2.243, u_max 16.178 on the
  // vertical centreline and v_max 19.617 on the horizontal one at Ra 1e4; 4.519, 34.73 and 68.59
  // at Ra 1e5. The mesh's own error is 1.0% and 3.8% in Nu (0.19% and 0.8% on 40 x 40), 1.6% in
  // u_max at Ra 1e5, under 0.2% else: the bands. The buoyancy is a floatability Ra Pr T / g of the
  // unit cavity (alpha 1, nu 0.71), or the density of 1 m of air (alpha 2.2e-5 m2/s) that follows
  // its temperature. Every step converges, and a Backward Euler run is steady, whatever its step;
  // the long steps of Crank-Nicolson end either side of the steady flow, which stands at their
  // middle, the mean of two steps' ends. At long steps a fluid at rest once stood for 2 theta dt g
  // and was steady at rest (Nu 1.000), or the steps stopped at their limit, as those of 0.05 did,
  // where velocity and temperature swung about each other from iteration to iteration.
  struct Case {
    const char* name;
    double ra;
    const char* scheme;
    double dt;  // thermal times
    int steps, iterations;
    bool air;  // the 1 m cavity of air, its buoyancy a density that follows the temperature
    double nu, u, v;  // published
    double bandNu, bandU;
  } const cases[] = {
      {"Ra 1e4, steps of 1e6", 1e4, "Backward_Euler", 1e6, 5, 100, false, 2.243, 16.178, 19.617, 0.02, 0.005},
      {"Ra 1e4, steps of 0.05", 1e4, "Backward_Euler", 0.05, 20, 100, false, 2.243, 16.178, 19.617, 0.02, 0.005},
      {"Ra 1e5, steps of 1e6", 1e5, "Backward_Euler", 1e6, 5, 200, false, 4.519, 34.73, 68.59, 0.05, 0.03},
      {"air, Ra 1e4, steps of 1e6 s", 1e4, "Backward_Euler", 22, 5, 100, true, 2.243, 16.178, 19.617, 0.02, 0.005},
      {"Ra 1e4, Crank-Nicolson steps of 100", 1e4, "Crank_Nicolson", 100, 2, 100, false, 2.243, 16.178, 19.617, 0.02,
       0.005},
  };
  const double pr = 0.71, g = 9.81;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool middle = std::string(c.scheme) == "Crank_Nicolson";
    GridLayout grid;
    grid.kind = GridKind::Quad4;
    grid.nx = grid.ny = 20;
    grid.flags = "Solve_NavierStokes Solve_Temperature SteadyNorm 1e-4";
    grid.scheme = c.scheme;
    const double alpha = c.air ? 2.2e-5 : 1, rho = c.air ? 1.2 : 1, cp = c.air ? 1005 : 1;
    const double beta = c.ra * pr * alpha * alpha / g;  // of the unit length
    std::ostringstream p;
    p.precision(17);
    p << "Function Density \"" << rho;
    if (c.air) p << "*(1-" << beta << "*Tm)";
    p << "\" [Kg/m3];\nFunction Viscosity \"" << rho * pr * alpha << "\" [Kg/m.s];\nFunction SpecificHeat \"" << cp
      << "\" [J/Kg.Gt];\nFunction Conductivity \"" << rho * cp * alpha << "\" [W/m.Gt];\n";
    if (!c.air) p << "Function Floatability \"" << beta << "*Tm\";\n";
    grid.properties = p.str();
    std::string bc = grid.FixedTemperatures([](double x, double) { return x == 0 ? 0.5 : (x == 1 ? -0.5 : NAN); });
    for (int j = 0; j <= grid.ny; ++j)
      for (int i = 0; i <= grid.nx; ++i)
        if (i == 0 || j == 0 || i == grid.nx || j == grid.ny) bc += "Node " + std::to_string(grid.Id(i, j)) + " Velc 0 0 0;\n";
    bc += "Node 1 Pres 0;\n";
    std::ostringstream general;
    general << "GeneralData Number_of_Steps " << c.steps << " Time_Increment \"" << c.dt / alpha << "\" [s] OutPut_Step "
            << (middle ? 1 : c.steps) << " Max_Iterations " << c.iterations << ";";
    std::string data = olvu_test::Replace(
        grid.Problem(general.str(), bc, "ToleranceData VelConvergenceNorm 1e-4 PreConvergenceNorm 1e-4 TemConvergenceNorm 1e-4;"),
        "WriteResultsData Temperature;", "WriteResultsData Velocity Temperature;");
    data = olvu_test::Replace(data, "EndInitialDataFunctions;\n",
                              "EndInitialDataFunctions;\nNonSymmetric Momentum Max_Iter 300 Tolerance 1e-8 Solver GMRes Kdim 30 "
                              "Preconditioner ILU;\nSymmetric Pressure Max_Iter 500 Tolerance 1e-8 Solver ConjugateGradient "
                              "Preconditioner IC;\n");
    Folder f;
    f.write("t.dat", data);
    const auto r = f.olvu({"-name", "t.dat"});
    ASSERT_EQ(r.status, 0) << olvu_test::WithoutPlace(f.read("t.dat.err"));
    EXPECT_EQ(r.out.find("More than"), std::string::npos) << f.read("t.dat.war");
    if (!middle) {
      EXPECT_NE(r.out.find("Steady State Found"), std::string::npos);
    }
    // The fields of the last step's end, or of the middle of the last step.
    const std::string res = f.read("t.dat.res");
    auto t = LastTemperatures(res), u = LastValues(res, "VELOCITY", 0), v = LastValues(res, "VELOCITY", 1);
    ASSERT_EQ(t.size(), 441u);
    ASSERT_EQ(u.size(), 441u);
    if (middle) {
      const auto t0 = LastValues(res, "TEMPERATURE", 0, 1), u0 = LastValues(res, "VELOCITY", 0, 1),
                 v0 = LastValues(res, "VELOCITY", 1, 1);
      ASSERT_EQ(t0.size(), 441u);
      ASSERT_EQ(u0.size(), 441u);
      for (auto& [id, x] : t) x = 0.5 * (x + t0.at(id));
      for (auto& [id, x] : u) x = 0.5 * (x + u0.at(id));
      for (auto& [id, x] : v) x = 0.5 * (x + v0.at(id));
    }
    // Nu = int (u T / alpha - dT/dx) dA over the unit square, 2 x 2 Gauss points a cell.
    const double h = 1.0 / grid.nx, gp[2] = {0.5 - 0.5 / std::sqrt(3.0), 0.5 + 0.5 / std::sqrt(3.0)};
    double nu = 0, umax = 0, vmax = 0;
    for (int j = 0; j < grid.ny; ++j)
      for (int i = 0; i < grid.nx; ++i) {
        const int id[4] = {grid.Id(i, j), grid.Id(i + 1, j), grid.Id(i + 1, j + 1), grid.Id(i, j + 1)};
        for (double a : gp)
          for (double b : gp) {
            const double w[4] = {(1 - a) * (1 - b), a * (1 - b), a * b, (1 - a) * b}, dx[4] = {b - 1, 1 - b, b, -b};
            double T = 0, U = 0, Tx = 0;
            for (int k = 0; k < 4; ++k) T += w[k] * t.at(id[k]), U += w[k] * u.at(id[k]), Tx += dx[k] * t.at(id[k]) / h;
            nu += (U * T / alpha - Tx) * h * h / 4;
          }
      }
    for (int k = 0; k <= grid.nx; ++k) {
      umax = std::fmax(umax, u.at(grid.Id(grid.nx / 2, k)) / alpha);
      vmax = std::fmax(vmax, v.at(grid.Id(k, grid.ny / 2)) / alpha);
    }
    EXPECT_NEAR(nu, c.nu, c.bandNu * c.nu);
    EXPECT_NEAR(umax, c.u, c.bandU * c.u);
    EXPECT_NEAR(vmax, c.v, 0.01 * c.v);
  }
}

TEST(TemperatureRuns, ControlIncrementLimitsAStepsChange) {
  // "Control_Increment High" (0.01) with the tolerance 1e-2 and one iteration per step: no node
  // moves by more than 0.01 x 1e-2 of the largest temperature, 100, in a step.
  GridLayout g;
  const auto t = HotStrip(g, "Solve_Temperature Control_Increment High", 1, "1e-2");
  ASSERT_EQ(t.size(), 33u);
  for (const auto& [id, v] : t) {
    double x, y;
    XY(g, id, x, y);
    if (x == 0 || x == 1) continue;
    EXPECT_LE(v, 0.01 + 1e-12) << id;
    if (std::fabs(x - 0.1) < 1e-9) {
      EXPECT_NEAR(v, 0.01, 1e-12) << id;  // its own change is far larger
    }
  }
}

}  // namespace
