// Whole runs of the Launder-Sharma model in the wall-resolved channel at Re_tau 395 with the steady
// test of a user's run (1 s steps, "SteadyNorm" 1e-7 under velocity iterations to 1e-6): every
// mesh reaches its steady state, and its U_b+ lies between the DNS's and the model's own answer;
// a start that is no wall layer is warned of, Lam-Bremhorst's channel stays turbulent from it, and
// a run whose turbulence died says so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/model/channelrun.h"

namespace {

using olvu_test::Folder;
using olvu_test::ResolvedFigures;
using olvu_test::RunWallChannel;
using olvu_test::WallChannelRun;
using olvu_test::WallResolvedChannel;

TEST(LowReynoldsRun, LaunderSharmaChannelIsSteadyOnEveryMesh) {
  // The model's fully developed channel solved apart (bench/launder_sharma_channel_1d.py, 800
  // stretched cells, second-order limit) gives U_b+ 19.03 at Re_tau 395, the DNS 17.55: a mesh
  // approaches 19.03 from below as its wall layer is resolved. These meshes lie 7.8% and 4.3%
  // below it, steady after 1,198 and 1,162 steps. With f_mu taken with the epsilon before its
  // solve, the wall layer swung with a growing amplitude at one iteration a step: steady only
  // after 2,700 steps on the first mesh and not in 3,000 on the second.
  struct Mesh {
    int half;
    double firstYplus;
  };
  double previous = 0;
  for (const Mesh m : {Mesh{30, 1.0}, Mesh{40, 0.5}}) {
    SCOPED_TRACE(std::to_string(m.half) + " rows per half, the first at y+ " + std::to_string(m.firstYplus));
    WallResolvedChannel t("Solve_K_Epsilon_LS", 395, m.half, "1", m.firstYplus, "1e-7");
    t.c.steps = 1600;
    const WallChannelRun r = RunWallChannel(t.c);
    ASSERT_EQ(r.o.status, 0) << r.err;
    const ResolvedFigures g = t.Measure(r.res, r.forces, r.o.out);
    EXPECT_GT(g.steadyStep, 0);
    EXPECT_LE(g.steadyStep, 1500);
    EXPECT_NEAR(g.balance, 1, 0.005);
    EXPECT_GT(g.ubPlus, 0.98 * 17.55);
    EXPECT_LT(g.ubPlus, 19.03);
    EXPECT_GT(g.ubPlus, previous);
    previous = g.ubPlus;
  }
}

TEST(LowReynoldsRun, AStartThatIsNoWallLayerIsWarnedOfAndALaminarEndIsSaid) {
  // The channel of 10 rows per half (the first at y+ 1), steps of 4 s. From the helper's wall
  // layer (k and the length damped to 0 at the walls) Launder-Sharma's stays turbulent: the eddy
  // viscosity is above its lower limit (1e-6 of its largest initial value) on 57 of the 63 nodes
  // after 150 steps. From a uniform u, k and length the wall layer dies and takes the core with
  // it: after 150 steps the eddy viscosity is at its lower limit on every node (or, under a lower
  // limit, 1.2e-5 times the molecular viscosity), a laminar flow the run reported as any other
  // answer. Lam-Bremhorst's, on 16 rows per half, reaches the wall layer's U_b+ 17.80 from the
  // uniform start; it fell laminar while its first production took the undamped l sqrt(k).
  const std::string uniform =
      "Function VelocityX \"1\" [m/s];\nFunction EddyKineticEnergy \"0.01082859224\" [m2/s2];\n"
      "Function EddyLength \"0.05\" [m];\n";
  const WallResolvedChannel damped("Solve_K_Epsilon_LS", 395, 10, "4");
  std::string dampedK = damped.c.initial;  // the damped k with a uniform length
  const auto at = dampedK.find("Function EddyLength");
  ASSERT_NE(at, std::string::npos);
  dampedK = dampedK.substr(0, at) + "Function EddyLength \"0.05\" [m];\n";
  const std::vector<std::string> both = {"EddyKineticEnergy of up to 0.0108286", "EddyLength of up to 0.05"};
  const struct {
    const char* what;
    const char* model;
    int half;
    std::string initial;
    const char* floor;  // the eddy viscosity's lower limit
    int steps;
    std::vector<std::string> fields;  // warned of on both walls, with the largest wall value
    const char* laminar;  // how the laminar end is said, "" none; null: none, and a steady turbulent end
  } cases[] = {
      {"the wall layer", "Solve_K_Epsilon_LS", 10, damped.c.initial, "1e-6", 150, {}, ""},
      {"uniform u, k and length", "Solve_K_Epsilon_LS", 10, uniform, "1e-6", 150, both, "at its lower limit ("},
      {"uniform, under a lower limit", "Solve_K_Epsilon_LS", 10, uniform, "1e-9", 150, both, "at most "},
      {"a damped k with a uniform length", "Solve_K_Epsilon_LS", 10, dampedK, "1e-6", 1, {"EddyLength of up to 0.05"}, ""},
      {"Lam-Bremhorst, uniform", "Solve_K_Epsilon_LB", 16, uniform, "1e-6", 400, both, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WallResolvedChannel t(c.model, 395, c.half, "4");
    t.c.initial = c.initial;
    t.c.steps = c.steps;
    const auto limit = t.c.fluid.find("TVscMinimum 1e-6");
    ASSERT_NE(limit, std::string::npos);
    t.c.fluid.replace(limit, 16, std::string("TVscMinimum ") + c.floor);
    Folder dir;
    dir.write("ch.dat", t.c.Text());
    const auto r = dir.olvu({"-name", "ch.dat"});
    ASSERT_EQ(r.status, 0) << olvu_test::WithoutPlace(dir.read("ch.dat.err"));
    const std::string war = dir.read("ch.dat.war");
    std::size_t walls = 0;
    for (const std::string& f : c.fields)
      for (const char* wall : {"Bottom", "Top"}) {
        const std::string text = "Fluid Domain: Initial " + f + " on the no-slip wall " + wall + ": the low-Reynolds "
                                 "models need initial EddyKineticEnergy and EddyLength that vanish at their walls";
        EXPECT_NE(war.find(text), std::string::npos) << text << "\n" << war;
        ++walls;
      }
    std::size_t warned = 0;
    for (auto p = war.find("on the no-slip wall"); p != std::string::npos; p = war.find("on the no-slip wall", p + 1))
      ++warned;
    EXPECT_EQ(warned, walls) << war;
    const bool laminar = c.laminar && *c.laminar;
    const std::string said = "STEP = " + std::to_string(c.steps) + ", TIME = " + std::to_string(4 * c.steps) +
                             ": The eddy viscosity is " + (laminar ? c.laminar : "");
    const std::string ending = " on every node: the turbulence has died out, the flow is laminar";
    EXPECT_EQ(war.find(said) != std::string::npos && war.find(ending) != std::string::npos, laminar) << war;
    EXPECT_EQ(r.out.find(said) != std::string::npos, laminar);
    if (c.laminar) continue;
    const ResolvedFigures g = t.Measure(dir.read("ch.dat.res"), dir.read("ch.dat.for"), r.out);
    EXPECT_GT(g.steadyStep, 0);
    EXPECT_NEAR(g.ubPlus / 17.55, 1, 0.02);
  }
}

}  // namespace
