// Steady flows reached by short steps and by long ones, run by the program itself as a user runs
// them (one process, OLVU_THREADS=1): the 129 x 129 node lid-driven cavity at Re 1000 (the data of
// `python3 examples/cavity64.py 128 1000`) and the backward-facing step at Re 800 on 300 x 20
// cells (`python3 examples/backstep.py`), each at the step its short-step cards take and at steps
// of 1e6 s, far longer than the flow takes to cross it. Per case: the processor time, the steps
// and iterations to the steady state ("Steady State Found."; 0 when the run ended without one),
// (also for the 97 x 97 cavity at Re 200 and 400 and the Taylor-Couette annulus at steps of 1e6 s)
// and the answer: for the cavity the largest difference of a nodal velocity from the converged
// steady flow (BM_CavityReference, run first: every tolerance 1e-9, the linear ones 1e-11) and
// from the example's cards' answer; for the step the reattachment length x_r (channel heights).
// OLVU_BENCH_PROGRAM=PATH runs another build of the program on the same cases (the figures before
// a change); OLVU_BENCH_DATA=DIR only writes the data files there.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/programrun.h"
#include "tests/model/wallchannel.h"

namespace {

using Velocities = std::map<int, std::vector<double>>;

// The answers of the cases run so far, by case name.
std::map<std::string, Velocities>& Answers() {
  static std::map<std::string, Velocities> answers;
  return answers;
}

// The output of examples/NAME.py with `arguments`.
std::string Generated(const std::string& name, const std::string& arguments) {
  const std::string command = "python3 " OLVU_EXAMPLES "/" + name + ".py " + arguments;
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// `data` with its general-data card's increment, step count and iteration limit replaced, and
// every convergence tolerance (and so the steady norm) `tolerance`, the linear ones `linear`.
std::string Cards(std::string data, const std::string& dt, int steps, int iterations, const std::string& tolerance,
                  const std::string& linear) {
  const std::string n = std::to_string(steps);
  data = std::regex_replace(data, std::regex("\nGeneralData[^;]*;"),
                            "\nGeneralData Number_of_Steps " + n + " Time_Increment \"" + dt + "\" [s] OutPut_Step " +
                                n + " Max_Iterations " + std::to_string(iterations) + ";");
  data = std::regex_replace(data, std::regex("SteadyNorm [0-9.e-]+"), "SteadyNorm " + tolerance);
  data = std::regex_replace(data, std::regex("ConvergenceNorm [0-9.e-]+"), "ConvergenceNorm " + tolerance);
  return std::regex_replace(data, std::regex("Tolerance [0-9.e-]+"), "Tolerance " + linear);
}

// Largest difference of a nodal velocity component between two answers (0 when either is absent).
double Difference(const Velocities& a, const Velocities& b) {
  double d = 0;
  for (const auto& [node, u] : a)
    if (const auto other = b.find(node); other != b.end())
      for (std::size_t c = 0; c < 2; ++c) d = std::fmax(d, std::fabs(u[c] - other->second[c]));
  return d;
}

// Iterations of a run: the velocity ratios it printed.
int Iterations(const std::string& out) {
  int n = 0;
  for (std::size_t at = out.find("VarIncrRatio(Vel) "); at != std::string::npos; at = out.find("VarIncrRatio(Vel) ", at + 1))
    ++n;
  return n;
}

// Runs the case; its counters; its answer kept under `name`. False when there is no run.
bool Measure(benchmark::State& state, const std::string& name, const std::string& data, olvu_bench::Run& r) {
  if (!olvu_bench::RunCase(state, name, data, r)) return false;
  state.counters["cpu_s"] = r.cpu;
  state.counters["steady_step"] = olvu_test::SteadyStepIn(r.out);
  state.counters["iterations"] = Iterations(r.out);
  Answers()[name] = olvu_test::LastBlock(r.res, "VELOCITY");
  return true;
}

// The cavity cases: increment, iteration limit, every tolerance.
struct CavityCase {
  const char* name;
  const char* dt;
  int iterations;
  const char* tolerance;
};
constexpr CavityCase kCavity[] = {{"cavity_example_cards", "0.1", 1, "1e-4"},
                                  {"cavity_example_cards_3e-5", "0.1", 1, "3e-5"},
                                  {"cavity_long_steps", "1e6", 1000, "1e-4"},
                                  {"cavity_long_steps_100", "1e6", 100, "1e-4"}};

void BM_CavityReference(benchmark::State& state) {
  olvu_bench::Run r;
  const std::string data = Cards(Generated("cavity64", "128 1000"), "1e6", 3, 20000, "1e-9", "1e-11");
  Measure(state, "cavity_reference", data, r);
}

void BM_Cavity(benchmark::State& state) {
  const CavityCase& c = kCavity[state.range(0)];
  olvu_bench::Run r;
  const std::string data = Cards(Generated("cavity64", "128 1000"), c.dt, 5000, c.iterations, c.tolerance, "1e-6");
  if (!Measure(state, c.name, data, r)) return;
  state.SetLabel(c.name);
  const Velocities& answer = Answers()[c.name];
  state.counters["from_steady"] = Difference(answer, Answers()["cavity_reference"]);
  state.counters["from_example"] = Difference(answer, Answers()["cavity_example_cards"]);
}

// Other meshes and Reynolds numbers at steps of 1e6 s (Max_Iterations 1000, every tolerance 1e-4):
// the cavity on 97 x 97 nodes at Re 200 and 400, and the Taylor-Couette annulus (Annulus).
void BM_CavityLongSteps(benchmark::State& state) {
  const std::string re = std::to_string(state.range(0));
  olvu_bench::Run r;
  const std::string name = "cavity_96_re" + re;
  const std::string data = Cards(Generated("cavity64", "96 " + re), "1e6", 5, 1000, "1e-4", "1e-6");
  if (!Measure(state, name, data, r)) return;
  state.SetLabel(name);
}

// The annulus between radii 1 and 2 m on 256 x 32 quadrilaterals (around x across), its inner wall
// turning at 1 m/s and its outer one at rest, viscosity 0.01 (Re 100), from rest to its steady
// Couette flow at steps of 1e6 s; its answer the largest difference of a nodal velocity from
// Couette's u(r) = 4 / (3 r) - r / 3 along the circle, the mesh's own error.
std::string Annulus(int nt, int nr) {
  std::ostringstream s;
  s.precision(17);
  s << "OLVU_2D;\nProblemDefinition;\nGeneralData Number_of_Steps 5 Time_Increment \"1e6\" [s] OutPut_Step 5 "
       "Max_Iterations 1000;\nPhysicalData Gravity 0 0 0 [m/s2];\nNodes;\n";
  const auto id = [&](int i, int j) { return j * nt + (i % nt) + 1; };
  const double pi = 3.141592653589793;
  for (int j = 0; j <= nr; ++j)
    for (int i = 0; i < nt; ++i) {
      const double r = 1 + double(j) / nr, a = 2 * pi * i / nt;
      s << id(i, j) << " " << r * std::cos(a) << " " << r * std::sin(a) << " 0\n";
    }
  s << "FluidDefinition Solve_NavierStokes Integration_Scheme Backward_Euler SteadyNorm 1e-4;\nInitialDataFunctions;\n"
       "Function VelocityX \"0\" [m/s];\nFunction VelocityY \"0\" [m/s];\nEndInitialDataFunctions;\n"
       "NonSymmetric Momentum Max_Iter 300 Tolerance 1e-6 Solver GMRes Kdim 30 Preconditioner ILU;\n"
       "Symmetric Pressure Max_Iter 500 Tolerance 1e-6 Solver ConjugateGradient Preconditioner IC;\nElmSets;\n"
       "Set 1 Type Fluid ElmType Quadrilateral NNode 4 Name F;\nPhysicalPropertiesFunctions;\n"
       "Function Density \"1\" [Kg/m3];\nFunction Viscosity \"0.01\" [Kg/m.s];\nEndPhysicalPropertiesFunctions;\nElements\n";
  int e = 1;
  for (int j = 0; j < nr; ++j)
    for (int i = 0; i < nt; ++i) s << e++ << " " << id(i, j) << " " << id(i, j + 1) << " " << id(i + 1, j + 1) << " " << id(i + 1, j) << "\n";
  s << "End Elements\nEndElmSets;\nBoundary;\nBoundaryUnits Length [m] Time [s] Mass [Kg];\n";
  for (int i = 0; i < nt; ++i) {
    const double a = 2 * pi * i / nt;
    s << "Node " << id(i, 0) << " Velc " << -std::sin(a) << " " << std::cos(a) << " 0.0;\n";
    s << "Node " << id(i, nr) << " Velc 0.0 0.0 0.0;\n";
  }
  s << "EndBoundary;\nTotalDefinition;\nToleranceData";
  for (const char* w : {"Vel", "Pre", "Tem", "Con", "Bet", "Phi"}) s << " " << w << "ConvergenceNorm 1e-4";
  s << ";\nElmSets;\nEndElmSets;\nEndProblem;\n";
  return s.str();
}

void BM_AnnulusLongSteps(benchmark::State& state) {
  const int nt = 256, nr = 32;
  olvu_bench::Run r;
  if (!Measure(state, "annulus", Annulus(nt, nr), r)) return;
  state.SetLabel("annulus_256x32_re100");
  double off = 0;
  for (const auto& [node, u] : Answers()["annulus"]) {
    const int i = (node - 1) % nt, j = (node - 1) / nt;
    const double rr = 1 + double(j) / nr, a = 2 * 3.141592653589793 * i / nt, exact = 4 / (3 * rr) - rr / 3;
    off = std::fmax(off, std::hypot(u[0] + exact * std::sin(a), u[1] - exact * std::cos(a)));
  }
  state.counters["from_couette"] = off;
}

// Where the step's flow reattaches to the lower wall (nx cells long), in channel heights.
double Reattachment(const Velocities& u, int nx) {
  double at = -1;
  for (int i = 1; i <= nx && !u.empty(); ++i) {
    const double a = u.at(i + nx + 1)[0], b = u.at(i + nx + 2)[0];
    if (a < 0 && b >= 0) at = 30.0 / nx * (i - 1 + a / (a - b));
  }
  return at;
}

// The step's cases: increment, iteration limit, steps, every tolerance.
struct StepCase {
  const char* name;
  const char* dt;
  int iterations, steps;
  const char* tolerance;
};
constexpr StepCase kStep[] = {{"step_short_steps", "0.5", 100, 2000, "1e-5"},
                              {"step_25_s", "25", 300, 40, "1e-5"},
                              {"step_100_s", "100", 300, 40, "1e-5"},
                              {"step_long_steps", "1e6", 1000, 5, "1e-5"}};

void BM_BackwardFacingStep(benchmark::State& state) {
  const StepCase& c = kStep[state.range(0)];
  olvu_bench::Run r;
  const std::string data = Cards(Generated("backstep", ""), c.dt, c.steps, c.iterations, c.tolerance, "1e-8");
  if (!Measure(state, c.name, data, r)) return;
  state.SetLabel(c.name);
  state.counters["x_r"] = Reattachment(Answers()[c.name], 300);
}

BENCHMARK(BM_CavityReference)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Cavity)->DenseRange(0, 3)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_CavityLongSteps)->Arg(200)->Arg(400)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_AnnulusLongSteps)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_BackwardFacingStep)->DenseRange(0, 3)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
