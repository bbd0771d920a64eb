// Whole runs with the eddy-viscosity models: the algebraic models on a linear shear flow against
// their formulas, every model keyword through a channel run with finite fields inside their
// clamps, and the turbulent channel between wall-law walls against the friction and log laws, at
// steps up to several turbulence time scales and under every linear solver.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/model/channelrun.h"

namespace {

using olvu_test::Folder;
using olvu_test::GridKind;
using olvu_test::GridLayout;
using olvu_test::FlowRun;
using olvu_test::LastBlock;
using olvu_test::Line;
using olvu_test::Velocity;
using olvu_test::WallChannel;
using olvu_test::ChannelFigures;
using olvu_test::WallFunctionChannel;
using olvu_test::WallResolvedChannel;
using olvu_test::ResolvedFigures;
using olvu_test::ReadFile;
using olvu_test::RunWallChannel;
using olvu_test::WallChannelRun;

// The thirteen model keywords.
constexpr const char* kModels[] = {"Solve_Kinetic_Energy", "Solve_Kinetic_Energy_2L", "Solve_Smagorinsky",
                                   "Solve_Mixing_Length",  "Solve_K_Omega",           "Solve_K_Omega_SST",
                                   "Solve_K_KT",           "Solve_Spalart_Allmaras",  "Solve_Baldwin_Lomax",
                                   "Solve_K_Epsilon",      "Solve_K_Epsilon_2L",      "Solve_K_Epsilon_LS",
                                   "Solve_K_Epsilon_LB"};

// The rectangle 3 x 4 of 8 x 8 cells (two 3-4-5 right triangles each) with u = 2 y imposed on its
// boundary and given inside at the start, k = 0.04 and l = 0.05: one step of the model `word`.
FlowRun Shear(const std::string& word) {
  FlowRun f;
  f.grid.kind = GridKind::Tri3;
  f.grid.nx = f.grid.ny = 8, f.grid.lx = 3, f.grid.ly = 4;
  f.grid.flags = "Solve_NavierStokes " + word + " TVscMaximum 1e6";
  f.grid.initial =
      "Function VelocityX \"2*Y\" [m/s];\nFunction EddyKineticEnergy \"0.04\" [m2/s2];\nFunction EddyLength \"0.05\" [m];\n";
  f.grid.properties = "Function Density \"1\" [Kg/m3];\nFunction Viscosity \"0.1\" [Kg/m.s];\n";
  f.steps = 1;
  const GridLayout g = f.grid;
  f.condition = [g](int i, int j, int) {
    if (i != 0 && j != 0 && i != g.nx && j != g.ny) return std::string();
    return Line(g.Id(i, j), Velocity(2.0 * g.ly * j / g.ny));
  };
  return f;
}

TEST(TurbulenceRun, AlgebraicModelsGiveTheirFormulaOnALinearShear) {
  // |S| = du/dy = 2 everywhere (the nodal gradient of a linear field is exact). Every triangle has
  // the edges 0.375, 0.5 and 0.625, so the nodal size h is their mean 0.5 everywhere; no wall is
  // near. Both values print exactly in the result file's six figures.
  const double S = 2, h = 0.5;
  const struct {
    const char* word;
    double nut;
  } cases[] = {{"Solve_Smagorinsky", S * (0.17 * h) * (0.17 * h)}, {"Solve_Mixing_Length", 0.05 * 0.05 * S}};
  for (const auto& c : cases) {
    Folder dir;
    std::string res;
    const auto r = Shear(c.word).Run(dir, res);
    ASSERT_EQ(r.status, 0) << c.word << "\n" << r.err;
    const auto nut = LastBlock(res, "EDDY_VISCO");
    ASSERT_EQ(nut.size(), 81u) << c.word;
    for (const auto& [node, v] : nut) EXPECT_NEAR(v[0], c.nut, 1e-6 * c.nut) << c.word << " node " << node;
  }
}

TEST(TurbulenceRun, EveryModelRunsAChannelWithFieldsInsideTheirClamps) {
  // Ratios of the clamps to the largest initial value of each field.
  const double kMax = 10, tMax = 100;
  const double k0 = 0.01, l0 = 0.05, nut0 = l0 * std::sqrt(k0);
  for (const char* model : kModels) {
    std::ostringstream flags;
    flags << model << " KenrMinimum 0.01 KenrMaximum " << kMax << " EpslMinimum 0.01 EpslMaximum " << kMax
          << " OmegMinimum 0.01 OmegMaximum " << kMax << " KtauMinimum 0.01 KtauMaximum " << kMax
          << " TVscMinimum 0.01 TVscMaximum " << tMax;
    FlowRun f = olvu_test::Channel(1, "0", flags.str(), 20, 6);
    f.steps = 8;
    f.dt = "0.1";
    f.grid.initial = "Function EddyKineticEnergy \"" + std::to_string(k0) + "\" [m2/s2];\nFunction EddyLength \"" +
                     std::to_string(l0) + "\" [m];\n";
    Folder dir;
    std::string res;
    const auto r = f.Run(dir, res);
    ASSERT_EQ(r.status, 0) << model << "\n" << r.err << olvu_test::WithoutPlace(dir.read("flow.dat.err"));
    const auto nut = LastBlock(res, "EDDY_VISCO");
    ASSERT_FALSE(nut.empty()) << model;
    for (const auto& [node, v] : nut) {
      ASSERT_TRUE(std::isfinite(v[0])) << model << " node " << node;
      EXPECT_GE(v[0], 0.01 * nut0 * (1 - 1e-9)) << model << " node " << node;
      EXPECT_LE(v[0], tMax * nut0 * (1 + 1e-9) + 1e-14) << model << " node " << node;
    }
    for (const char* block : {"EDDY_ENERGY", "EPSILON", "OMEGA"})
      for (const auto& [node, v] : LastBlock(res, block)) {
        ASSERT_TRUE(std::isfinite(v[0])) << model << " " << block << " node " << node;
        EXPECT_GT(v[0], 0) << model << " " << block << " node " << node;
      }
    for (const auto& [node, v] : LastBlock(res, "EDDY_ENERGY"))
      EXPECT_LE(v[0], kMax * k0 * (1 + 1e-9) + 1e-14) << model << " node " << node;
    const auto vel = LastBlock(res, "VELOCITY");
    for (const auto& [node, v] : vel) ASSERT_TRUE(std::isfinite(v[0]) && std::isfinite(v[1])) << model;
  }
}

TEST(TurbulenceRun, BaldwinLomaxWarnsThatTheEddyViscosityKeepsTheInitialData) {
  // The model has no operation: the run says so when the data is read, and after 8 steps of the
  // channel every node still has the initial nu_t = l sqrt(k) = 0.05 x 0.1 (six figures).
  FlowRun f = olvu_test::Channel(1, "0", "Solve_Baldwin_Lomax TVscMaximum 10", 20, 6);
  f.steps = 8;
  f.dt = "0.1";
  f.grid.initial = "Function EddyKineticEnergy \"0.01\" [m2/s2];\nFunction EddyLength \"0.05\" [m];\n";
  Folder dir;
  std::string res;
  const auto r = f.Run(dir, res);
  ASSERT_EQ(r.status, 0) << olvu_test::WithoutPlace(dir.read("flow.dat.err"));
  const std::string war = dir.read("flow.dat.war");
  EXPECT_NE(war.find("Solve_Baldwin_Lomax: the Baldwin-Lomax model is not solved; the eddy viscosity keeps the values "
                     "of the initial data"),
            std::string::npos)
      << war;
  const auto nut = LastBlock(res, "EDDY_VISCO");
  ASSERT_EQ(nut.size(), 21u * 7u);
  for (const auto& [node, v] : nut) EXPECT_NEAR(v[0], 0.005, 1e-8) << "node " << node;
}

TEST(TurbulenceRun, SmagorinskyGivesAFiniteEddyViscosityBelowPrandtlsOnTheChannel) {
  // The wall-function channel at Re_tau 2000, 200 steps of 2 s from the log law, a result block
  // every 50: an LES model on a mesh this coarse carries far less stress than the flow needs and
  // the channel accelerates, but at every node and block nu_t stays finite and between its floor
  // and Prandtl's (0.41 y)^2 |du/dy|, the Smagorinsky length never being above 0.41 y. The nodal
  // |du/dy| is a mean of the slopes of the cells on either side, so the larger of the two
  // bounds it (the floor, 10^-3 of the largest initial nu_t, where the middle has no shear).
  WallFunctionChannel t("Solve_Smagorinsky", 2000, 10, "2");
  t.c.steps = 200;
  t.c.output = 50;
  Folder dir;
  dir.write("ch.dat", t.c.Text());
  const auto r = dir.olvu({"-name", "ch.dat"});
  ASSERT_EQ(r.status, 0) << olvu_test::WithoutPlace(dir.read("ch.dat.err"));
  const std::string res = dir.read("ch.dat.res");
  const double floor = 1e-3 * 0.09 * t.utau * std::tanh(4.5556 * (t.h + t.offset));
  // Each output step's blocks start with its divergence; the first group is the initial data.
  const std::string head = "Result \"DIVERGENCE\" \"QUELMA\" ";
  int blocks = 0;
  for (std::size_t at = res.find(head, res.find(head) + 1); at != std::string::npos; at = res.find(head, at + 1)) {
    const std::string group = res.substr(at, res.find(head, at + 1) - at);
    const auto nut = LastBlock(group, "EDDY_VISCO"), u = LastBlock(group, "VELOCITY"), y = LastBlock(group, "DISTANCE");
    ASSERT_EQ(nut.size(), t.c.ys.size() * 3);
    ++blocks;
    for (int i = 0; i <= t.c.nx; ++i)
      for (std::size_t j = 0; j < t.c.ys.size(); ++j) {
        const int n = t.c.Id(i, int(j));
        auto slope = [&](std::size_t a) {
          return std::fabs(u.at(t.c.Id(i, int(a + 1)))[0] - u.at(t.c.Id(i, int(a)))[0]) / (t.c.ys[a + 1] - t.c.ys[a]);
        };
        const double s = std::fmax(j > 0 ? slope(j - 1) : 0.0, j + 1 < t.c.ys.size() ? slope(j) : 0.0);
        const double l = 0.41 * y.at(n)[0];
        ASSERT_TRUE(std::isfinite(nut.at(n)[0]) && std::isfinite(u.at(n)[0])) << "node " << n;
        EXPECT_GE(nut.at(n)[0], floor * (1 - 1e-4)) << "node " << n;
        EXPECT_LE(nut.at(n)[0], std::fmax(l * l * s, floor) * (1 + 1e-4)) << "node " << n;
      }
  }
  EXPECT_EQ(blocks, 4);
}

// Half-height delta = 0.5, nu = 2.5e-5 and the body force f = 0.00516 give u_tau = sqrt(f delta)
// and Re_tau = u_tau delta / nu = 1016, a bulk Reynolds number near 4e4 over the full height.
constexpr double kDelta = 0.5, kNu = 2.5e-5, kForce = 0.00516, kYplus = 30;

// The channel between two "YplusWall Yplus 30" walls with the eddy-viscosity model `model`, wall
// values of the second variable fixed, the turbulence stabilisation word `stab` and the epsilon
// reaction unlimited (at the centre line the production vanishes, and a limit tied to it would
// keep epsilon from decaying there). Rows 0.01 from each wall growing by 1.3 to the middle, 24
// cells across, two cells 0.025 long. It starts from the log law (wall offset y+ 30) with
// k = u_tau^2 / 0.3 and the length scale 0.2247 y capped near 0.05, and runs `steps` of 1 s.
WallChannel TurbulentChannel(const std::string& model, int steps, const std::string& stab = "TB_AdvecStab_2nd_Order") {
  WallChannel c;
  c.lx = 0.05, c.nu = kNu, c.f = kForce, c.steps = steps, c.dt = "1";
  std::vector<double> half{0};
  for (double h = 0.01; half.back() + h < kDelta - 0.5 * h; h *= 1.3) half.push_back(half.back() + h);
  c.ys = half;
  for (auto y = half.rbegin(); y != half.rend(); ++y) c.ys.push_back(2 * kDelta - *y);
  c.wall = "YplusWall Yplus 30";
  c.general = "OldLawOfTheWall";
  c.fluid = model + " FixTurbulenceOnBodies " + stab +
            " KenrMinimum 0.001 KenrMaximum 100 EpslMinimum 0.001 "
            "EpslMaximum 1000 OmegMinimum 0.001 OmegMaximum 1000 KtauMinimum 0.001 KtauMaximum 100 TVscMinimum 0.001 "
            "TVscMaximum 100 EddyKEnergy_Production_Limit 20 Epsilon_Production_Limit 2000 Epsilon_Reaction_Limit 1e20 "
            "Omega_Production_Limit 2000 Omega_Reaction_Limit 2000 EddyViscoT_Production_Limit 2000 "
            "EddyViscoT_Reaction_Limit 2000";
  const std::string y = "(0.5-abs(Y-0.5)+0.0148)";  // distance from the wall plus the offset of y+ 30
  c.initial = "Function VelocityX \"0.0508*(ln(" + y + "*2032)/0.41+5)\" [m/s];\nFunction EddyKineticEnergy \"0.0086\" "
              "[m2/s2];\nFunction EddyLength \"0.2247*" + y + "/(1+4.5*" + y + ")\" [m];\n";
  c.tolerance = "VelConvergenceNorm 1e-6 PreConvergenceNorm 1e-6";
  return c;
}

TEST(TurbulenceRun, KEpsilonChannelFollowsDeanAndTheLogLaw) {
  // Fully developed k-epsilon channel, 400 s (about 40 times delta / u_tau), with each order of
  // the turbulence stabilisation (the fourth, the default, has no word). The wall stress is
  // u*^2 ("OldLawOfTheWall"); in the steady state it carries the body force, u* = u_tau.
  // Cf = 2 u_tau^2 / U_m^2 against Dean's Cf = 0.073 Re_m^-1/4, Re_m = U_m 2 delta / nu (full
  // height), within 15%; u+ = u / u_tau against ln(y+) / 0.41 + 5.0, within 10%, at the nodes of
  // 30 < y+ < 0.2 Re_tau, y+ = Yplus + y u_tau / nu (the wall node sits at y+ = Yplus). The flow
  // is fully developed, so k and epsilon stay uniform along the channel to round-off.
  for (const char* stab : {"TB_AdvecStab_2nd_Order", "", "TB_AdvecStab_Auto"}) {
    SCOPED_TRACE(*stab ? stab : "fourth order");
    const WallChannel c = TurbulentChannel("Solve_K_Epsilon", 400, stab);
    Folder dir;
    dir.write("ch.dat", c.Text());
    const auto r = dir.olvu({"-name", "ch.dat"});
    ASSERT_EQ(r.status, 0) << olvu_test::WithoutPlace(dir.read("ch.dat.err"));
    const std::string res = dir.read("ch.dat.res");
    for (const char* block : {"EDDY_ENERGY", "EPSILON"}) {
      const auto x = LastBlock(res, block);
      for (std::size_t j = 0; j < c.ys.size(); ++j)
        for (int i = 1; i <= c.nx; ++i) {
          const double x0 = x.at(c.Id(0, int(j)))[0];
          ASSERT_NEAR(x.at(c.Id(i, int(j)))[0], x0, 1e-6 * x0) << block << " row " << j;
        }
    }
    const auto v = LastBlock(res, "VELOCITY");
    const double utau = std::sqrt(kForce * kDelta), retau = utau * kDelta / kNu;
    double um = 0;
    for (std::size_t j = 0; j + 1 < c.ys.size(); ++j)
      um += 0.5 * (v.at(c.Id(0, int(j)))[0] + v.at(c.Id(0, int(j + 1)))[0]) * (c.ys[j + 1] - c.ys[j]);
    um /= 2 * kDelta;
    const double cf = 2 * utau * utau / (um * um), dean = 0.073 * std::pow(um * 2 * kDelta / kNu, -0.25);
    EXPECT_NEAR(cf / dean, 1, 0.15) << "Cf " << cf << " Dean " << dean;
    // Reichardt's u+ at y+ 30 ties the wall speed to u*.
    const double wallUplus = 7.8 * (1 - std::exp(-kYplus / 11) - (kYplus / 11) * std::exp(-0.33 * kYplus)) +
                             2.5 * std::log(1 + 0.41 * kYplus);
    EXPECT_NEAR(v.at(c.Id(0, 0))[0] / wallUplus, utau, 0.02 * utau);
    int checked = 0;
    for (std::size_t j = 0; j < c.ys.size(); ++j) {
      const double yplus = kYplus + c.ys[j] * utau / kNu;
      if (yplus <= 30 || yplus >= 0.2 * retau) continue;
      ++checked;
      const double law = std::log(yplus) / 0.41 + 5.0;
      EXPECT_NEAR(v.at(c.Id(1, int(j)))[0] / utau / law, 1, 0.10) << "y+ " << yplus;
    }
    EXPECT_GE(checked, 4);
  }
}

TEST(TurbulenceRun, EveryModelRunsTheWallLawChannel) {
  // 40 s of the channel above: every keyword ends normally with finite fields inside their
  // clamps (the ratios of the channel's card times the largest initial value).
  const double k0 = 0.0086, lmax = 0.2247 * (0.5148) / (1 + 4.5 * 0.5148);
  const struct {
    const char* block;
    double lo, hi;
  } fields[] = {{"EDDY_ENERGY", 0.001 * k0, 100 * k0}, {"EDDY_VISCO", 0.0, 100 * lmax * std::sqrt(k0)}};
  for (const char* model : kModels) {
    const WallChannel c = TurbulentChannel(model, 40);
    Folder dir;
    dir.write("ch.dat", c.Text());
    const auto r = dir.olvu({"-name", "ch.dat"});
    ASSERT_EQ(r.status, 0) << model << "\n" << olvu_test::WithoutPlace(dir.read("ch.dat.err"));
    const std::string res = dir.read("ch.dat.res");
    for (const auto& [node, u] : LastBlock(res, "VELOCITY"))
      ASSERT_TRUE(std::isfinite(u[0]) && std::isfinite(u[1])) << model << " node " << node;
    for (const auto& f : fields)
      for (const auto& [node, x] : LastBlock(res, f.block)) {
        ASSERT_TRUE(std::isfinite(x[0])) << model << " " << f.block << " node " << node;
        EXPECT_GE(x[0], f.lo * (1 - 1e-6)) << model << " " << f.block << " node " << node;
        EXPECT_LE(x[0], f.hi * (1 + 1e-6)) << model << " " << f.block << " node " << node;
      }
    for (const char* block : {"EPSILON", "OMEGA"})
      for (const auto& [node, x] : LastBlock(res, block))
        ASSERT_TRUE(std::isfinite(x[0]) && x[0] > 0) << model << " " << block << " node " << node;
  }
}

// The fully developed channel of `model` at `retau` (21 nodes across: 10 rows per half from 20
// wall units), steps of `dt`, against the physics: steady; the walls carry the drive (momentum
// balance, 0.5%); c_f within `cf` of Dean's 0.073 Re_m^-1/4 at the run's own Re_m; with `uplus`
// above 0, the log layer 50 <= y+ <= 400 with its von Karman slope 0.38-0.45 and u+ within
// `uplus` of ln y+ / 0.41 + 5.2. Its c_f over Dean's into `cfDean` when given.
void ExpectChannelPhysics(const char* model, double retau, const char* dt, double cf, double uplus,
                          double* cfDean = nullptr) {
  SCOPED_TRACE(std::string(model) + " at Re_tau " + std::to_string(int(retau)) + ", steps of " + dt + " s");
  const WallFunctionChannel t(model, retau, 10, dt);
  const WallChannelRun r = RunWallChannel(t.c);
  ASSERT_EQ(r.o.status, 0) << r.err;
  const ChannelFigures g = t.Measure(r.res, r.forces, r.o.out);
  if (cfDean) *cfDean = g.cfDean;
  EXPECT_GT(g.steadyStep, 0);
  EXPECT_NEAR(g.balance, 1, 0.005);
  EXPECT_NEAR(g.cfDean, 1, cf) << "Re_m " << g.rem;
  if (uplus <= 0) return;
  ASSERT_GE(g.logNodes, 4);
  EXPECT_GE(g.kappa, 0.38);
  EXPECT_LE(g.kappa, 0.45);
  EXPECT_LT(g.uplusDev, uplus);
}

constexpr const char* kWallFunctionModels[] = {"Solve_K_Epsilon", "Solve_K_Omega", "Solve_K_Omega_SST"};

// One model's row of a channel table and its tolerances; `limited`: a solve of the row's runs
// meets the limit on a turbulence field's change.
struct ModelCase {
  const char* model;
  double cf, uplus;
  bool limited = false;
};

// A row prints as its keyword.
void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.model; }

// The row's name: the keyword without "Solve_".
std::string CaseName(const ::testing::TestParamInfo<ModelCase>& info) { return info.param.model + 6; }

// Steps of 2 s (u_tau = 0.046, delta / u_tau = 22 s), each model from the log law with its own
// length scale (WallFunctionChannel::EddyLength) to its steady state, in 250 to 850 steps.
// Dean's c_f within 8% for the two-equation models and 10% for the others; the one-equation
// working viscosity leaves u+ up to 6% above the log law at y+ 50, the others within 5%.
// The steady state is the equations', not the step's or the start's: steps 20 times as long,
// and the start from a uniform flow (WallFunctionChannel::StartUniform), reach the same c_f
// within 0.5%, in 40 to 80 steps of 40 s. k-k tau's source and reaction capped by the range of
// k tau over the step held it at c_f 0.54 at 40 s, and its k, whose sink k^2 / nu_t the solve
// took at the last k, alternated from step to step without the caps.
//
// So on coarser meshes, 8 rows per half, equal or growing from 20 wall units: from either start,
// steps of 50 s reach the mesh's own state at 0.5 s within 0.5% and stop as steady at "SteadyNorm"
// 1e-7, in 40 to 90 steps. The split's production on the consistent mass gave SST a second state
// from the uniform start on the equal rows (c_f 3% off); the production of the step's start kept
// k-epsilon (on the growing rows, and from the uniform start on both) and k-omega (on the growing
// rows from the uniform start) changing by about 1e-6 a step, never steady. The limit on a
// solve's change binds only in k-k tau's first step from the uniform start, which says so once.
class LogLayerChannel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(LogLayerChannel, FollowsDeanAndTheLogLawAtReTau2000AtAnyStepFromAnyStart) {
  const char* model = GetParam().model;
  double cf = 0;
  ExpectChannelPhysics(model, 2000, "2", GetParam().cf, GetParam().uplus, &cf);
  for (const char* dt : {"2", "40"})
    for (bool uniform : {false, true}) {
      if (!uniform && dt[0] == '2') continue;  // the run above
      SCOPED_TRACE(std::string(model) + ", steps of " + dt + (uniform ? " s from a uniform flow" : " s"));
      WallFunctionChannel t(model, 2000, 10, dt);
      if (uniform) t.StartUniform(model);
      const WallChannelRun r = RunWallChannel(t.c);
      ASSERT_EQ(r.o.status, 0) << r.err;
      const ChannelFigures g = t.Measure(r.res, r.forces, r.o.out);
      EXPECT_GT(g.steadyStep, 0);
      EXPECT_NEAR(g.cfDean / cf, 1, 0.005);
    }
  int limited = 0;  // runs whose .war says a solve met the limit
  for (double firstYplus : {1e4, 20.0}) {
    const auto run = [&](const char* dt, bool uniform, const char* steadyNorm, int steps) {
      SCOPED_TRACE(std::string(model) + (firstYplus > 20 ? ", equal rows" : ", growing rows") + ", steps of " + dt +
                   (uniform ? " s from a uniform flow" : " s"));
      WallFunctionChannel t(model, 2000, 8, dt, firstYplus, steadyNorm);
      if (uniform) t.StartUniform(model);
      t.c.steps = steps;
      const WallChannelRun r = RunWallChannel(t.c);
      EXPECT_EQ(r.o.status, 0) << r.err;
      const ChannelFigures g = t.Measure(r.res, r.forces, r.o.out);
      EXPECT_GT(g.steadyStep, 0);
      // Said once for a field, by the first solve of the run where it binds.
      const std::string said = " the solve was held to half the field's upper clamp, ";
      const auto at = r.war.find(said);
      if (at != std::string::npos) {
        ++limited;
        EXPECT_EQ(r.war.find(said, at + 1), std::string::npos) << r.war;
        EXPECT_NE(r.war.find("Fluid turbulence: Kt: at step 1" + said), std::string::npos) << r.war;
      }
      return g.cfDean;
    };
    const double reference = run("0.5", false, "1e-6", 5000);
    for (bool uniform : {false, true}) EXPECT_NEAR(run("50", uniform, "1e-7", 150) / reference, 1, 0.005);
  }
  EXPECT_EQ(limited > 0, GetParam().limited);
}

INSTANTIATE_TEST_SUITE_P(EveryModelWithALogLayer, LogLayerChannel,
                         ::testing::Values(ModelCase{"Solve_K_Epsilon", 0.08, 0.05}, ModelCase{"Solve_K_Omega", 0.08, 0.05},
                                           ModelCase{"Solve_K_Omega_SST", 0.08, 0.05},
                                           ModelCase{"Solve_K_KT", 0.08, 0.05, true},
                                           ModelCase{"Solve_Spalart_Allmaras", 0.10, 0.07},
                                           ModelCase{"Solve_Kinetic_Energy", 0.10, 0.05},
                                           ModelCase{"Solve_Mixing_Length", 0.10, 0.05}),
                         CaseName);

TEST(TurbulenceRun, ARestartUnderAnotherModelGoesOnToThatModelsSteadyState) {
  // The wall-function channel at Re_tau 2000 of 8 rows per half, steps of 50 s, "SteadyNorm"
  // 1e-7, run to its steady state under one model, then restarted under another: the flow of the
  // first model changes by little in the steps after the switch while the second model's fields
  // settle, and the steady test once took it at the first step. The restarted run goes on to the
  // second model's steady state: c_f within 0.5% of the second model's run from the log-law start
  // (the models' states lie 1.7-4% apart), steady no earlier than five steps after the restart.
  struct Switch {
    const char *from, *to;
  } const switches[] = {{"Solve_K_Epsilon", "Solve_K_Omega"},
                        {"Solve_K_Epsilon", "Solve_K_Omega_SST"},
                        {"Solve_K_Omega", "Solve_K_Epsilon"}};
  for (const Switch& s : switches) {
    SCOPED_TRACE(std::string(s.from) + " to " + s.to);
    WallFunctionChannel unbroken(s.to, 2000, 8, "50", 20, "1e-7");
    unbroken.c.steps = 400;
    const WallChannelRun u = RunWallChannel(unbroken.c);
    ASSERT_EQ(u.o.status, 0) << u.err;
    const ChannelFigures reference = unbroken.Measure(u.res, u.forces, u.o.out);
    ASSERT_GT(reference.steadyStep, 0);

    Folder dir;
    WallFunctionChannel first(s.from, 2000, 8, "50", 20, "1e-7");
    first.c.steps = 400;
    dir.write("ch.dat", first.c.Text());
    const olvu_test::Outcome f = dir.olvu({"-name", "ch.dat"});
    ASSERT_EQ(f.status, 0) << dir.read("ch.dat.err");
    const ChannelFigures before = first.Measure(dir.read("ch.dat.res"), dir.read("ch.dat.for"), f.out);
    ASSERT_GT(before.steadyStep, 0);
    EXPECT_GT(std::fabs(before.cfDean / reference.cfDean - 1), 0.015);

    WallFunctionChannel second(s.to, 2000, 8, "50", 20, "1e-7");
    second.c.steps = 1000;
    second.c.general = "Restart";
    dir.write("ch.dat", second.c.Text());
    const olvu_test::Outcome r = dir.olvu({"-name", "ch.dat"});
    ASSERT_EQ(r.status, 0) << dir.read("ch.dat.err");
    const ChannelFigures after = second.Measure(dir.read("ch.dat.res"), dir.read("ch.dat.for"), r.out);
    EXPECT_GT(after.steadyStep, before.steadyStep + 5);
    EXPECT_NEAR(after.cfDean / reference.cfDean, 1, 0.005);
    EXPECT_NE(dir.read("ch.dat.war").find("Restart file written under another turbulence model than the data's"),
              std::string::npos);
  }
}

// The channel at Re_tau 395 between no-slip walls, first row 1 wall unit off them, 30 rows per
// half, steps of 4 s (delta / u_tau = 17.5 s), from a resolved wall layer to the steady state,
// in 250 to 330 steps. References: the DNS's bulk speed U_b+ = 17.5 (c_f = 2 / U_b+^2, bulk
// Reynolds number 13,800) and the law of the wall, u+ = y+ below y+ 5, ln y+ / 0.41 + 5.2
// from 30 to 300, Reichardt's profile between: c_f within 10% and u+ within 10%, but for the
// two-layer k-epsilon model, whose buffer layer carries too much stress, as two-layer models
// do (u+ 6% below the law from y+ 10 on, c_f 12% above the DNS). Launder-Sharma's k without
// its wall dissipation piles up at the wall (U_b+ 8), and without the source of the profile's
// curvature in the buffer layer (U_b+ 16 on 30 rows); Lam-Bremhorst's dissipation, whose
// production exceeds its destruction across the wall layer, grew within each step's
// iterations and killed k (U_b+ 27 to 130); the two-layer near-wall viscosity 0.09 times too
// small left the buffer layer laminar (U_b+ 38).
class WallResolvedChannelRun : public ::testing::TestWithParam<ModelCase> {};

TEST_P(WallResolvedChannelRun, FollowsTheDnsAtReTau395) {
  const ModelCase& c = GetParam();
  const WallResolvedChannel t(c.model, 395, 30, "4");
  const WallChannelRun r = RunWallChannel(t.c);
  ASSERT_EQ(r.o.status, 0) << r.err;
  const ResolvedFigures g = t.Measure(r.res, r.forces, r.o.out);
  EXPECT_GT(g.steadyStep, 0);
  EXPECT_NEAR(g.balance, 1, 0.005);
  EXPECT_NEAR(g.cfRatio, 1, c.cf) << "U_b+ " << g.ubPlus;
  ASSERT_GE(g.checked, 25);
  EXPECT_LT(g.uplusDev, c.uplus) << "worst at y+ " << g.worstYplus;
}

INSTANTIATE_TEST_SUITE_P(LowReynoldsAndTwoLayerModels, WallResolvedChannelRun,
                         ::testing::Values(ModelCase{"Solve_K_Epsilon_LS", 0.10, 0.10},
                                           ModelCase{"Solve_K_Epsilon_LB", 0.10, 0.10},
                                           ModelCase{"Solve_K_Epsilon_2L", 0.14, 0.10},
                                           ModelCase{"Solve_Kinetic_Energy_2L", 0.10, 0.10}),
                         CaseName);

TEST(TurbulenceRun, WallFunctionChannelFollowsDeanAtReTau395) {
  // The wall node 7.6% of delta from the wall; c_f within 12% of Dean's (the DNS itself lies 3.6%
  // below it there).
  for (const char* model : kWallFunctionModels) ExpectChannelPhysics(model, 395, "1", 0.12, 0);
}

TEST(TurbulenceRun, KEpsilonChannelIsSteadyAtStepsOfEightTurbulenceTimes) {
  // Steps of 4 s, eight times k / epsilon at the first nodes: the dissipation of epsilon, taken
  // with epsilon from the last iteration, made every iteration overshoot, the steps alternate and
  // the velocity blow up to a singular momentum system. The same steady figures as at 2 s.
  ExpectChannelPhysics("Solve_K_Epsilon", 2000, "4", 0.08, 0.05);
}

TEST(TurbulenceRun, KEpsilonChannelThatDivergesStopsSayingWhere) {
  // Two k-epsilon channels whose iterations diverge; each stops with the step and the speed its
  // velocity ran away to, past what its data drive, before any solver fails.
  // - Driven by a force of 2.5 s^-1 times its own speed, which grows the velocity as e^(2.5 t)
  //   without bound: at steps of 2 s each iteration, which takes the force with the last one's
  //   velocity, grows the velocity fivefold, past 30 times the force's impulse over the step at
  //   its start at the third iteration. Such a run once went on to stand still with the velocity
  //   at -5e9 m/s and ended as if it had succeeded, or met a singular momentum system.
  // - examples/channel_turbulent under Crank-Nicolson at steps of 5000 s (10^4 times the time the
  //   flow takes to cross it): no step converges, its pressure grows from rounding about twofold a
  //   step, and from step 44 its iterations swing the velocity ever wider. At step 44 the
  //   incomplete Cholesky factor of the pressure met a pivot below 0 and the run ended with
  //   "Singular system found in Pressure"; the factor now raises its diagonal there.
  WallFunctionChannel t("Solve_K_Epsilon", 2000, 10, "2");
  t.c.steps = 300;
  t.c.acceleration = "2.5*Vx";
  std::string example = ReadFile(std::string(OLVU_EXAMPLES_DIR) + "/channel_turbulent");
  using Change = std::pair<std::string, std::string>;
  for (const auto& [from, to] : {Change{"Integration_Scheme Backward_Euler", "Integration_Scheme Crank_Nicolson"},
                                 Change{"Time_Increment \"0.5\"", "Time_Increment \"5000\""}}) {
    ASSERT_NE(example.find(from), std::string::npos) << from;
    example.replace(example.find(from), from.size(), to);
  }
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c ? "channel_turbulent under Crank-Nicolson at 5000 s" : "channel driven by its own speed");
    std::string err;
    int status = 0;
    if (c == 0) {
      const WallChannelRun r = RunWallChannel(t.c);
      status = r.o.status, err = r.err;
    } else {
      Folder dir;
      dir.write("ch.dat", example);
      status = dir.olvu({"-name", "ch.dat"}).status;
      err = dir.read("ch.dat.err");
    }
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("Fluid nonlinear algorithm diverged at step "), std::string::npos) << err;
    EXPECT_NE(err.find("the velocity reached "), std::string::npos) << err;
    EXPECT_NE(err.find(" times the largest speed its data can drive ("), std::string::npos) << err;
    EXPECT_EQ(err.find("Singular"), std::string::npos) << err;
  }
}

// `steps` of the channel `c` with each method and preconditioner of the momentum and turbulence
// systems ("NonSymmetric", at most `iterations`) and of the pressure ("Symmetric"), every step
// iterated until it converges (VelConvergenceNorm 1e-8): the answer of each step's equations,
// which every pair gives to the six figures of the result file (one unit of the sixth figure,
// the printing's rounding) as GMRES with incomplete LU at 1e-12 gives it, with no system left
// unsolved and no step stopped at its iteration limit (an unconverged step's answer is that of
// its last iterate, not of its equations).
void ExpectTheSameChannelUnderEverySolver(WallChannel c, int steps, int iterations) {
  std::vector<std::string> cards;
  for (const char* method :
       {"BiConjugateGradient", "StabBiConjugateGradient", "GMRes Kdim 30", "SquaredConjugateGradient"})
    for (const char* pre : {"ILU", "Diagonal", "None"})
      cards.push_back("NonSymmetric Momentum Max_Iter " + std::to_string(iterations) + " Tolerance 1e-10 Solver " +
                      method + " Preconditioner " + pre + ";\n");
  for (const char* pre : {"IC", "ILU", "Diagonal", "None"})
    cards.push_back(std::string("Symmetric Pressure Max_Iter 300 Tolerance 1e-10 Solver ConjugateGradient "
                                "Preconditioner ") + pre + ";\n");
  c.steps = steps;
  c.tolerance = "VelConvergenceNorm 1e-8 PreConvergenceNorm 1e-8";
  auto velocities = [&](const std::string& solvers) {
    c.solvers = solvers;
    // The channel's data stop a step at 5 iterations: 60 give every step room to converge.
    std::string text = c.Text();
    const std::string five = " Max_Iterations 5 ";
    const auto at = text.find(five);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) text.replace(at, five.size(), " Max_Iterations 60 ");
    Folder dir;
    dir.write("ch.dat", text);
    const auto r = dir.olvu({"-name", "ch.dat"});
    EXPECT_EQ(r.status, 0) << olvu_test::WithoutPlace(dir.read("ch.dat.err"));
    const std::string war = dir.read("ch.dat.war");
    EXPECT_EQ(war.find("Not Solved"), std::string::npos) << war;
    EXPECT_EQ(war.find("iterations may be necessary"), std::string::npos) << war;
    std::vector<double> u;
    for (const auto& [node, v] : LastBlock(dir.read("ch.dat.res"), "VELOCITY")) u.push_back(v[0]);
    return u;
  };
  const std::vector<double> ref =
      velocities("NonSymmetric Momentum Max_Iter 300 Tolerance 1e-12 Solver GMRes Kdim 30 Preconditioner ILU;\n");
  ASSERT_EQ(ref.size(), c.ys.size() * 3);
  for (const std::string& card : cards) {
    SCOPED_TRACE(card);
    const std::vector<double> u = velocities(card);
    ASSERT_EQ(u.size(), ref.size());
    for (std::size_t i = 0; i < u.size(); ++i) {
      const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(ref[i]) + 1e-300)) - 5);
      EXPECT_NEAR(u[i], ref[i], 1.01 * unit) << i;
    }
  }
}

TEST(TurbulenceRun, KEpsilonChannelAgreesUnderEveryLinearSolver) {
  // 20 steps of 2 s of the wall-function channel, bulk speed near 1, each converged in 15 to 20
  // iterations. On these rows (graded 1:20 in size and ten times more in viscosity) squared
  // conjugate gradients with the diagonal or no preconditioner break down, their residual
  // jumping by 10^4 and more, and must start again from their best iterate to converge.
  ExpectTheSameChannelUnderEverySolver(WallFunctionChannel("Solve_K_Epsilon", 2000, 10, "2").c, 20, 2000);
}

TEST(TurbulenceRun, WallResolvedChannelAgreesUnderEveryLinearSolver) {
  // 10 steps of 0.25 s of the Launder-Sharma wall-resolved channel, bulk speed near 1, each
  // converged in 18 to 36 iterations (steps of 1 s and more do not converge in 40). On these rows
  // (1:35 in size, the wall layer's eddy viscosity from 0 to 50 nu) the residual of squared
  // conjugate gradients without a preconditioner peaks at 10^13 times the right-hand side; it
  // stopped on the residual its recurrences update, below 10^-12, while b - A x stood at 10^-2,
  // and its velocities came out 1.5 10^-2 from the others (2.3 10^-4 after 10 steps of 4 s
  // stopped at 5 iterations each).
  ExpectTheSameChannelUnderEverySolver(WallResolvedChannel("Solve_K_Epsilon_LS", 395, 30, "0.25").c, 10, 10000);
}

}  // namespace
