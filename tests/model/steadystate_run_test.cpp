// The steady-state stop through whole runs of the program on the lid-driven cavity at Re 100
// (16 x 16 cells): a run stops when the change of its fields over a whole step falls below
// "SteadyNorm", which only the tolerances of the solved fields lower; the change over the step of
// a field that is no longer finite is not a number; a step far longer than the flow takes to
// cross the cavity gives its steady flow; and neither a steady state nor a converged iteration is
// taken from solves that left a linear system unsolved.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/model/bodycases.h"
#include "tests/model/channelrun.h"

namespace olvu_test {
namespace {

// The cavity of n x n cells, lid speed 1 (its corners belong to the side walls), viscosity nu.
FlowRun Cavity(const std::string& dt, int iterations, const std::string& steady, int n = 16,
               const std::string& nu = "0.01") {
  FlowRun f = LidCavity(n, "Solve_NavierStokes SteadyNorm " + steady, 5000, dt);
  f.grid.properties = Replace(f.grid.properties, "\"0.01\"", "\"" + nu + "\"");
  f.iterations = iterations;
  return f;
}

// The velocity change the run printed for the step it found steady (-1: none found).
double SteadyStepChange(const std::string& out) {
  const auto at = out.find(": Steady State Found.");
  const auto ratio = out.rfind("VarIncrRatio(Vel) ", at);
  if (at == std::string::npos || ratio == std::string::npos) return -1;
  return std::atof(out.c_str() + ratio + 18);
}

// Largest difference of the last velocities of two result files.
double Distance(const std::string& a, const std::string& b) {
  const auto u = LastBlock(a, "VELOCITY"), v = LastBlock(b, "VELOCITY");
  double d = 0;
  for (const auto& [node, x] : u)
    for (std::size_t c = 0; c < 2; ++c) d = std::fmax(d, std::fabs(x[c] - v.at(node)[c]));
  return d;
}

struct Ran {
  Outcome o;
  std::string res;
};

// Largest difference of the last blocks of two result files of the n x n cavity along its
// centrelines: u on the vertical one, v on the horizontal one.
double CentrelineDistance(const GridLayout& g, const std::string& a, const std::string& b) {
  const auto u = LastBlock(a, "VELOCITY"), v = LastBlock(b, "VELOCITY");
  double d = 0;
  for (int k = 0; k <= g.nx; ++k) {
    const int vertical = g.Id(g.nx / 2, k), horizontal = g.Id(k, g.ny / 2);
    d = std::fmax(d, std::fabs(u.at(vertical)[0] - v.at(vertical)[0]));
    d = std::fmax(d, std::fabs(u.at(horizontal)[1] - v.at(horizontal)[1]));
  }
  return d;
}

Ran RunIt(const FlowRun& f) {
  Folder dir;
  Ran r;
  r.o = f.Run(dir, r.res);
  EXPECT_EQ(r.o.status, 0) << olvu_test::WithoutPlace(dir.read("flow.dat.err"));
  return r;
}

TEST(SteadyStateRuns, StopOnlyWithinAThousandthOfTheSteadySolutionAndOneIterationKeepsItsStep) {
  // Each case against its own steady solution (the same settings run to a step change of 1e-9).
  // The in-step test stopped the first at step 34, 3.3e-3 from it, and the second at step 134,
  // 6.8e-3 from it; now they stop at steps 51 and 241, 3.7e-4 and 3.8e-4 from it. With one
  // iteration the step's change is the iteration's: step 58, 5.7e-4 lid speeds from the converged
  // steady flow (step 196 and 7.3e-4 before its pressure took its viscous share, step 64 and
  // 5.6e-4 while its stabilisation's rows were weighted each by their own parameter). Steps of 1e6
  // s, one iteration each, at Re 1000 on 24 x 24 cells: their first step gives its iterations up,
  // and every later one moves the flow by pseudo-steps only; the run once stopped at step 111, its
  // last step's change 4.9e-3 (five times the norm), 9.8e-3 from its steady solution.
  struct Case {
    const char* what;
    const char* dt;
    int iterations;
    const char* steady;
    int step;         // the step it stops at (0: any)
    double distance;  // from its steady solution, in lid speeds
    int n = 16;
    const char* nu = "0.01";
    const char* tol = "1e-4";  // every convergence tolerance
  } cases[] = {{"increment 0.25, 5 iterations, norm 1e-4", "0.25", 5, "1e-4", 0, 1e-3},
               {"increment 0.05, 3 iterations, norm 2e-5", "0.05", 3, "2e-5", 0, 1e-3},
               {"increment 0.25, 1 iteration, norm 1e-4", "0.25", 1, "1e-4", 58, 6e-4},
               {"increment 1e6, 1 iteration, norm 1e-3, Re 1000", "1e6", 1, "1e-3", 0, 5e-3, 24, "0.001", "1e-3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlowRun reference = Cavity(c.dt, c.iterations, "1e-9", c.n, c.nu);
    reference.tol = "1e-9";
    const Ran ref = RunIt(reference);
    FlowRun f = Cavity(c.dt, c.iterations, c.steady, c.n, c.nu);
    f.tol = c.tol;
    const Ran run = RunIt(f);
    // Steady where the step's change, as the run prints it, is below the norm.
    EXPECT_LT(SteadyStepChange(run.o.out), std::atof(c.steady));
    ASSERT_GT(SteadyStepIn(ref.o.out), 0);
    if (c.step > 0) {
      EXPECT_EQ(SteadyStepIn(run.o.out), c.step);
    } else {
      ASSERT_GT(SteadyStepIn(run.o.out), 0);
    }
    EXPECT_LT(Distance(run.res, ref.res), c.distance);
  }
}

// examples/cavity (Re 100, 10 x 10 cells) with `steps` steps of `dt` s, at most `iterations` a step.
std::string ExampleCavity(const std::string& dt, int steps, int iterations = 100) {
  const std::string n = std::to_string(steps);
  return std::regex_replace(ReadFile(std::string(OLVU_EXAMPLES_DIR) + "/cavity"), std::regex("\nGeneralData[^;]*;"),
                            "\nGeneralData Number_of_Steps " + n + " Time_Increment \"" + dt + "\" [s] OutPut_Step " +
                                n + " Max_Iterations " + std::to_string(iterations) + ";");
}

// The same cavity whose lid speeds up as min(1, t / 1000) m/s.
std::string RampedLid(const std::string& cavity) {
  const std::string lid = Replace(cavity, "Function VelocityX \"0\"", "Function VelocityX \"(Y>0.999)*((1)min(t/1000))\"");
  return std::regex_replace(lid, std::regex("Velc 1.0 0.0 0.0;"), "TVel 1 1 0 1 1 0;");
}

TEST(SteadyStateRuns, TheCavityConvergesAtEveryIncrementAndLongStepsGiveItsSteadyFlow) {
  // The plain segregated iteration of examples/cavity stalls at steps of half its crossing time
  // (1.4 s) and more: at 0.6 to 1.39 s its steps stopped at their 100 iterations ("More than 100
  // iterations may be necessary."), and 600 steps of 1 s ended 0.12 lid speeds off the steady
  // flow. Steps longer than the crossing time took pseudo-steps fixed at their first step: those
  // of a lid that speeds up over 1,000 s at steps of 100 s stalled 0.157 lid speeds off. Now every
  // step converges; the long ones, and 100 steps of 1 s, give the steady flow of steps of 1e6 s,
  // which lies 0.008 lid speeds on the centrelines from that of steps of 0.1 s (the stabilisation
  // is bounded by half the step; 0.015 while its rows were weighted each by their own parameter),
  // as one iteration a step at 1e6 s does.
  GridLayout g;
  g.nx = g.ny = 10;
  struct Case {
    const char* what;
    std::string data;
    int steps;
    bool steady;  // its last velocity is the steady flow
  } cases[] = {{"steps of 0.05 s", ExampleCavity("0.05", 4), 4, false},
               {"steps of 0.6 s", ExampleCavity("0.6", 5), 5, false},
               {"steps of 1 s", ExampleCavity("1", 100), 100, true},
               {"steps of 1.39 s", ExampleCavity("1.39", 5), 5, false},
               {"steps of 10 s", ExampleCavity("10", 4), 4, true},
               {"a lid that speeds up, steps of 100 s", RampedLid(ExampleCavity("100", 30)), 30, true}};
  Folder base;
  base.write("c.dat", ExampleCavity("1e6", 3));
  ASSERT_EQ(base.olvu({"-name", "c.dat"}).status, 0) << olvu_test::WithoutPlace(base.read("c.dat.err"));
  const std::string steady = base.read("c.dat.res");
  Folder shortSteps;
  shortSteps.write("c.dat", Replace(ExampleCavity("0.1", 1000), "Backward_Euler;", "Backward_Euler SteadyNorm 1e-6;"));
  ASSERT_EQ(shortSteps.olvu({"-name", "c.dat"}).status, 0);
  EXPECT_NEAR(CentrelineDistance(g, steady, shortSteps.read("c.dat.res")), 0.008, 0.002);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder dir;
    dir.write("c.dat", c.data);
    const Outcome o = dir.olvu({"-name", "c.dat"});
    ASSERT_EQ(o.status, 0) << olvu_test::WithoutPlace(dir.read("c.dat.err"));
    EXPECT_EQ(Count(o.out, ": Converged after "), c.steps);
    EXPECT_EQ(dir.read("c.dat.war").find("iterations may be necessary"), std::string::npos);
    if (c.steady) {
      EXPECT_LT(Distance(dir.read("c.dat.res"), steady), 5e-4);
    }
  }
  Folder one;
  one.write("c.dat", ExampleCavity("1e6", 400, 1));
  ASSERT_EQ(one.olvu({"-name", "c.dat"}).status, 0);
  EXPECT_LT(Distance(one.read("c.dat.res"), steady), 1e-3);
}

TEST(SteadyStateRuns, OnlyAStepShorterThanTheCrossingTimeMayBeTooHigh) {
  // The channel's mean flow (2/3) crosses a 25th of its diagonal (4.12) in 0.25 s, its fastest
  // (1) the whole of it in 4.12 s: a Backward Euler step between them may be too long for a
  // transient, one beyond is long on purpose, for the steady flow (each of its steps warned before).
  const struct {
    const char* dt;
    int warned;
  } cases[] = {{"1", 2}, {"10", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dt);
    FlowRun f = Channel(1, "0");
    f.steps = 3;
    f.dt = c.dt;
    Folder dir;
    std::string res;
    ASSERT_EQ(f.Run(dir, res).status, 0) << olvu_test::WithoutPlace(dir.read("flow.dat.err"));
    EXPECT_EQ(Count(dir.read("flow.dat.war"), "(Velocity x Time_Increment) too high"), c.warned);
  }
}

TEST(SteadyStateRuns, OnlyTheToleranceOfSolvedFieldsLowerTheSteadyNorm) {
  // Velocity and pressure tolerances 1e-6 with "SteadyNorm" 1e-7: the unsolved fields' default
  // tolerances (1e-10) once made it 1e-10 and the run 384 steps long; now it stops at 1e-7, as
  // with all six tolerances at 1e-6.
  FlowRun two = Cavity("0.25", 5, "1e-7");
  two.tolerances = "VelConvergenceNorm 1e-6 PreConvergenceNorm 1e-6";
  FlowRun six = Cavity("0.25", 5, "1e-7");
  six.tol = "1e-6";
  FlowRun tight = Cavity("0.25", 5, "1e-10");
  tight.tol = "1e-6";
  const int steps = SteadyStepIn(RunIt(two).o.out);
  EXPECT_EQ(steps, SteadyStepIn(RunIt(six).o.out));
  EXPECT_LT(steps, SteadyStepIn(RunIt(tight).o.out));
}

TEST(SteadyStateRuns, ChangeOfAFieldThatIsNotFiniteIsNotANumber) {
  // The driver stops the run with the divergence message on such a change.
  GridLayout g;
  g.flags = "Solve_NavierStokes Solve_Temperature";
  GridCase c(g);
  FluidDomain& d = c.d;
  d.StartNewStep();
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  struct Field {
    int k, var, var0;
  } fields[] = {{0, VelY, VelY0}, {1, Pres, Pres0}, {2, Temp, Temp0}};
  for (const Field& f : fields) {
    ReaVec& v = d.Var(f.var);
    ReaVec& v0 = d.Var(f.var0);
    v = 0.0, v0 = 0.0;
    v(3) = 0.5;
    EXPECT_GT(d.StepIncrement(f.k), 0) << f.k;
    EXPECT_TRUE(std::isfinite(d.StepIncrement(f.k))) << f.k;
    for (double bad : {inf, -inf, nan}) {
      v(2) = bad;
      EXPECT_TRUE(std::isnan(d.StepIncrement(f.k))) << f.k << " " << bad;
    }
    v = 0.0;
  }
}

TEST(SteadyStateRuns, AStepWithAnUnsolvedSystemIsNotSteady) {
  // Pressure solves cut to one unpreconditioned iteration leave every pressure system unsolved (its
  // viscous share has a solver of its own): the fields then change less than "SteadyNorm" per step (at step 291 of
  // the 16 x 16 cavity) while they are still off the steady solution, and a diverged solution
  // whose solves no longer reduce its residual stands still as well. Such a step is no steady
  // state: the run goes on to its last step and says why once. Its one iteration is no converged
  // one either: such steps said "Converged after 1 iterations"; now they print their step and time
  // alone.
  FlowRun f = Cavity("0.25", 1, "1e-4");
  f.steps = 400;
  f.solvers = "Symmetric Pressure Max_Iter 1 Tolerance 1e-12 Solver ConjugateGradient Preconditioner None;\n";
  Folder dir;
  std::string res;
  const Outcome o = f.Run(dir, res);
  ASSERT_EQ(o.status, 0) << olvu_test::WithoutPlace(dir.read("flow.dat.err"));
  EXPECT_EQ(SteadyStepIn(o.out), 0);
  EXPECT_NE(o.out.find("STEP = 400, TIME = 100\n"), std::string::npos);
  EXPECT_EQ(Count(o.out, ": Converged after "), 0);
  const std::string war = dir.read("flow.dat.war");
  const std::string why = "the fields changed less than SteadyNorm, but 1 linear systems of the step were not solved";
  EXPECT_NE(war.find(why), std::string::npos) << war.substr(0, 2000);
  EXPECT_EQ(war.find(why), war.rfind(why));
}

TEST(SteadyStateRuns, LongStepsConvergeUnderEveryLinearSolver) {
  // The pseudo-steps' momentum and pressure systems (the latter a Laplacian weighted node by node)
  // under each method and preconditioner a user may name: examples/cavity at steps of 1e6 s and of
  // 1 s (where its iterations turn to pseudo-steps) converges at every step to the answer of the
  // example's own solvers, and a box of tetrahedra whose lid moves does so in three dimensions.
  std::vector<std::string> cards;
  for (const char* method :
       {"BiConjugateGradient", "StabBiConjugateGradient", "GMRes Kdim 30", "SquaredConjugateGradient"})
    for (const char* pre : {"ILU", "Diagonal", "None"})
      cards.push_back(std::string("NonSymmetric Momentum Max_Iter 300 Tolerance 1e-8 Solver ") + method +
                      " Preconditioner " + pre + ";\n");
  for (const char* pre : {"IC", "ILU", "Diagonal", "None"})
    cards.push_back(std::string("Symmetric Pressure Max_Iter 300 Tolerance 1e-8 Solver ConjugateGradient "
                                "Preconditioner ") + pre + ";\n");
  for (const auto& [dt, steps] : {std::pair{"1e6", 3}, std::pair{"1", 3}}) {
    auto run = [&, dt = dt, steps = steps](const std::string& solvers) {
      Folder dir;
      dir.write("c.dat", Replace(ExampleCavity(dt, steps), "EndInitialDataFunctions;\n",
                                 "EndInitialDataFunctions;\n" + solvers));
      const Outcome o = dir.olvu({"-name", "c.dat"});
      EXPECT_EQ(o.status, 0) << olvu_test::WithoutPlace(dir.read("c.dat.err"));
      EXPECT_EQ(Count(o.out, ": Converged after "), steps);
      EXPECT_EQ(dir.read("c.dat.war").find("Not Solved"), std::string::npos);
      return dir.read("c.dat.res");
    };
    const std::string reference = run("");
    for (const std::string& card : cards) {
      SCOPED_TRACE(std::string("steps of ") + dt + " s, " + card);
      EXPECT_LT(Distance(run(card), reference), 2e-4);
    }
  }
  FlowRun box = LidCavity(4, "Solve_NavierStokes", 3, "1e6");
  box.grid.kind = GridKind::Tet4;
  box.grid.nz = 2;
  box.iterations = 300;
  const GridLayout g = box.grid;
  box.condition = [g](int i, int j, int k) {
    if (i == 0 || i == g.nx || j == 0 || k == 0 || k == g.nz) return Line(g.Id(i, j, k), Velocity(0));
    return j == g.ny ? Line(g.Id(i, j, k), Velocity(1)) : std::string();
  };
  Folder dir;
  std::string res;
  const Outcome o = box.Run(dir, res);
  ASSERT_EQ(o.status, 0) << olvu_test::WithoutPlace(dir.read("flow.dat.err"));
  EXPECT_EQ(Count(o.out, ": Converged after "), 3);
}

// A run of examples/backstep.py's data `arguments` (nx cells long): its outcome, warnings and
// where its flow reattaches to the lower wall, in channel heights: the last point of the first
// row of nodes above that wall at which u turns downstream, between nodes.
struct StepRun {
  Outcome o;
  std::string war;
  double reattachment = -1;
};

StepRun BackwardFacingStep(const std::string& arguments, int nx) {
  Folder dir;
  StepRun r;
  const std::string generate = "python3 " + std::string(OLVU_EXAMPLES_DIR) + "/backstep.py " + arguments;
  EXPECT_EQ(std::system((generate + " > " + dir.path("step.dat")).c_str()), 0);
  r.o = dir.olvu({"-name", "step.dat"});
  r.war = dir.read("step.dat.war");
  const auto u = LastBlock(dir.read("step.dat.res"), "VELOCITY");
  for (int i = 1; i <= nx; ++i) {
    const double a = u.at(i + nx + 1)[0], b = u.at(i + nx + 2)[0];
    if (a < 0 && b >= 0) r.reattachment = 30.0 / nx * (i - 1 + a / (a - b));
  }
  return r;
}

TEST(SteadyStateRuns, LongStepsGiveTheReattachmentOfABackwardFacingStep) {
  // The step at Re 100 on 60 x 8 cells, crossed by the flow in 20 s: steps of 25 s and of 1e6 s
  // give the reattachment that one iteration a step of 0.5 s reaches (1.146 channel heights),
  // every step converged; steps of 25 s stopped at their 200 iterations once.
  const StepRun reference = BackwardFacingStep("60 8 0.5 1 2000 100", 60);
  ASSERT_EQ(reference.o.status, 0);
  EXPECT_NEAR(reference.reattachment, 1.146, 0.01);
  for (const char* arguments : {"60 8 25 200 10 100", "60 8 1e6 1000 3 100"}) {
    SCOPED_TRACE(arguments);
    const StepRun r = BackwardFacingStep(arguments, 60);
    ASSERT_EQ(r.o.status, 0);
    ASSERT_GT(SteadyStepIn(r.o.out), 0);
    EXPECT_EQ(Count(r.o.out, ": Converged after "), SteadyStepIn(r.o.out));
    EXPECT_EQ(r.war.find("iterations may be necessary"), std::string::npos);
    EXPECT_NEAR(r.reattachment, reference.reattachment, 0.02 * reference.reattachment);
  }
}

TEST(SteadyStateRuns, ASolveThatMakesNoIterationShowsNoSteadyState) {
  // Linear tolerances of 1e-3 against a "SteadyNorm" of 1e-4: the warm-started momentum solves
  // meet their tolerance without an iteration from step 66 on, so the velocity's change was 0
  // and the run stopped there, "Steady State Found.", 0.01 lid speeds off the steady flow, with
  // nothing in .war. Such a change shows nothing: the run goes on, and says once which Tolerance
  // to tighten.
  FlowRun f = Cavity("0.1", 1, "1e-4");
  f.steps = 100;
  f.solvers = "NonSymmetric Momentum Max_Iter 300 Tolerance 1e-3 Solver GMRes Kdim 30 Preconditioner ILU;\n"
              "Symmetric Pressure Max_Iter 500 Tolerance 1e-3 Solver ConjugateGradient Preconditioner IC;\n";
  Folder dir;
  std::string res;
  const Outcome o = f.Run(dir, res);
  ASSERT_EQ(o.status, 0) << olvu_test::WithoutPlace(dir.read("flow.dat.err"));
  EXPECT_EQ(SteadyStepIn(o.out), 0);
  const std::string war = dir.read("flow.dat.war");
  const std::string why = "the Momentum solves stopped without an iteration at a residual of ";
  EXPECT_NE(war.find(why), std::string::npos) << war.substr(0, 2000);
  EXPECT_EQ(war.find(why), war.rfind(why));
  EXPECT_NE(war.find("Tighten the Tolerance on the \"NonSymmetric Momentum\" card to 1e-05 or less."),
            std::string::npos);
}

TEST(SteadyStateRuns, AChangeKnownOnlyToTheLinearToleranceShowsNoSteadyState) {
  // Every tolerance at 1e-3, the linear ones too, at steps of 0.1 s and one iteration each: the
  // solves stop anywhere within 1e-3 of their right-hand side, so the velocity is known to 1e-3
  // only, and a step whose change fell below 1e-3 by that noise was taken as steady (step 59,
  // 3.3e-3 lid speeds from the steady flow the same norms reach with solves of 1e-9 at step 64).
  // A steady state is taken only where the change with what the solves leave open meets
  // SteadyNorm: the run goes on (400 steps, 3.4e-4 from it) and says to tighten the Tolerance to
  // a tenth of what is asked.
  const auto run = [](const char* linear, std::string& res) {
    FlowRun f = Cavity("0.1", 1, "1e-3");
    f.steps = 400;
    f.tol = "1e-3";
    f.solvers = std::string("NonSymmetric Momentum Max_Iter 300 Tolerance ") + linear +
                " Solver GMRes Kdim 30 Preconditioner ILU;\nSymmetric Pressure Max_Iter 500 Tolerance " + linear +
                " Solver ConjugateGradient Preconditioner IC;\n";
    Folder dir;
    const Outcome o = f.Run(dir, res);
    EXPECT_EQ(o.status, 0) << olvu_test::WithoutPlace(dir.read("flow.dat.err"));
    return std::make_pair(o, dir.read("flow.dat.war"));
  };
  std::string tight, loose;
  const auto [t, tightWar] = run("1e-9", tight);
  const auto [l, looseWar] = run("1e-3", loose);
  ASSERT_GT(SteadyStepIn(t.out), 0);
  if (SteadyStepIn(l.out) > 0) ADD_FAILURE() << "steady at step " << SteadyStepIn(l.out);
  EXPECT_LT(Distance(loose, tight), 1e-3);
  EXPECT_EQ(tightWar.find("Tighten the Tolerance"), std::string::npos);
  EXPECT_NE(looseWar.find("Tighten the Tolerance on the \"NonSymmetric Momentum\" card to 0.0001 or less."),
            std::string::npos);
}

TEST(SteadyStateRuns, AnIterationThatLeavesASystemUnsolvedIsNotConverged) {
  // Momentum solves cut to one iteration leave both velocity systems unsolved in every iteration
  // of the two steps, yet each iteration moves the velocity less and less: the increments met
  // their tolerances and the steps said "Converged after 143 iterations" and "after 41". Such an
  // iteration is not converged: each step iterates to its limit, says there that its systems
  // were left unsolved and what to do, and the first refusal is explained once. The same card
  // with a limit the solves meet converges (after 61 and 40 iterations). Each system says "Not
  // Solved" once per step and the step's end how often (800 warnings, 80 kB, before).
  const std::string card = "NonSymmetric Momentum Tolerance 1e-10 Solver BiConjugateGradient Preconditioner Diagonal ";
  struct Case {
    const char* limit;
    bool starved;
  } cases[] = {{"Max_Iter 1", true}, {"Max_Iter 300", false}};
  const std::string atLimit = "More than 100 iterations may be necessary. Its last iteration left 2 linear systems "
                              "unsolved: raise the Max_Iter of the solver that \"Not Solved\" names";
  const std::string once = "the fields met their convergence tolerances, but 2 linear systems of the iteration were "
                           "not solved";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    FlowRun f = Cavity("0.25", 100, "0");
    f.steps = 2;
    f.solvers = card + c.limit + ";\n";
    Folder dir;
    std::string res;
    const Outcome o = f.Run(dir, res);
    ASSERT_EQ(o.status, 0) << olvu_test::WithoutPlace(dir.read("flow.dat.err"));
    const std::string war = dir.read("flow.dat.war");
    EXPECT_EQ(Count(o.out, ": Converged after "), c.starved ? 0 : 2);
    EXPECT_EQ(Count(o.out, atLimit), c.starved ? 2 : 0);
    EXPECT_EQ(Count(war, atLimit), c.starved ? 2 : 0);
    EXPECT_EQ(Count(war, once), c.starved ? 1 : 0);
    // The run's first unsolved solve at once, with what to do; then each step's end, once per system.
    EXPECT_EQ(Count(war, " -->\tNot Solved Momentum Fluid Velocity X after 1 Iterations."), c.starved ? 1 : 0);
    EXPECT_EQ(Count(war, "loosen a Tolerance the solver cannot reach"), c.starved ? 1 : 0);
    EXPECT_EQ(Count(war, ": Not Solved Momentum Fluid Velocity X in 100 solves of the step, each after 1 Iterations."),
              c.starved ? 2 : 0);
    EXPECT_EQ(Count(war, ": Not Solved Momentum"), c.starved ? 4 : 0);
    EXPECT_LT(war.size(), c.starved ? 4000u : 1000u);
  }
}

}  // namespace
}  // namespace olvu_test
