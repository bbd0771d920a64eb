// Restarts that continue the unbroken run, over every kind of problem the tests build: each kind
// runs 2N steps at once, and N steps then "Restart" to 2N. Every result block after step N, every
// line of the force, movement and sink-and-trim tables and every entry of the last restart file
// agree to 1e-9 of the largest value of their block, column or entry, and every block of the
// restarted run's first output is the unbroken run's of step N, at its time. A new kind of
// problem joins the table when it is built. The restored entries that stand for nothing end the
// run.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/driver/run_olvu.h"
#include "tests/model/bodycases.h"
#include "tests/model/channelrun.h"
#include "tests/model/restartrun.h"
#include "tests/model/slab.h"

namespace olvu_test {
namespace {

// The composite wall of fluid on [0, 1] x [0, 1] beside a solid plate on [1, 2] x [0, 1], 8 x 2
// cells of two triangles, in contact through an interface of conductance 2: the fluid held at
// 1 on its left, the plate at 0 on its right. With `flow` a lid at u = 1 stirs the fluid.
std::string FluidBesideSolid(bool flow) {
  const int nx = 8, ny = 2;
  auto id = [&](int i, int j) { return 1 + i + (nx + 1) * j; };
  std::ostringstream s;
  s << "OLVU_2D;\nProblemDefinition;\nGeneralData Number_of_Steps 4 Time_Increment \"0.1\" [s] OutPut_Step 2 "
       "Max_Iterations 10;\nPhysicalData Gravity 0 -9.81 0 [m/s2] Pres_Origin 1 1 0 [m];\nNodes;\n";
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i) s << id(i, j) << " " << 0.25 * i << " " << 0.5 * j << " 0\n";
  auto cells = [&](int from, int to) {
    int e = 0;
    for (int j = 0; j < ny; ++j)
      for (int i = from; i < to; ++i) {
        s << ++e << " " << id(i, j) << " " << id(i + 1, j) << " " << id(i + 1, j + 1) << "\n";
        s << ++e << " " << id(i, j) << " " << id(i + 1, j + 1) << " " << id(i, j + 1) << "\n";
      }
  };
  s << "FluidDefinition " << (flow ? "Solve_NavierStokes " : "") << "Solve_Temperature Integration_Scheme "
    << "Backward_Euler;\nInitialDataFunctions;\nEndInitialDataFunctions;\nElmSets;\nSet 1 Type Fluid ElmType "
       "Triangle NNode 3 Name Water;\nPhysicalPropertiesFunctions;\nFunction Density \"1\" [Kg/m3];\nFunction "
       "Viscosity \"0.01\" [Kg/m.s];\nFunction SpecificHeat \"1\" [J/Kg.Gt];\nFunction Conductivity \"0.05\" "
       "[W/m.Gt];\nEndPhysicalPropertiesFunctions;\nElements\n";
  cells(0, 4);
  s << "End Elements\nEndElmSets;\nBoundary;\nBoundaryUnits Length [m] Time [s] Mass [Kg];\n";
  for (int j = 0; j <= ny; ++j) s << "Node " << id(0, j) << " Temp 1;\n";
  if (flow) {
    for (int i = 0; i <= 4; ++i)
      for (int j = 0; j <= ny; ++j)
        if (i == 0 || i == 4 || j == 0 || j == ny) s << "Node " << id(i, j) << " Velc " << (j == ny && i < 4) << " 0 0;\n";
    s << "Node " << id(2, 0) << " Pres 0;\n";
  }
  s << "EndBoundary;\nSolidDefinition Solve_Temperature Integration_Scheme Backward_Euler;\nInitialDataFunctions;\n"
       "EndInitialDataFunctions;\nElmSets;\nSet 2 Type Solid ElmType Triangle NNode 3 Name Plate;\n"
       "PhysicalPropertiesFunctions;\nFunction SolidDensity \"2\" [Kg/m3];\nFunction SpecificHeat \"1\" [J/Kg.Gt];\n"
       "Function ConductivityXX \"0.1\" [W/m.Gt];\nFunction ConductivityXY \"0\" [W/m.Gt];\nFunction ConductivityYY "
       "\"0.1\" [W/m.Gt];\nEndPhysicalPropertiesFunctions;\nElements\n";
  cells(4, nx);
  s << "End Elements\nEndElmSets;\nBoundary;\nBoundaryUnits Length [m] Time [s] Mass [Kg];\n";
  for (int j = 0; j <= ny; ++j) s << "Node " << id(nx, j) << " Temp 0;\n";
  s << "EndBoundary;\nTotalDefinition;\nToleranceData VelConvergenceNorm 1e-8 PreConvergenceNorm 1e-8 "
       "TemConvergenceNorm 1e-10;\nElmSets;\nSet 3 Type Interface ElmType Linear NNode 2 Name Contact Rest_Tem \"2\" "
       "[W/m2.Gt];\nElements\n";
  for (int j = 0; j < ny; ++j) s << j + 1 << " " << id(4, j) << " " << id(4, j + 1) << "\n";
  s << "End Elements\nEndElmSets;\nEndProblem;\n";
  return s.str();
}

// The lid cavity of 4 x 4 triangle pairs, heated by its lid at 1 over its bottom at 0.
std::string HeatedCavity() {
  FlowRun f = LidCavity(4, "Solve_NavierStokes Solve_Temperature", 4, "0.1");
  f.grid.properties += "Function SpecificHeat \"1\" [J/Kg.Gt];\nFunction Conductivity \"0.02\" [W/m.Gt];\n";
  const auto velocity = f.condition;
  const GridLayout g = f.grid;
  f.condition = [velocity, g](int i, int j, int k) {
    std::string c = velocity(i, j, k);
    if (j == g.ny || j == 0) c += Line(g.Id(i, j), j == 0 ? "Temp 0" : "Temp 1");
    return c;
  };
  return f.Text();
}

// The Phi channel: "Scalar" with its volume kept (or not) beside a second Phi problem "Dye".
std::string PhiChannel(bool conserve) {
  const std::string t = DataFile("restart_phi.dat");
  return conserve ? t : Replace(t, "Volume_Conservation 1", "Volume_Conservation 0");
}

// The Phi channel carrying a species made by its set as well, with a source growing upwards.
std::string SpeciesChannel() {
  std::string t = Replace(PhiChannel(true), "Solve_PhiProblems", "Solve_PhiProblems Solve_Concentration");
  t = Replace(t, "VariableInitialData 1", "SpeciesInitialData 1 \"0\";\nVariableInitialData 1");
  return Replace(t, "Name Channel;\n",
                 "Name Channel;\nSpeciesProperties;\nF1 \"1\" F2 \"0.01\" [m2/s] F3 \"0\" [1/s] F4 \"Y\" [1/s] F5 \"0\" "
                 "[s];\nEndSpeciesProperties;\n");
}

// The channel between two y+ 30 wall-law walls with the turbulence model `model`.
std::string TurbulentChannel(const std::string& model) {
  return Replace(DataFile("restart_kepsilon.dat"), "Solve_K_Epsilon", model);
}

// Heat conducted across that channel, held at 1 at a bottom node and 0 at a top one, with no flow
// solved: the y+ walls give no first-node distance.
std::string HeatBetweenWallLaws() {
  std::string t = std::regex_replace(DataFile("restart_kepsilon.dat"), std::regex("FluidDefinition [^;]*;"),
                                     "FluidDefinition Solve_Temperature Integration_Scheme Backward_Euler;");
  t = Replace(t, "Function AccelerationX \"0.00516\" [m/s2];",
              "Function SpecificHeat \"1\" [J/Kg.Gt];\nFunction Conductivity \"0.01\" [W/m.Gt];");
  return Replace(Replace(t, "Node 1 Pres 0;", "Node 1 Temp 1;"), "Node 40 Pres 0;", "Node 40 Temp 0;");
}

// The square body of the body runs: in a light fluid on a spring, turning freely, or prescribed.
std::string Square(const std::string& card, const std::string& rho, const std::string& mu, const std::string& dt,
                   int iterations) {
  SquareInBox s;
  s.rho = rho, s.mu = mu, s.dt = dt, s.iterations = iterations, s.card = card, s.gravity = "-0.5";
  return s.Text();
}

// The floating box with an automatic mass, free to heave and pitch from an initial offset.
std::string Floating() {
  FloatingBox f;
  f.dt = "0.05", f.iterations = 2, f.held = true, f.steps = 6;
  f.body = " Displacement_OZ 1 DOZ \"0.05\" [m] Rotation_OY 1 ROY \"0.02\" [rad]";
  return f.Text();
}

// The water slab with a cosine wave on its free surface, plane or in three dimensions.
std::string WaterSlab(bool plane) {
  Slab s(plane ? 4 : 2, plane ? 2 : 1, 4, 0.05, plane);
  s.amplitude = 0.01;
  return s.Text();
}

// Two fluids: a column of water half the width of a box of air collapses between slip walls; the
// restart goes on from the pseudoconcentration, the volume it keeps and the pressure of the file.
std::string CollapsingColumn() {
  FlowRun f;
  f.grid.nx = 8, f.grid.ny = 4, f.grid.lx = 2;
  f.grid.flags = "Solve_NavierStokes Solve_Pseudoconcentration";
  f.grid.initial = "Function Pseudoconcentration \"1-X\";\n";
  f.grid.properties = "Function Density \"if (Ps > 0) then 1000.0 else 1.0 endif\" [Kg/m3];\n"
                      "Function Viscosity \"if (Ps > 0) then 0.001 else 1.5e-05 endif\" [Kg/m.s];\n";
  f.gravity = "0 -9.81 0";
  f.dt = "0.01";
  f.iterations = 1;
  const GridLayout g = f.grid;
  f.condition = [g](int i, int j, int) {
    const bool x = i == 0 || i == g.nx, y = j == 0 || j == g.ny;
    if (!x && !y) return std::string();
    return Line(g.Id(i, j), std::string("Velc 0 0 0 Fix ") + (x ? "1 " : "0 ") + (y ? "1 " : "0 ") + "1");
  };
  return f.Text();
}

// The channel of 8 x 4 cells under gravity reporting its total pressure, held at the outlet's
// middle node (`held`) or nowhere, its outlet then free.
std::string TotalPressureChannel(bool held) {
  FlowRun f = Channel(1, "0", "Total_Pressure", 8, 4);
  f.gravity = "0 -9.81 0";
  f.dt = "0.2", f.iterations = 20;
  const GridLayout g = f.grid;
  const auto condition = f.condition;
  f.condition = [g, condition, held](int i, int j, int k) {
    if (i < g.nx || j == 0 || j == g.ny) return condition(i, j, k);
    return held && 2 * j == g.ny ? Line(g.Id(i, j), "Pres 0") : std::string();
  };
  return f.Text();
}

// The acoustic tube of 16 x 2 cells, a fifth of a period a run, its density following its
// pressure from step to step.
std::string Compressible(const char* scheme, bool held) {
  FlowRun f = AcousticTube(scheme, 16, 20, held);
  f.tol = "1e-9";
  return f.Text();
}

struct Kind {
  const char* name;
  std::function<std::string()> data;  // its steps and output step are set by the comparison
  int n;                              // the restart follows step n of 2n
  bool threeD = false;
};

// The cavity at steps of 10 s, far longer than the flow takes to cross it, whose lid speeds up by
// 0.1 m/s a step: its iterations go on in pseudo-steps, which each step takes from the state it
// starts from, as the restart does.
std::string GrowingLidAtLongSteps() {
  FlowRun f = LidCavity(4, "Solve_NavierStokes", 4, "10");
  f.grid.initial = "Function VelocityX \"0.01*t*Y\" [m/s];\n";
  const GridLayout g = f.grid;
  f.condition = [g](int i, int j, int) {
    if (i == 0 || i == g.nx || j == 0) return Line(g.Id(i, j), Velocity(0));
    if (j == g.ny) return Line(g.Id(i, j), "TVel 1 1 0 1 1 0");
    return std::string();
  };
  f.iterations = 30;
  return f.Text();
}

const Kind kKinds[] = {
    {"LaminarFlow", [] { return LidCavity(4, "Solve_NavierStokes", 4, "0.1").Text(); }, 2},
    {"LongStepsOfAGrowingLid", GrowingLidAtLongSteps, 2},
    {"LaminarFlowCrankNicolson",
     [] {
       FlowRun f = LidCavity(4, "Solve_NavierStokes", 4, "0.1");
       f.grid.scheme = "Crank_Nicolson";
       return f.Text();
     },
     2},
    // The increment a function of the previous one ("it") and of the time run ("dt").
    {"TimeIncrementOfThePreviousOne",
     [] { return LidCavity(4, "Solve_NavierStokes", 4, "0.05+0.5*it+0.1*dt").Text(); }, 2},
    {"HeatInAFlowingFluid", HeatedCavity, 2},
    {"HeatInFluidAndSolid", [] { return FluidBesideSolid(false); }, 2},
    {"FluidWithASolid", [] { return FluidBesideSolid(true); }, 2},
    {"PhiWithVolumeConservation", [] { return PhiChannel(true); }, 3},
    {"PhiWithoutVolumeConservation", [] { return PhiChannel(false); }, 3},
    {"Species", SpeciesChannel, 3},
    {"KEpsilon", [] { return TurbulentChannel("Solve_K_Epsilon"); }, 3},
    {"KOmega", [] { return TurbulentChannel("Solve_K_Omega"); }, 3},
    {"KOmegaSST", [] { return TurbulentChannel("Solve_K_Omega_SST"); }, 3},
    {"SpalartAllmaras", [] { return TurbulentChannel("Solve_Spalart_Allmaras"); }, 3},
    {"KKTau", [] { return TurbulentChannel("Solve_K_KT"); }, 3},
    {"HeatBetweenWallLaws", HeatBetweenWallLaws, 3},
    // Walls of a fixed first-node distance, smooth and rough: each wall law's solve starts from
    // the friction velocity its last one found.
    {"KOmegaSSTWithDeltaAndRoughWalls", [] { return DataFile("restart_sstch.dat"); }, 20},
    {"SpringBodyByBodies",
     [] {
       return Square("Displacement_OY 1 DOY \"0.05\" [m] Springs 10 0 0.5 0.5 0.5 0.5 KD_Units [N/m] KR_Units [N/rad]",
                     "25", "0.005", "0.05", 3);
     },
     3},
    {"FreeRotation", [] { return Square("Rotation_OZ 1 ROZ \"0.1\" [rad]", "1", "0.01", "0.02", 2); }, 3},
    {"PrescribedBody", [] { return Square("Displacement_OY 2 DOY \"0.01*t\" [m]", "1", "0.01", "0.5", 2); }, 3},
    {"FloatingBoxWithSinkAndTrim", Floating, 3, true},
    // The floating box on a free surface, one iteration a step: the surface's matrices stand where
    // the data put the nodes, in the restarted run as in the unbroken one.
    {"FloatingBoxOnAFreeSurface", [] { return DataFile("restart_floatbox.dat"); }, 5, true},
    {"ByAllDataWithAFunctionEverySecondStep", [] { return DataFile("restart_deform.dat"); }, 3},
    {"ByAllDataWithAFunctionEveryStep",
     [] { return Replace(DataFile("restart_deform.dat"), "UpdateMeshEvery 2", "UpdateMeshEvery 1"); }, 3},
    {"FreeSurfacePlane", [] { return WaterSlab(true); }, 2},
    {"FreeSurfaceSlab", [] { return WaterSlab(false); }, 2, true},
    {"TwoFluids", CollapsingColumn, 3},
    {"TotalPressureHeldAtOneNode", [] { return TotalPressureChannel(true); }, 2},
    {"TotalPressureFromItsOrigin", [] { return TotalPressureChannel(false); }, 2},
    {"CompressibleCrankNicolson", [] { return Compressible("Crank_Nicolson", false); }, 2},
    {"CompressibleBackwardEuler", [] { return Compressible("Backward_Euler", true); }, 2},
};

void PrintTo(const Kind& k, std::ostream* os) { *os << k.name; }

class RestartContinues : public ::testing::TestWithParam<Kind> {};

TEST_P(RestartContinues, AsTheUnbrokenRun) {
  const Kind& k = GetParam();
  const RestartComparison r = CompareRestart(k.data(), k.n, k.threeD);
  ASSERT_EQ(r.failed, "");
  EXPECT_LE(r.largest, 1e-9) << r.where;
  EXPECT_GT(r.compared, 2 * k.n);  // blocks, both tables' lines and restart entries
  // The restored state comes first, at the time of step N.
  EXPECT_EQ(r.firstTime, r.restartTime);
  EXPECT_FALSE(r.earlierBlocks);
  RecordProperty("largest", std::to_string(r.largest));
}

INSTANTIATE_TEST_SUITE_P(EveryKind, RestartContinues, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<Kind>& info) { return std::string(info.param.name); });

TEST(RestartContinuation, APseudoStepOfAnEarlierFileIsLeftUnused) {
  // An earlier program kept the pseudo-step of long steps in the restart file (_PStep_): a file
  // that holds one reads whatever its value (1e-6 sent the restart 0.34 lid speeds off, 1e-300
  // into a singular system), and the run goes on as the unbroken one.
  for (const char* value : {"1e-300", "1e-6", "-1", "1e300"}) {
    SCOPED_TRACE(value);
    const RestartComparison r = CompareRestart(GrowingLidAtLongSteps(), 2, false, [value](const std::string& rst) {
      return Replace(rst, "EndFluid;", std::string("\t_PStep_\tlen = 1;\n  ") + value + " \nEndFluid;");
    });
    ASSERT_EQ(r.failed, "");
    EXPECT_LE(r.largest, 1e-9) << r.where;
  }
}

TEST(RestartContinuation, OneChangedValueOfTheRestartFileShows) {
  // The comparison sees a restart that does not continue: one velocity of the laminar cavity's
  // restart file made larger by a thousandth.
  const RestartComparison r =
      CompareRestart(LidCavity(4, "Solve_NavierStokes", 4, "0.1").Text(), 2, false, [](const std::string& rst) {
        std::istringstream in(rst);
        std::string out;
        for (std::string line; std::getline(in, line);) {
          out += line + "\n";
          if (line.rfind("\t_VeltX_", 0) != 0 || !std::getline(in, line)) continue;
          std::istringstream values(line);
          std::ostringstream changed;
          changed.precision(17);
          int k = 0;
          for (double v; values >> v; ++k) changed << (k == 12 ? v * 1.001 : v) << " ";
          out += changed.str() + "\n";
        }
        return out;
      });
  ASSERT_EQ(r.failed, "");
  EXPECT_GT(r.largest, 1e-7) << r.where;
}

// `rst` with value k (from 0) of its entry `key` (the text before "len") made `value`, every value
// when k is -2, or with the entry's length made `value` when k is -1. A value "*f" multiplies the
// value by f, "+f" adds f to it.
std::string WithValue(const std::string& rst, const std::string& key, int k, const std::string& value) {
  std::istringstream in(rst);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("\t" + key + "len = ", 0) != 0 && line.rfind("\t" + key + "\tlen = ", 0) != 0) {
      out += line + "\n";
      continue;
    }
    std::string values;
    std::getline(in, values);
    std::istringstream v(values);
    std::vector<std::string> words;
    for (std::string w; v >> w;) words.push_back(w);
    auto changed = [&value](const std::string& w) {
      if (value[0] != '*' && value[0] != '+') return value;
      const double x = std::stod(w), f = std::stod(value.substr(1));
      std::ostringstream out;
      out.precision(17);
      out << (value[0] == '*' ? x * f : x + f);
      return out.str();
    };
    if (k == -1) {
      words.resize(std::stoul(value));
      line = line.substr(0, line.find("len = ") + 6) + value + ";";
    } else {
      for (std::size_t i = 0; i < words.size(); ++i)
        if (k == -2 || i == std::size_t(k)) words[i] = changed(words[i]);
    }
    out += line + "\n";
    for (const std::string& w : words) out += w + " ";
    out += "\n";
  }
  return out;
}

// `message` with each "{i}" made value i (from 0) of `was`, and "{*}" value k of `now` (the first
// when every value changed), as the program's messages write them.
std::string Filled(std::string message, const std::vector<double>& was, const std::vector<double>& now, int k) {
  for (std::size_t at; (at = message.find('{')) != std::string::npos;) {
    const std::size_t end = message.find('}', at);
    const std::string index = message.substr(at + 1, end - at - 1);
    std::ostringstream v;
    v << (index == "*" ? now.at(std::size_t(k < 0 ? 0 : k)) : was.at(std::stoul(index)));
    message.replace(at, end - at + 1, v.str());
  }
  return message;
}

// `rst` without the entries whose first line starts with one of `keys` (each with a tab before).
std::string WithoutEntries(const std::string& rst, const std::vector<std::string>& keys) {
  std::istringstream in(rst);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    if (std::any_of(keys.begin(), keys.end(), [&line](const std::string& k) { return line.rfind("\t" + k, 0) == 0; })) {
      std::getline(in, line);
      continue;
    }
    out += line + "\n";
  }
  return out;
}

// The restart file without the entries the data and the restored fields determine, which a
// restart rebuilds where they disagree with them.
std::string WithoutRebuiltEntries(const std::string& rst) {
  return WithoutEntries(rst, {"_WDist_", "_Vort_", "_TauV_", "_Refs_"});
}

// A continuation with other data: the first run's data, the change the continuation makes, and
// the notice it gives, if any. It continues from the file as it is just as from the file without
// the entries the run rebuilds; where the file keeps the changed value as state (a body's mass,
// its inertia), just as from the file that `stored` writes the data's value into, and no longer
// as the unchanged continuation. With `model`, the eddy viscosity the continuation ends with is
// of the order of a run of the changed data of its own.
struct Continuation {
  const char* name;
  std::string (*data)();
  std::string from, to;  // the change: every `from` made `to`
  int n;
  const char* notice = nullptr;
  RestartEdit stored = {};
  bool model = false;
};

void PrintTo(const Continuation& c, std::ostream* os) { *os << c.name; }

std::string Cavity() { return LidCavity(4, "Solve_NavierStokes", 4, "0.1").Text(); }
std::string KEpsilon() { return TurbulentChannel("Solve_K_Epsilon"); }
std::string KOmega() { return TurbulentChannel("Solve_K_Omega"); }
std::string SST() { return TurbulentChannel("Solve_K_Omega_SST"); }
std::string SpalartAllmaras() { return TurbulentChannel("Solve_Spalart_Allmaras"); }
std::string DeltaAndRoughWalls() { return DataFile("restart_sstch.dat"); }
std::string CompressibleTube() { return Compressible("Crank_Nicolson", false); }
std::string Phi() { return PhiChannel(true); }
std::string FreeSurface() { return WaterSlab(true); }
std::string SpringBody() {
  return Square("Displacement_OY 1 DOY \"0.05\" [m] Springs 10 0 0.5 0.5 0.5 0.5 KD_Units [N/m] KR_Units [N/rad]",
                "25", "0.005", "0.05", 3);
}

// The spring body's stored values k of its state made `value`, as for data that gave it.
RestartEdit StoredBody(std::vector<int> k, const std::string& value) {
  return [k, value](const std::string& rst) {
    std::string out = rst;
    for (int i : k) out = WithValue(out, "_MBody_ Square\t", i, value);
    return out;
  };
}

const std::string kYplus = "YplusWall Yplus 30", kDelta = "DeltaWall Delta 0.015 [m]";
const std::string kNu = "Viscosity \"2.5e-05\"", kRho = "Density \"1\"";
const char* const kWall = "Fluid Domain: Restart entry _WDist_ rebuilt, as it disagrees with the data and the restored "
                          "fields (node ";

const Continuation kContinuations[] = {
    {"CavityViscosity", Cavity, "\"0.01\"", "\"0.02\"", 2},
    {"CavityDensity", Cavity, kRho, "Density \"2\"", 2},
    {"CavityTimeIncrement", Cavity, "\"0.1\" [s]", "\"0.03\" [s]", 2},
    {"CavityLidSpeed", Cavity, "Velc 1 0 0", "Velc 1.5 0 0", 2},
    {"KEpsilonViscosity", KEpsilon, kNu, "Viscosity \"1.25e-05\"", 3, kWall},
    {"KEpsilonDensity", KEpsilon, kRho, "Density \"1.2\"", 3, kWall},
    {"KEpsilonTimeIncrement", KEpsilon, "\"1\" [s]", "\"0.5\" [s]", 3},
    {"KEpsilonYplus", KEpsilon, kYplus, "YplusWall Yplus 40", 3, kWall},
    {"KEpsilonToDeltaWalls", KEpsilon, kYplus, kDelta, 3, kWall},
    {"KEpsilonToKOmega", KEpsilon, "Solve_K_Epsilon", "Solve_K_Omega", 3,
     "Fluid Domain: Restart entry _Refs_ set as a new run of the data sets it, as it disagrees with the data and the "
     "restored fields (value 2: ",
     {}, true},
    {"KOmegaSSTViscosity", SST, kNu, "Viscosity \"5e-05\"", 3, kWall},
    {"KOmegaViscosity", KOmega, kNu, "Viscosity \"1.25e-05\"", 3, kWall},
    {"KOmegaYplus", KOmega, kYplus, "YplusWall Yplus 40", 3, kWall},
    {"SpalartAllmarasDensity", SpalartAllmaras, kRho, "Density \"1.2\"", 3, kWall},
    {"SpalartAllmarasYplus", SpalartAllmaras, kYplus, "YplusWall Yplus 40", 3, kWall},
    {"SpalartAllmarasToDeltaWalls", SpalartAllmaras, kYplus, kDelta, 3, kWall},
    {"DeltaWallsDelta", DeltaAndRoughWalls, "DeltaWall Delta 0.01", "DeltaWall Delta 0.02", 3, kWall},
    {"RoughWallsDelta", DeltaAndRoughWalls, "RoughWall Delta 0.01", "RoughWall Delta 0.005", 3, kWall},
    {"DeltaToYplusWalls", DeltaAndRoughWalls, "DeltaWall Delta 0.01 [m]", kYplus, 3, kWall},
    {"PhiViscosity", Phi, "\"0.05\" [Kg/m.s]", "\"0.1\" [Kg/m.s]", 3},
    {"FreeSurfaceTimeIncrement", FreeSurface, "\"0.050000000000000003\" [s]", "\"0.025\" [s]", 2},
    {"BodyViscosity", SpringBody, "\"0.005\" [Kg/m.s]", "\"0.01\" [Kg/m.s]", 3},
    {"BodyMass", SpringBody, "Mass 1 [Kg]", "Mass 1.2 [Kg]", 3,
     "Fluid Domain: body Square takes the data's mass 1.2 (the restart file holds 1)\n", StoredBody({30}, "1.2")},
    {"BodyRadiiOfGyration", SpringBody, "0.08164965809277261 0.08164965809277261 0.08164965809277261", "0.1 0.1 0.1", 3,
     "Fluid Domain: body Square takes the data's radii of gyration 0.1 0.1 0.1 (the restart file holds others)\n",
     StoredBody({21, 25, 29}, "0.01")},
};

class RestartWithOtherData : public ::testing::TestWithParam<Continuation> {};

TEST_P(RestartWithOtherData, ContinuesAsFromAFileWithoutTheRebuiltEntries) {
  const Continuation& c = GetParam();
  const std::string data = c.data(), changed = Replace(data, c.from, c.to);
  ASSERT_NE(changed, data);
  const RestartComparison r =
      CompareContinuations(data, changed, changed, c.n, false, {}, c.stored ? c.stored : WithoutRebuiltEntries);
  ASSERT_EQ(r.failed, "");
  EXPECT_LE(r.largest, 1e-9) << r.where;
  EXPECT_GT(r.compared, c.n);
  // One notice for the entry, or none where nothing is rebuilt.
  const std::size_t at = r.notices.find(c.notice ? c.notice : "Restart entry");
  if (c.notice) EXPECT_TRUE(at != std::string::npos && at == r.notices.rfind(c.notice)) << r.notices;
  else EXPECT_EQ(at, std::string::npos) << r.notices;
  if (c.stored) {
    const RestartComparison unchanged = CompareContinuations(data, changed, data, c.n, false, {}, {});
    ASSERT_EQ(unchanged.failed, "");
    EXPECT_GT(unchanged.largest, 1e-6);
  }
  if (!c.model) return;
  // The turbulence limits of a model the file did not solve are a new run's: its eddy viscosity
  // of the order of the changed data's own run's, not pinned by a limit of 0 (a hundred times it).
  Folder own;
  own.write("c.dat", restart_detail::WithSteps(changed, 2 * c.n, c.n));
  ASSERT_EQ(own.olvu({"-name", "c.dat"}).status, 0) << olvu_test::WithoutPlace(own.read("c.dat.err"));
  auto largest = [](const std::string& res) {  // of the last block
    double m = 0;
    for (const restart_detail::Block& b : restart_detail::Blocks(res)) {
      if (b.name != "EDDY_VISCO") continue;
      m = 0;
      for (const auto& row : b.values) m = std::max(m, std::fabs(row.at(0)));
    }
    return m;
  };
  const double ratio = largest(r.res) / largest(own.read("c.dat.res"));
  EXPECT_GT(ratio, 1.0 / 3) << ratio;
  EXPECT_LT(ratio, 3.0) << ratio;
}

INSTANTIATE_TEST_SUITE_P(EveryChange, RestartWithOtherData, ::testing::ValuesIn(kContinuations),
                         [](const ::testing::TestParamInfo<Continuation>& info) { return std::string(info.param.name); });

// The messages of the damaged-entry cases: an entry that cannot be read names the file and the
// entry, then the reader's words; an entry that the data and the restored fields determine is
// rebuilt from them with a notice.
std::string Unread(const std::string& entry, const std::string& what) {
  return "Restart file c.dat.rst, entry " + entry + " of Fluid Domain: Wrong data found in Restart file. Cannot "
         "restart.\n\t" + what + "\n";
}
std::string Count(const std::string& entry, int expected) {
  return Unread(entry, std::to_string(expected) + " values expected, " + std::to_string(expected - 1) + " found.");
}
std::string Rebuilt(const std::string& entry, const std::string& done, const std::string& where) {
  return "Fluid Domain: Restart entry " + entry + " " + done + ", as it disagrees with the data and the restored "
         "fields (" + where + "): the data changed since the file was written, or an older program wrote it\n";
}
std::string Distance(const std::string& where) { return Rebuilt("_WDist_", "rebuilt", where + " rebuilt"); }

// One value (k from 0, every one when -2) or the length (k = -1) of an entry of a restart file
// changed, as WithValue takes them, and what the restart does: ends with the message, or, when
// `rebuilt`, continues and gives it as a notice. A "{i}" of a message stands for value i of the
// entry as the run wrote it, "{*}" for the changed value.
struct Damage {
  const char* what;
  std::string (*data)();
  std::string key;
  int k;
  std::string value, message;
  bool rebuilt = false;
};

// The spring-mounted square's distances and coordinates, the k-epsilon channel's extremes, wall
// distances, wall-law factors, stabilisation parameter and vorticity, those of an SST channel
// whose laws fix the first-node distance 0.01.
const Damage kDamages[] = {
    {"model flag of 2", KEpsilon, "_TModel_", 2, "2",
     "Restart data error. Wrong _TModel_ entry: value 3 (2) is no flag of a model.\n"},
    {"model flags of another count", KEpsilon, "_TModel_", -1, "12", Count("_TModel_", 13)},
    {"density of 0", CompressibleTube, "_Dens_", 3, "0",
     "Restart data error. Wrong _Dens_ entry of Fluid Domain: the density of node 4 (0) is no density.\n"},
    {"density of 1e300", CompressibleTube, "_Dens_", 3, "1e300",
     "Restart data error. Wrong _Dens_ entry of Fluid Domain: the density of node 4 (1e+300) is no density of this "
     "fluid: its data give it 1 there, and its compressibility moves it by a few per cent at most (the entry may "
     "lie between a thousandth of that and a thousand times it, and not below 1e-14).\n"},
    {"density of 1e-300", CompressibleTube, "_Dens_", 3, "1e-300",
     "Restart data error. Wrong _Dens_ entry of Fluid Domain: the density of node 4 (1e-300) is no density of this "
     "fluid: its data give it 1 there, and its compressibility moves it by a few per cent at most (the entry may "
     "lie between a thousandth of that and a thousand times it, and not below 1e-14).\n"},
    {"densities of too few nodes", CompressibleTube, "_Dens_", -1, "50", Count("_Dens_", 51)},
    {"negative distance", SpringBody, "_MDist_", 3, "-1",
     "Restart data error. Wrong _MDist_ entry of Fluid Domain: the distance of node 4 (-1) is no distance.\n"},
    {"distances of too few nodes", SpringBody, "_MDist_", -1, "119", Count("_MDist_", 120)},
    {"node off its place", SpringBody, "_MCoord_", 1, "0.25",
     "Restart data error. Wrong _MCoord_ entry of Fluid Domain: node 1 lies at 0.25 along axis 2, not where its data "
     "coordinate 0 and the accumulated mesh displacement 0 put it.\n"},
    {"node beyond the doubles' range", SpringBody, "_MCoord_", 0, "1e308",
     "Restart data error. Wrong _MCoord_ entry of Fluid Domain: node 1 lies at 1e+308 along axis 1, not where its "
     "data coordinate 0 and the accumulated mesh displacement 0 put it.\n"},
    {"coordinates of too few nodes", SpringBody, "_MCoord_", -1, "359", Count("_MCoord_", 360)},
    {"negative extreme", KEpsilon, "_Refs_", 0, "-1",
     "Restart data error. Wrong _Refs_ entry: value 1 (-1) is no size of a field.\n"},
    {"extremes of another count", KEpsilon, "_Refs_", -1, "7", Count("_Refs_", 8)},
    {"extreme a trillion times larger", KEpsilon, "_Refs_", 1, "*1e12",
     Rebuilt("_Refs_", "set as a new run of the data sets it", "value 2: {*} in the file, {1} from the data"), true},
    {"wall distances of too few nodes", KEpsilon, "_WDist_", -1, "41", Count("_WDist_", 42)},
    {"wall-law factors of too few nodes", KEpsilon, "_WFact_", -1, "41", Count("_WFact_", 42)},
    {"wall node beyond its law's distance", DeltaAndRoughWalls, "_WDist_", 0, "0.0100001",
     Distance("node 1: 0.0100001 in the file, 0.01"), true},
    {"node a million times further", DeltaAndRoughWalls, "_WDist_", 3, "30000",
     Distance("node 4: 30000 in the file, 0.03"), true},
    {"node at the wall", DeltaAndRoughWalls, "_WDist_", 3, "0", Distance("node 4: 0 in the file, 0.03"), true},
    {"every node a metre further", DeltaAndRoughWalls, "_WDist_", -2, "+1",
     Distance("node 1: 1.01 in the file, 0.01"), true},
    {"node at a y+ wall", KEpsilon, "_WDist_", 3, "0", Distance("node 4: 0 in the file, {3}"), true},
    {"y+ wall node a metre further", KEpsilon, "_WDist_", 0, "+1", Distance("node 1: {*} in the file, {0}"), true},
    {"y+ wall node at the wall", KEpsilon, "_WDist_", 0, "0", Distance("node 1: 0 in the file, {0}"), true},
    {"every node a metre further from y+ walls", KEpsilon, "_WDist_", -2, "+1",
     Distance("node 1: {*} in the file, {0}"), true},
    {"stabilisation parameter a hundred orders larger", KEpsilon, "_TauV_", 0, "*1e100",
     Rebuilt("_TauV_", "dropped (the first results show it as the set-up gives it)",
             "node 1: {*}, beyond the largest a step gives, 5.00625e+08"),
     true},
    {"negative stabilisation parameter", KEpsilon, "_TauV_", 0, "*-1",
     "Restart data error. Wrong _TauV_ entry of Fluid Domain: the stabilisation parameter of node 1 ({*}) lies "
     "outside those a step gives, 0 to 5.00625e+08.\n"},
    {"vorticity a million times larger", DeltaAndRoughWalls, "_Vort_", 0, "*1e6",
     Rebuilt("_Vort_", "rebuilt from the restored velocity", "node 1: {*} in the file, {0} from the velocity"), true},
    {"vorticity 3e-4 of its largest off at one node", DeltaAndRoughWalls, "_Vort_", 0, "+0.002",
     Rebuilt("_Vort_", "rebuilt from the restored velocity", "node 1: {*} in the file, {0} from the velocity"), true},
    {"negative vorticity", DeltaAndRoughWalls, "_Vort_", 0, "*-1",
     "Restart data error. Wrong _Vort_ entry of Fluid Domain: the vorticity of node 1 ({*}) is no size of a curl.\n"},
    {"a word inside a vector", KEpsilon, "_TauV_", 4, "nan",
     Unread("_TauV_", "Vector length = 42 and found 4 in file before \"nan\", which cannot be read as a number.")},
    {"negative wall-law factor", KEpsilon, "_WFact_", 0, "-1",
     "Restart data error. Wrong _WFact_ entry: the value of node 1 (-1) is negative.\n"},
    {"negative friction velocity", KEpsilon, "_WLaw_", 1, "-1",
     "Restart data error. Wrong _WLaw_ entry of Fluid Domain: the friction velocity of Top (-1) is negative.\n"},
};

TEST(RestartContinuation, DamagedEntriesEndTheRunOrAreRebuilt) {
  // A value no data give, or an entry of another count, ends the restart with its message, the
  // restart file as it was; one that the data and the restored fields determine is rebuilt from
  // them with a notice, and the restart continues as from the file without it.
  std::map<std::string (*)(), std::string> written;  // the two-step run's restart file of each data
  for (const Damage& c : kDamages) {
    SCOPED_TRACE(c.what);
    Folder dir;
    std::string& saved = written[c.data];
    if (saved.empty()) {
      dir.write("c.dat", restart_detail::WithSteps(c.data(), 2, 2));
      ASSERT_EQ(dir.olvu({"-name", "c.dat"}).status, 0) << olvu_test::WithoutPlace(dir.read("c.dat.err"));
      saved = dir.read("c.dat.rst");
    }
    const RestartEdit damage = [&c](const std::string& rst) { return WithValue(rst, c.key, c.k, c.value); };
    const std::string rst = damage(saved);
    ASSERT_NE(rst, saved);
    const std::string message =
        Filled(c.message, restart_detail::Entries(saved)[c.key], restart_detail::Entries(rst)[c.key], c.k);
    if (c.rebuilt) {
      const RestartComparison r =
          CompareContinuations(c.data(), c.data(), c.data(), 2, false, damage, WithoutRebuiltEntries);
      ASSERT_EQ(r.failed, "");
      EXPECT_LE(r.largest, 1e-9) << r.where;
      EXPECT_NE(r.notices.find(message), std::string::npos) << message << r.notices;
      continue;
    }
    dir.write("c.dat.rst", rst);
    dir.write("c.dat", restart_detail::Restarting(restart_detail::WithSteps(c.data(), 4, 2)));
    EXPECT_EQ(dir.olvu({"-name", "c.dat"}).status, 1);
    EXPECT_EQ(olvu_test::WithoutPlace(dir.read("c.dat.err")), ErrFile(message));
    EXPECT_EQ(dir.read("c.dat.rst"), rst);
  }
}

// The notice of a file that does not say which turbulence model wrote it.
const char* const kNoModel = "Fluid Domain: Restart file holds no entry _TModel_ (an older file): the model is taken "
                             "for another than the file's: the steady test waits for its fields too\n";

TEST(RestartContinuation, AFileWithoutEntriesReadsWithANoticeForEach) {
  // The k-epsilon channel's restart file without the extremes, the wall-law state, the
  // stabilisation parameter and the step's increment, as an older program wrote it, the SST
  // channel's without its vorticity, and the plane water slab's without its free surface's
  // elevation: the restart runs, and says what it lacked. The vorticity rebuilt from the restored
  // velocity is the one the run it continues kept. Files that older programs wrote read as they
  // are: the k-epsilon channel's after 5 steps, whose wall distance is that of its last step's
  // start, and the SST channel's after 2 steps.
  const struct {
    const char* what;
    std::string data;
    std::vector<std::string> removed;  // the entries taken out, by the start of their first line
    bool increment;                    // the step's increment taken out too
    std::vector<std::string> notices;
    const char* rebuilt = nullptr;     // a block the first results show as the run before ended it
    const char* older = nullptr;       // the file of an older program read in place of the run's
  } cases[] = {
      {"older file", TurbulentChannel("Solve_K_Epsilon"),
       {"_Refs_", "_WDist_", "_WFact_", "_WLaw_", "_TauV_", "_TModel_"},
       true,
       {"Fluid Domain: Restart file holds no entry _Refs_ (an older file): the turbulence limits are set as a new run "
        "of the data sets them\n", kNoModel,
        "Fluid Domain: Restart file holds no entry _WDist_ (an older file): the run starts it as its set-up gives it\n",
        "Fluid Domain: Restart file holds no entry _WFact_ (an older file): the run starts it as its set-up gives it\n",
        "Fluid Domain: Restart file holds no entry _WLaw_ (an older file): the wall laws start as their set-up gives "
        "them\n",
        "Fluid Domain: Restart file holds no entry _TauV_ (an older file): the first results show it as the set-up "
        "gives it\n",
        "Restart file holds no Time_Increment (an older file): the first restarted step takes the set-up's increment "
        "as the previous one\n"}},
      {"older vorticity", TurbulentChannel("Solve_K_Omega_SST"),
       {"_Vort_"},
       false,
       {"Fluid Domain: Restart file holds no entry _Vort_ (an older file): it is rebuilt from the restored velocity\n"},
       "VORTICITY"},
      {"free surface without its elevation", WaterSlab(true), {"_Beta_t_ 2\t"}, false,
       {"Fluid Domain: Restart file holds no entry _Beta_t_ 2: the run starts it as its set-up gives it\n"}},
      {"k-epsilon file of an older program", TurbulentChannel("Solve_K_Epsilon"), {}, false,
       {"Fluid Domain: Restart entry _WDist_ rebuilt, as it disagrees with the data and the restored fields (node 1: "
        "0.0150478 in the file, 0.01506 rebuilt): the data changed since the file was written, or an older program "
        "wrote it\n"},
       nullptr, "restart_kepsilon_older.rst"},
      {"SST file of an older program", DataFile("restart_sstch.dat"), {}, false, {kNoModel}, nullptr,
       "restart_sstch_older.rst"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Folder dir;
    dir.write("c.dat", restart_detail::WithSteps(c.data, 2, 2));
    ASSERT_EQ(dir.olvu({"-name", "c.dat"}).status, 0) << olvu_test::WithoutPlace(dir.read("c.dat.err"));
    std::istringstream in(c.older ? DataFile(c.older) : WithoutEntries(dir.read("c.dat.rst"), c.removed));
    std::string lacking;
    for (std::string line; std::getline(in, line);) {
      const auto increment = line.find(" ,\tTime_Increment = ");
      if (c.increment && increment != std::string::npos) line = line.substr(0, increment) + ";";
      lacking += line + "\n";
    }
    if (!c.older) {
      ASSERT_NE(lacking, dir.read("c.dat.rst"));
    }
    const std::vector<restart_detail::Block> before = restart_detail::Blocks(dir.read("c.dat.res"));
    dir.write("c.dat.rst", lacking);
    dir.write("c.dat", restart_detail::Restarting(restart_detail::WithSteps(c.data, 10, 2)));
    ASSERT_EQ(dir.olvu({"-name", "c.dat"}).status, 0) << olvu_test::WithoutPlace(dir.read("c.dat.err"));
    const std::string war = dir.read("c.dat.war");
    for (const std::string& notice : c.notices) EXPECT_NE(war.find(notice), std::string::npos) << notice << war;
    if (c.notices.empty()) {
      EXPECT_EQ(war.find("Restart "), std::string::npos) << war;
    }
    if (!c.rebuilt) continue;
    auto named = [&c](const restart_detail::Block& b) { return b.name == c.rebuilt; };
    const std::vector<restart_detail::Block> after = restart_detail::Blocks(dir.read("c.dat.res"));
    const auto last = std::find_if(before.rbegin(), before.rend(), named);
    const auto first = std::find_if(after.begin(), after.end(), named);
    ASSERT_TRUE(last != before.rend() && first != after.end());
    EXPECT_EQ(first->time, last->time);
    EXPECT_EQ(first->values, last->values);
  }
}

}  // namespace
}  // namespace olvu_test
