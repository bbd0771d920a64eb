// Flow runs that diverge: they stop with a fatal message and status 1, the result blocks written
// before the fault stay in the result file, and a run that converges is never called diverged.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "tests/model/channelrun.h"

namespace olvu_test {
namespace {

// A channel of 8 x 2 cells whose viscosity is 0.1 at step 1 and 8e306 at step 2, finite (a
// non-finite material value is refused before any solve) but overflowing in the momentum system;
// results are written every step.
FlowRun BlowingUpChannel() {
  FlowRun f = Channel(1, "0", "", 8, 2);
  f.grid.properties = "Function Density \"1\" [Kg/m3];\nFunction Viscosity \"0.1*exp(709*(step-1))\" [Kg/m.s];\n";
  f.steps = 3;
  f.output = 1;
  return f;
}

TEST(DivergingRuns, NonFiniteFieldsStopTheRunAndKeepTheWrittenResults) {
  // Every fluid quantity reaches the ratios only through a linear solve, and the solver refuses a
  // non-finite residual first ("Singular system found"); the ratio test ("Fluid nonlinear
  // algorithm diverged") is the stop for a non-finite change that a solve let through.
  Folder dir;
  std::string res;
  const Outcome o = BlowingUpChannel().Run(dir, res);
  EXPECT_EQ(o.status, 1);
  const std::string err = olvu_test::WithoutPlace(dir.read("flow.dat.err")) + o.err;
  EXPECT_NE(err.find("Singular system found in Convection-Difussion solver Fluid Velocity X"), std::string::npos) << err;
  // The velocity of the first step (time 0.5) is there, finite.
  EXPECT_NE(res.find("Result \"VELOCITY\" \"QUELMA\" 0.5 "), std::string::npos) << res.substr(0, 400);
  EXPECT_EQ(res.find("nan"), std::string::npos);
  EXPECT_EQ(res.find("inf"), std::string::npos);
}

// The lid-driven cavity of 10 x 10 cells 0.1 m long and 0.1 mm high (lid 1 m/s, viscosity 0.01),
// `flags` and `scheme` its form, 30 steps of `dt` of at most `iterations` iterations.
FlowRun FlatCavity(const std::string& flags, const char* scheme, const std::string& dt, int iterations) {
  FlowRun f = LidCavity(10, flags, 30, dt);
  f.grid.ly = 1e-3, f.grid.scheme = scheme;
  f.iterations = iterations;
  return f;
}

// `examples/file` with each (from, to) replaced.
std::string Example(const char* file, std::initializer_list<std::pair<std::string, std::string>> changes) {
  std::string text = ReadFile(std::string(OLVU_EXAMPLES_DIR) + "/" + file);
  for (const auto& [from, to] : changes) text = Replace(text, from, to);
  return text;
}

TEST(DivergingRuns, ARunWhoseSpeedGrowsPastWhatItsDataDriveSaysSoAndNoOtherDoes) {
  // Runs that diverge, each of which ended with exit 0 at speeds nothing in its data drives:
  // the flat cavity, whose cells of a thousand to one no iteration holds, in Stokes flow at steps
  // of 0.1 s (4e39 m/s) and under Crank-Nicolson at one iteration a step (3e5 m/s), and the dam
  // break at steps of 5e6 s (1.3e9 m/s after 5 steps; its water falls 1 m: 4.4 m/s). Each stops
  // with the divergence message and status 1 where its speed ran away, no NaN written.
  // Beside them, runs that converge: examples/channel_turbulent from rest at steps of 1000 s,
  // fifty times the time its flow takes to cross it, under k-epsilon with 100 iterations a step
  // and under SST with one, which stopped "diverged" at steps 4 (2.4 m/s) and 65, steady at
  // Dean's c_f, 0.073 Re_m^-1/4, within the example's 4% (0.8% below and 2.6% above, as from the
  // log law), its walls holding the drive to 0.5%.
  struct Case {
    const char* what;
    std::function<std::string()> text;
    bool diverges;
  };
  const auto flat = [](const char* flags, const char* scheme, const char* dt, int iterations) {
    return [=] { return FlatCavity(flags, scheme, dt, iterations).Text(); };
  };
  const auto channel = [](const char* model, const char* iterations) {
    return [=] {
      return Example("channel_turbulent",
                     {{"Number_of_Steps 5000 Time_Increment \"0.5\" [s] OutPut_Step 5000 Max_Iterations 10",
                       std::string("Number_of_Steps 400 Time_Increment \"1000\" [s] OutPut_Step 400 Max_Iterations ") +
                           iterations},
                      {"Solve_K_Epsilon", model},
                      {"Function VelocityX \"(4000/87000)*(ln((0.985-abs(Y-0.985)+0.015)*2000)/0.41+5.2)\"",
                       "Function VelocityX \"0\""}});
    };
  };
  const Case cases[] = {
      {"flat cavity, Stokes, 0.1 s", flat("Solve_Stokes", "Backward_Euler", "0.1", 100), true},
      {"flat cavity, Crank-Nicolson, 0.1 s, one iteration", flat("Solve_NavierStokes", "Crank_Nicolson", "0.1", 1),
       true},
      {"dam break, 5e6 s",
       [] {
         return Example("dam_break",
                        {{"Number_of_Steps 120 Time_Increment \"0.005\"", "Number_of_Steps 5 Time_Increment \"5e6\""}});
       },
       true},
      {"k-epsilon channel from rest, 1000 s", channel("Solve_K_Epsilon", "100"), false},
      {"SST channel from rest, 1000 s, one iteration", channel("Solve_K_Omega_SST", "1"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder dir;
    dir.write("ch.dat", c.text());
    const Outcome o = dir.olvu({"-name", "ch.dat"});
    const std::string err = WithoutPlace(dir.read("ch.dat.err"));
    EXPECT_EQ(o.status, c.diverges ? 1 : 0) << err;
    EXPECT_EQ(err.find("diverged") != std::string::npos, c.diverges) << err;
    if (c.diverges) {
      EXPECT_NE(err.find("Fluid nonlinear algorithm diverged at step "), std::string::npos) << err;
      EXPECT_NE(err.find(" times the largest speed its data can drive ("), std::string::npos) << err;
      EXPECT_EQ(dir.read("ch.dat.res").find("nan"), std::string::npos);
      continue;
    }
    // The example is this channel on 30 rows a half growing from 0.01 m, 20 m long.
    WallFunctionChannel t("", 2000, 30, "1000");
    t.c.lx = 20;
    const ChannelFigures g = t.Measure(dir.read("ch.dat.res"), dir.read("ch.dat.for"), o.out);
    EXPECT_GT(g.steadyStep, 0);
    EXPECT_NEAR(g.cfDean, 1, 0.04);
    EXPECT_NEAR(g.balance, 1, 0.005);
  }
}

}  // namespace
}  // namespace olvu_test
