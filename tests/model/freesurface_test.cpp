// The free surface: its matrices against hand calculations, the elevation solve in the start
// phase and in late steps, an Airy standing wave in a slab, still water, the result blocks and
// sink-and-trim lines of a run, and the faults of its data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bodies/freesmesh.h"
#include "foundation/threads.h"
#include "solvers/sparsematrix.h"
#include "tests/model/channelrun.h"
#include "tests/model/slab.h"

namespace olvu_test {
namespace {

// Every block `name` of a result text: time -> node -> first component.
std::map<double, std::map<int, double>> AllBlocks(const std::string& res, const std::string& name) {
  std::map<double, std::map<int, double>> out;
  const std::string head = "Result \"" + name + "\" \"KORIB\" ";
  for (auto at = res.find(head); at != std::string::npos; at = res.find(head, at + 1)) {
    const double t = std::stod(res.substr(at + head.size()));
    const auto begin = res.find("Values\n", at) + 7;
    std::istringstream in(res.substr(begin, res.find("End Values", begin) - begin));
    for (int node; in >> node;) in >> out[t][node];
  }
  return out;
}

// The first sloshing mode of the tank of length 2 and depth 0.75 (k = pi / 2, kh = 1.18), 5 mm
// high, released from rest: linear theory gives omega^2 = g k tanh(k h), T = 1.7602 s.
struct StandingWave {
  static constexpr double kLength = 2, kDepth = 0.75, kAmplitude = 0.005;
  static double K() { return M_PI / kLength; }
  static double Period() { return 2 * M_PI / std::sqrt(9.81 * K() * std::tanh(K() * kDepth)); }

  double mode = 0;    // the cos(kx) mode of the elevation after three periods
  double peak = 0;    // the largest |elevation| over the three periods
  double period = 0;  // twice the mean spacing of the mode's zero crossings
  std::string sat;    // the sink-and-trim file
  std::map<double, std::map<int, double>> elevation;  // every elevation block of the run
  std::function<std::string(const std::string&)> edit;  // applied to the data file, when set
  double current = 0;  // the water's and the end walls' horizontal velocity
  int flips = 0;       // the steps at which the surface's downstream end node changed sign

  // The tank of nx x nz cells, three periods of 40 steps, viscosity nu, the free-surface words
  // `frees` and the words `flags` on the fluid definition; only the elevation is written.
  static Slab Tank(bool plane, int nx, int nz, double nu, const std::string& frees, const std::string& flags) {
    Slab s(nx, nz, 120, Period() / 40, plane);
    s.f.grid.lx = kLength;
    s.depth = kDepth, s.amplitude = kAmplitude;
    s.f.grid.flags += flags;
    std::ostringstream props;
    props << "Function Density \"1\" [Kg/m3];\nFunction Viscosity \"" << nu << "\" [Kg/m.s];\n";
    s.f.grid.properties = props.str();
    s.frees = frees;
    s.results = "WriteResultsData Beta;\n";
    return s;
  }
  // Runs the tank with the elevation scheme `scheme`; the .err text when the run fails.
  std::string Run(bool plane, int nx, int nz, double nu, const std::string& scheme, const std::string& flags) {
    Slab s = Tank(plane, nx, nz, nu, "Integration_Scheme " + scheme, flags);
    if (current != 0) {
      std::ostringstream u;
      u << current;
      s.f.grid.initial = "Function VelocityX \"" + u.str() + "\" [m/s];\n";
      s.f.condition = [wall = s.f.condition, u = u.str()](int i, int j, int k) {
        return Replace(wall(i, j, k), "Velc 0 0 0 Fix 1", "Velc " + u + " 0 0 Fix 1");
      };
    }
    Folder dir;
    if (edit) {
      dir.write("flow.dat", edit(s.Text()));
      if (dir.olvu({"-name", "flow.dat", plane ? "-2D" : "-3D"}).status != 0)
        return olvu_test::WithoutPlace(dir.read("flow.dat.err")) + " ";
    } else if (s.Run(dir).status != 0) {
      return olvu_test::WithoutPlace(dir.read("flow.dat.err")) + " ";
    }
    sat = dir.exists("flow.dat.sat") ? dir.read("flow.dat.sat") : "missing";
    std::vector<double> times, modes;
    const std::string res = dir.read("flow.dat.res");
    elevation = AllBlocks(res, "WAVE_ELEVATION");
    double last = 0;
    for (const auto& [t, values] : elevation) {
      if (t == 0) continue;
      const double e = values.at(s.Surface(nx));
      flips += e * last < 0;
      last = e;
    }
    Modes(s, res, K(), times, modes, peak);
    if (times.size() != 121) return "too few blocks";
    period = MeanPeriod(times, modes);
    if (period == 0) return "too few zero crossings";
    mode = modes.back();
    return "";
  }
  // The cos(k x) mode of every elevation block of `res` by the trapezoidal rule along x (in a slab
  // the mean of its two rows), and the largest |elevation| of a node into `peak`.
  static void Modes(const Slab& s, const std::string& res, double k, std::vector<double>& times,
                    std::vector<double>& modes, double& peak) {
    const int nx = s.f.grid.nx, nz = s.Layers();
    for (const auto& [t, values] : AllBlocks(res, "WAVE_ELEVATION")) {
      double m = 0, w = 0;
      for (int i = 0; i <= nx; ++i) {
        const double x = s.f.grid.lx * i / nx, c = std::cos(k * x), end = i == 0 || i == nx ? 0.5 : 1;
        double e = values.at(s.Surface(i));
        if (!s.plane) e = 0.5 * (e + values.at(s.f.grid.Id(i, 1, nz)));
        m += end * e * c, w += end * c * c;
        for (int j = 0; j <= (s.plane ? 0 : 1); ++j)
          peak = std::fmax(peak, std::fabs(values.at(s.plane ? s.Surface(i) : s.f.grid.Id(i, j, nz))));
      }
      times.push_back(t), modes.push_back(m / w);
    }
  }
  // Twice the mean spacing of the zero crossings of a mode's series (0 with fewer than two).
  static double MeanPeriod(const std::vector<double>& times, const std::vector<double>& modes) {
    std::vector<double> crossings;
    for (std::size_t n = 1; n < modes.size(); ++n)
      if ((modes[n - 1] > 0) != (modes[n] > 0))
        crossings.push_back(times[n - 1] + (times[n] - times[n - 1]) * modes[n - 1] / (modes[n - 1] - modes[n]));
    if (crossings.size() < 2) return 0;
    return 2 * (crossings.back() - crossings.front()) / double(crossings.size() - 1);
  }
};

// 16 x 4 cells, 40 steps a period, three periods (the wall nodes once fed short waves that grew
// the mode 2.4 times on 40 x 10 cells), in the plane or a slab. The mode keeps at most 1.02 of its
// height and no node passes 1.05 of it. Nearly inviscid, it loses at most 5% (numerical damping of
// this mesh); with nu = 0.01 it decays as exp(-nu k^2 t), within 0.03: the viscous term in its
// Laplacian form dissipates nu |grad u|^2, half of what a stress-free surface would. The period is
// within 3% of linear theory and closer on 16 x 4 than on 8 x 2. The second-order pressure
// stabilisation dissipates more: it must not gain either. Every elevation scheme keeps the wave:
// Adams-Bashforth once kept 0.47 of it after three periods and the three-level FIC scheme ran
// 22.5% slow. A plane run leaves the sink-and-trim file empty. The first case's wave into `plain`.
void StandingWaves(bool plane, StandingWave* plain = nullptr) {
  const struct {
    double nu;
    const char* scheme;
    const char* flags;
    bool refine;
  } cases[] = {
      {1e-4, "Backward_Euler", "", true}, {1e-4, "Crank_Nicolson", "", false}, {1e-2, "Backward_Euler", "", false},
      {1e-2, "Crank_Nicolson", "", false}, {1e-4, "Backward_Euler", " NS_PressStab_2nd_Order", false},
      {1e-4, "Forward_Euler", "", false},  {1e-4, "Adams_Bashforth_2", "", false},
      {1e-4, "Stabilised_FIC", "", false},
  };
  const double T = StandingWave::Period(), a = StandingWave::kAmplitude, k = StandingWave::K();
  for (const auto& c : cases) {
    if (plane && *c.flags) continue;
    SCOPED_TRACE(std::string(plane ? "2D " : "3D ") + c.scheme + " nu " + std::to_string(c.nu) + c.flags);
    StandingWave w;
    ASSERT_EQ(w.Run(plane, 16, 4, c.nu, c.scheme, c.flags), "");
    EXPECT_LE(w.mode, 1.02 * a);
    EXPECT_LE(w.peak, 1.05 * a);
    EXPECT_NEAR(w.period, T, 0.03 * T);
    if (!*c.flags) {
      if (c.nu < 1e-3) EXPECT_GE(w.mode, 0.95 * a);
      else EXPECT_NEAR(w.mode, a * std::exp(-c.nu * k * k * 3 * T), 0.03 * a);
    }
    EXPECT_EQ(w.sat.empty(), plane);
    std::cout << (plane ? "2D " : "3D ") << c.scheme << " nu " << c.nu << c.flags << ": mode " << w.mode / a
              << " a, peak " << w.peak / a << " a, period " << w.period << " s (" << 100 * (w.period / T - 1) << "%)\n";
    if (plain && &c == cases) *plain = w;
    if (!c.refine) continue;
    StandingWave coarse;
    ASSERT_EQ(coarse.Run(plane, 8, 2, c.nu, c.scheme, c.flags), "");
    EXPECT_LT(std::fabs(w.period - T), std::fabs(coarse.period - T));
    EXPECT_NEAR(coarse.period, T, 0.03 * T);
  }
}

TEST(FreeSurfaceRuns, StandingWaveNeverGainsEnergyInASlab) { StandingWaves(false); }

// A field the water carries and that acts on nothing, a temperature or a species without sources
// at constant density, leaves the wave of the 16 x 4 tank as it is without it: every elevation of
// the three periods to rounding, its period within 3% of linear theory and its mode within 5%.
// Each once took the stabilisation parameter of its own equation for the pressure's in the flux
// through the surface: the wave grew 31 times in ten steps under the temperature, and the species
// ended the run at step 6. The wave without them is the plane's first standing wave.
TEST(FreeSurfaceRuns, StandingWaveNeverGainsEnergyInThePlaneAndCarriedFieldsLeaveItAsItIs) {
  const struct {
    const char* name;
    const char* flags;
    std::function<std::string(const std::string&)> edit;
  } cases[] = {
      {"temperature", " Solve_Temperature", nullptr},
      {"species", " Solve_Concentration",
       [](const std::string& t) {
         const std::string u =
             Replace(t, "EndInitialDataFunctions;\n", "EndInitialDataFunctions;\nSpeciesInitialData 1 \"0\";\n");
         return Replace(u, "Name Grid;\nPhysicalPropertiesFunctions;\n",
                        "Name Grid;\nSpeciesProperties;\nF1 \"1\" F2 \"0\" [m2/s] F3 \"0\" [1/s] F4 \"0\" [1/s] "
                        "F5 \"0\" [s];\nEndSpeciesProperties;\nPhysicalPropertiesFunctions;\n");
       }},
  };
  const double T = StandingWave::Period(), a = StandingWave::kAmplitude;
  StandingWave plain;
  StandingWaves(true, &plain);
  ASSERT_FALSE(testing::Test::HasFatalFailure());
  ASSERT_FALSE(plain.elevation.empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StandingWave w;
    w.edit = c.edit;
    ASSERT_EQ(w.Run(true, 16, 4, 1e-4, "Backward_Euler", c.flags), "");
    EXPECT_NEAR(w.period, T, 0.03 * T);
    EXPECT_NEAR(w.mode, a, 0.05 * a);
    ASSERT_EQ(w.elevation.size(), plain.elevation.size());
    for (const auto& [t, values] : plain.elevation)
      for (const auto& [node, e] : values) EXPECT_NEAR(w.elevation.at(t).at(node), e, 1e-12 * a) << node << " at " << t;
  }
}

// The 16 x 4 tank at T/40 in a current of 0.5 m/s (the water and its end walls; 12 of 16 cells pass
// in a period), under every scheme (the explicit ones at "Time_Factor" 3, two sub-steps a step),
// without and with a damping zone over the surface's last 0.5 m ("Damping_Length" 0.5 of
// "Charact_Length" 1 m); and still water under "Time_Factor" 100.
// Without the zone the explicit schemes' sub-steps cover each step: the period is within 1% of
// Backward Euler's, the implicit scheme that, as they do, takes the fluid of the step
// (Crank-Nicolson's is 0.8% shorter on this mesh), and still water's within 1% of linear theory
// (+0.55% on this mesh). Time_Factor 3 asks two sub-steps in the current, which once covered 0.57
// of the step (the period +36%); 100 asks 200 in still water, which covered half of it (+15%).
// At damping factors 10 and 1000 the run ends normally, the surface's end node changes sign no
// more often than the wave without the zone makes it (6 times in three periods: the zone once
// flipped it at every step under Crank-Nicolson at 1000, and the explicit schemes diverged at 10),
// the surface keeps less than 0.6 of the rms elevation it keeps without the zone (0.51 to 0.55 of
// it here), and the zone itself less than a twentieth at 1000 of what it keeps at 10 (as 1 / D:
// 1/91 to 1/73).
TEST(FreeSurfaceRuns, ExplicitSchemesKeepThePeriodAndTheDampingZoneDampsUnderEverySchemeAndFactor) {
  double implicit = 0;  // Backward Euler's period in the current, without the zone
  for (const char* scheme : {"Backward_Euler", "Crank_Nicolson", "Forward_Euler Time_Factor 3",
                             "Adams_Bashforth_2 Time_Factor 3", "Stabilised_FIC Time_Factor 3"}) {
    struct Outcome {
      int flips;
      double rms, zone;  // of the surface and of its zone (x > 1.5) over the steps
    } o[3];
    const double factors[] = {0, 10, 1000};
    for (int f = 0; f < 3; ++f) {
      SCOPED_TRACE(std::string(scheme) + " factor " + std::to_string(factors[f]));
      StandingWave w;
      w.current = 0.5;
      std::ostringstream words;
      words << scheme;
      if (factors[f] > 0) words << " Charact_Length 1 [m] Damping_Length 0.5 Damping_Factor " << factors[f];
      ASSERT_EQ(w.Run(true, 16, 4, 1e-4, words.str(), ""), "");
      if (f == 0 && std::string(scheme) == "Backward_Euler") implicit = w.period;
      if (f == 0 && std::string(scheme).find("Time_Factor") != std::string::npos) {
        EXPECT_NEAR(w.period, implicit, 0.01 * implicit);
      }
      const Slab s = StandingWave::Tank(true, 16, 4, 1e-4, "", "");
      double all = 0, zone = 0;
      int n = 0, nz = 0;
      for (const auto& [t, values] : w.elevation) {
        if (t == 0) continue;
        for (int i = 0; i <= 16; ++i) {
          const double e = values.at(s.Surface(i));
          all += e * e, ++n;
          if (i > 12) zone += e * e, ++nz;
        }
      }
      o[f] = {w.flips, std::sqrt(all / n), std::sqrt(zone / nz)};
    }
    SCOPED_TRACE(scheme);
    std::cout << scheme << ": rms over the zone-free surface's " << o[1].rms / o[0].rms << " (10), "
              << o[2].rms / o[0].rms << " (1000); zone at 1000 over 10 " << o[2].zone / o[1].zone << "; flips "
              << o[0].flips << " " << o[1].flips << " " << o[2].flips << "\n";
    for (int f = 1; f < 3; ++f) {
      EXPECT_LE(o[f].flips, o[0].flips) << factors[f];
      EXPECT_LT(o[f].rms, 0.6 * o[0].rms) << factors[f];
    }
    EXPECT_LT(o[2].zone, 0.05 * o[1].zone);
  }
  const double T = StandingWave::Period();
  for (const char* scheme : {"Forward_Euler", "Adams_Bashforth_2", "Stabilised_FIC"}) {
    SCOPED_TRACE(std::string(scheme) + " Time_Factor 100 in still water");
    StandingWave w;
    ASSERT_EQ(w.Run(true, 16, 4, 1e-4, scheme + std::string(" Time_Factor 100"), ""), "");
    EXPECT_NEAR(w.period, T, 0.01 * T);
  }
}

// The first sloshing mode of a tank of length 2 (k = pi / 2) and depth kh / k, 5 mm high, released
// from rest, nu = 1e-4, under the fluid's time scheme, for `periods` periods of linear theory at
// `perPeriod` steps each, on nx x nz cells (a slab one cell wide in 3D).
struct Sloshing {
  double kh = 1.18;
  bool plane = true;
  std::string scheme = "Backward_Euler";
  int perPeriod = 50, periods = 5, nx = 16, nz = 4;

  double highest = 0;       // the largest |mode| over the run, over its start
  std::vector<double> ends;  // |mode| over its start at the end of each period
  double period = 0;        // measured from the mode's zero crossings

  double K() const { return M_PI / 2; }
  double Theory() const { return 2 * M_PI / std::sqrt(9.81 * K() * std::tanh(kh)); }
  std::string Run() {
    const double T = Theory();
    Slab s(nx, nz, perPeriod * periods, T / perPeriod, plane);
    s.f.grid.lx = 2;
    s.f.grid.scheme = scheme;
    s.f.grid.properties = "Function Density \"1\" [Kg/m3];\nFunction Viscosity \"1e-4\" [Kg/m.s];\n";
    s.depth = kh / K(), s.amplitude = StandingWave::kAmplitude;
    s.frees = "Integration_Scheme Backward_Euler";
    s.results = "WriteResultsData Beta;\n";
    Folder dir;
    if (s.Run(dir).status != 0) return olvu_test::WithoutPlace(dir.read("flow.dat.err")) + " ";
    std::vector<double> times, modes;
    double peak = 0;
    StandingWave::Modes(s, dir.read("flow.dat.res"), K(), times, modes, peak);
    if (times.size() != std::size_t(perPeriod * periods + 1)) return "too few blocks";
    for (std::size_t n = 0; n < modes.size(); ++n) {
      highest = std::fmax(highest, std::fabs(modes[n] / modes[0]));
      if (n > 0 && n % std::size_t(perPeriod) == 0) ends.push_back(std::fabs(modes[n] / modes[0]));
    }
    period = StandingWave::MeanPeriod(times, modes);
    return period > 0 ? "" : "too few zero crossings";
  }
};

// The mode under both fluid schemes at kh 0.6, 1.18 and 3, 25 to 100 steps a period, in the plane
// and in a slab: never above 1.02 of its start over five periods, and the period within 1% of
// linear theory, omega^2 = g k tanh(k h). Crank-Nicolson once gained (omega dt)^2 / 4 a step
// (2.07 of the start after three periods at T/50): its surface pressure stood at the start of the
// step, not half-way. The deep tank takes 8 layers for its mode's exp(k z) profile.
void SloshingTable(bool plane, const std::vector<int>& steps) {
  for (const char* scheme : {"Backward_Euler", "Crank_Nicolson"})
    for (double kh : {0.6, 1.18, 3.0})
      for (int n : steps) {
        Sloshing w;
        w.kh = kh, w.plane = plane, w.scheme = scheme, w.perPeriod = n;
        if (kh > 2) w.nz = 8;
        SCOPED_TRACE(std::string(plane ? "2D " : "3D ") + scheme + " kh " + std::to_string(kh) + " T/" + std::to_string(n));
        ASSERT_EQ(w.Run(), "");
        EXPECT_LE(w.highest, 1.02);
        EXPECT_NEAR(w.period, w.Theory(), 0.01 * w.Theory());
        std::cout << (plane ? "2D " : "3D ") << scheme << " kh " << kh << " T/" << n << ": highest " << w.highest
                  << ", period " << 100 * (w.period / w.Theory() - 1) << "%, mode at the period ends";
        for (double e : w.ends) std::cout << " " << e;
        std::cout << "\n";
      }
}

// 25 steps a period in CI; the whole table (25, 50 and 100) runs on request, about 17 s in the
// plane and 50 s in a slab.
TEST(FreeSurfaceRuns, SloshingModeKeepsItsEnergyAndPeriodUnderBothSchemesInThePlane) { SloshingTable(true, {25}); }

TEST(FreeSurfaceRuns, SloshingModeKeepsItsEnergyAndPeriodUnderBothSchemesInASlab) { SloshingTable(false, {25}); }

TEST(FreeSurfaceRuns, DISABLED_SloshingTableInThePlane) { SloshingTable(true, {25, 50, 100}); }

TEST(FreeSurfaceRuns, DISABLED_SloshingTableInASlab) { SloshingTable(false, {25, 50, 100}); }

TEST(FreeSurfaceRuns, StillWaterKeepsAFlatSurface) {
  Slab s(4, 2, 5, 0.05);
  Folder dir;
  ASSERT_EQ(s.Run(dir).status, 0) << olvu_test::WithoutPlace(dir.read("flow.dat.err"));
  const std::string res = dir.read("flow.dat.res");
  const auto blocks = AllBlocks(res, "WAVE_ELEVATION");
  ASSERT_EQ(blocks.size(), 6u);  // the initial data and five steps
  for (const auto& [t, values] : blocks) {
    ASSERT_EQ(values.size(), std::size_t(s.f.grid.Px() * s.f.grid.Py() * s.f.grid.Pz())) << t;
    for (const auto& [node, e] : values) EXPECT_NEAR(e, 0, 1e-12) << node << " at " << t;
  }
  for (const auto& [node, v] : LastBlock(res, "VELOCITY"))
    for (double c : v) EXPECT_NEAR(c, 0, 1e-10) << node;
}

// A plane tank of 8 x 4 cells, its surface node at x = 0 held ("Beta 1"), six steps of 0.03 s under
// the Crank-Nicolson elevation, "SteadyNorm 1e-6". A flat surface over still water is steady at
// step 1. A surface tilted 5 mm (cos(pi x)) moves the water from step 1 (which once met the data's
// pressure, stayed at rest and was taken for steady), each free node moves one way only and the
// held node keeps its 5 mm (it was set to 0, which Crank-Nicolson flipped to -5 mm, +5 mm, ...).
// A given upward stream (the flow not solved) lifts the surface: not steady, though no flow
// field changes.
TEST(FreeSurfaceRuns, TankSurfaceMovesOnlyWithItsWater) {
  const struct {
    double amplitude;
    const char *flags, *stream;
    bool steady;
  } cases[] = {{0, "Solve_NavierStokes ", "", true},
               {0.005, "Solve_NavierStokes ", "", false},
               {0, "", "Function VelocityY \"0.3\" [m/s];\n", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.flags) + c.stream + std::to_string(c.amplitude));
    Slab s(8, 4, 6, 0.03, true);
    s.amplitude = c.amplitude, s.f.grid.initial = c.stream;
    s.f.grid.flags = std::string(c.flags) + "Solve_Transpiration SteadyNorm 1e-6";
    const int held = s.Surface(0), far = s.Surface(8);
    s.f.condition = [held, wall = s.f.condition](int i, int j, int k) {
      const std::string line = wall(i, j, k);
      return line.find("Node " + std::to_string(held) + " ") == 0 ? line + Line(held, "Beta 1") : line;
    };
    Folder dir;
    const Outcome o = s.Run(dir);
    ASSERT_EQ(o.status, 0) << olvu_test::WithoutPlace(dir.read("flow.dat.err"));
    const auto blocks = AllBlocks(dir.read("flow.dat.res"), "WAVE_ELEVATION");
    ASSERT_EQ(blocks.size(), c.steady ? 2u : 7u) << o.out;  // steady at step 1, or all six steps
    const std::map<int, double>& start = blocks.begin()->second;
    for (const auto& [t, values] : blocks) {
      EXPECT_DOUBLE_EQ(values.at(held), c.amplitude) << t;
      for (const auto& [node, e] : values) {
        // Away from its start one way only: from the start's sign, or up under the stream.
        const double moved = (e - start.at(node)) * (c.stream[0] ? 1 : -start.at(node));
        EXPECT_TRUE(node == held || moved >= -1e-12) << node << " at " << t;
        EXPECT_TRUE(!c.steady || std::fabs(e) < 1e-12) << node << " at " << t;
      }
    }
    EXPECT_EQ(std::fabs(blocks.at(0.03).at(far) - start.at(far)) > 1e-6, !c.steady);
  }
}

TEST(FreeSurfaceRuns, SinkAndTrimFreeSurfaceBlock) {
  Slab s(2, 1, 1, 0.05);
  Folder dir;
  ASSERT_EQ(s.Run(dir).status, 0) << olvu_test::WithoutPlace(dir.read("flow.dat.err"));
  const std::string sat = dir.read("flow.dat.sat");
  const auto at = sat.find("Frees ");
  ASSERT_NE(at, std::string::npos) << sat;
  EXPECT_EQ(sat.substr(at),
            "Frees Surface;\n"
            "0  0  -0.5;\n0.5  0  -0.5;\n1  0  -0.5;\n0  0.1  -0.5;\n0.5  0.1  -0.5;\n1  0.1  -0.5;\n"
            "end frees;\n");
}

TEST(FreeSurfaceRuns, RestartCarriesTheElevation) {
  Slab s(2, 1, 2, 0.05);
  s.amplitude = 0.01;
  Folder dir;
  ASSERT_EQ(s.Run(dir).status, 0) << olvu_test::WithoutPlace(dir.read("flow.dat.err"));
  const std::string rst = dir.read("flow.dat.rst");
  ASSERT_NE(rst.find("\t_Beta_t_ 2\t\tlen = 6;"), std::string::npos) << rst;
  // A restart reads it back: its first result block shows the restarted elevation.
  const auto blocks = AllBlocks(dir.read("flow.dat.res"), "WAVE_ELEVATION");
  dir.write("flow.dat", Replace(Replace(s.Text(), "Max_Iterations 5", "Max_Iterations 5 Restart"), "Number_of_Steps 2", "Number_of_Steps 3"));
  ASSERT_EQ(dir.olvu({"-name", "flow.dat", "-3D"}).status, 0) << olvu_test::WithoutPlace(dir.read("flow.dat.err"));
  const auto again = AllBlocks(dir.read("flow.dat.res"), "WAVE_ELEVATION");
  ASSERT_FALSE(again.empty());
  const int node = s.f.grid.Id(0, 0, 1);
  EXPECT_NEAR(again.begin()->second.at(node), blocks.rbegin()->second.at(node), 1e-8);
}

TEST(FreeSurfaceRuns, FaultsOfTheData) {
  struct Case {
    std::string from, to, message;
    std::string from2 = "", to2 = "";  // a second change
  };
  const std::string scheme = "Integration_Scheme Crank_Nicolson";
  const Case cases[] = {
      {"Time_Ratio 1", "Time_Ratio 1 Damping_Lenght 3",
       "Bug found!\n Terms that don't have sense found in input file.\n\tSet 2 Type FreeS Name Surface "
       "Integration_Scheme Crank_Nicolson Time_Ratio 1 Damping_Lenght 3;\n"},
      // A surface element on node 13, which no fluid element holds.
      {"FluidDefinition", "13 1.5 0.05 0.5\nFluidDefinition",
       "Node 13 of Free Surface Surface is out of Fluid Domain.\n\tDo not define Free Surfaces on nodes of no fluid "
       "element\n",
       "End Elements\nEndElmSets", "5 8 9 13\nEnd Elements\nEndElmSets"},
      {"Time_Ratio 1", "Time_Ratio 0", "Wrong Step_factor given in Surface\n"},
      {scheme, "", "\"Integration_Scheme\" must be followed by a word\n"},
      {scheme, "Integration_Scheme Adams_Moulton_3", "Free Surface integration scheme not implemented\n"},
      {"Gravity 0 0 -9.81", "Gravity 0 0 0", "Cannot solve Transpiration Free Surface problem with Gravity >= 0.0\n"},
      {"Gravity 0 0 -9.81", "Gravity 1 0 -9.81",
       "Vertical gravity is required to solve Transpiration Free Surface problem\n"},
      {"", "", "Negative Volume found in Free Surface set Surface, element 1\n\tCheck Free Surface normal orientation. "
               "Use Utilities>Draw Normals.\n"},
  };
  for (const Case& c : cases) {
    Slab s(2, 1, 2, 0.05);
    s.amplitude = 0.01;
    s.onTop = !c.from.empty();  // the last case: the fluid lies above its free surface
    Folder dir;
    const std::string text = c.from.empty() ? s.Text() : Replace(s.Text(), c.from, c.to);
    dir.write("flow.dat", c.from2.empty() ? text : Replace(text, c.from2, c.to2));
    const Outcome o = dir.olvu({"-name", "flow.dat", "-3D"});
    EXPECT_EQ(o.status, 1) << c.message;
    EXPECT_EQ(olvu_test::WithoutPlace(dir.read("flow.dat.err")), ErrFile(c.message));
  }
}

TEST(FreeSurfaceRuns, DivergingElevationEndsTheRun) {
  // Elevation steps far longer than the fluid's drive the tank's wave (8 x 2 cells) past the
  // tank's height: the run stops there with its message, the results written before kept and
  // finite. Forward Euler takes at most 200 sub-steps whatever the ratio, so 1e300 (beyond any
  // integer) ends as 1e10 does, in the first step, at the same node.
  const std::string head = ErrFile("Wave elevation diverged in Free Surface Surface: ");
  const std::string tail = ", beyond the fluid's vertical extent 0.755.\n\tReduce the time increment or review "
                           "the free surface data\n";
  std::string previous;
  for (const char* frees : {"Integration_Scheme Crank_Nicolson Time_Ratio 1000",
                            "Integration_Scheme Forward_Euler Time_Ratio 1e10",
                            "Integration_Scheme Forward_Euler Time_Ratio 1e300"}) {
    SCOPED_TRACE(frees);
    const Slab s = StandingWave::Tank(true, 8, 2, 1e-4, frees, "");
    Folder dir;
    ASSERT_EQ(s.Run(dir).status, 1);
    const std::string err = olvu_test::WithoutPlace(dir.read("flow.dat.err"));
    ASSERT_GT(err.size(), head.size() + tail.size()) << err;
    EXPECT_EQ(err.substr(0, head.size()), head);
    EXPECT_EQ(err.substr(err.size() - tail.size()), tail);
    const auto blocks = AllBlocks(dir.read("flow.dat.res"), "WAVE_ELEVATION");
    EXPECT_GE(blocks.size(), 1u);  // the initial data and the steps before
    for (const auto& [t, values] : blocks)
      for (const auto& [node, e] : values) EXPECT_LE(std::fabs(e), 0.755) << node << " at " << t;
    // A step that finished wrote its restart file whole (the explicit ones diverge at the first).
    if (blocks.size() > 1) {
      EXPECT_NE(dir.read("flow.dat.rst").find("EndProblem;"), std::string::npos);
    }
    const std::string node = err.substr(err.find(" at node "), err.find(" (the surface") - err.find(" at node "));
    if (std::string(frees).find("1e300") != std::string::npos) {
      EXPECT_EQ(blocks.size(), 1u);
      EXPECT_EQ(node, previous);
    }
    previous = node;
  }
}

// A surface whose reference level lies below the fluid (or above it) has elevations larger than
// the fluid is high, while the surface itself, level + elevation, stands where it stood with the
// level at the top. The tank's 5 mm wave (8 x 2 cells, 3D) carried for 10 steps by a given stream
// (0.5, 0.2, 0.3) m/s, the flow not solved, runs on and its surface keeps the same heights to the
// six digits of the result file.
TEST(FreeSurfaceRuns, ReferenceLevelBelowOrAboveTheFluidMovesTheSameSurface) {
  auto surface = [](double level) {
    Slab s = StandingWave::Tank(false, 8, 2, 1e-4, "Integration_Scheme Backward_Euler", "");
    s.f.grid.flags = "Solve_Transpiration";
    s.f.grid.initial = "Function VelocityX \"0.5\" [m/s];\nFunction VelocityY \"0.2\" [m/s];\n"
                       "Function VelocityZ \"0.3\" [m/s];\n";
    s.f.steps = 10;
    std::ostringstream origin;
    origin << "Pres_Origin 0 0 " << level << " [m]";
    Folder dir;
    dir.write("flow.dat", Replace(s.Text(), "Pres_Origin 0 0 0.75 [m]", origin.str()));
    const Outcome o = dir.olvu({"-name", "flow.dat", "-3D"});
    EXPECT_EQ(o.status, 0) << olvu_test::WithoutPlace(dir.read("flow.dat.err"));
    std::map<int, double> z;
    const auto blocks = AllBlocks(dir.read("flow.dat.res"), "WAVE_ELEVATION");
    if (blocks.size() != 11) return z;
    for (int i = 0; i <= s.f.grid.nx; ++i)
      for (int j = 0; j <= 1; ++j) {
        const int node = s.f.grid.Id(i, j, s.f.grid.nz);
        z[node] = level + blocks.rbegin()->second.at(node);
      }
    return z;
  };
  const auto top = surface(StandingWave::kDepth);
  ASSERT_EQ(top.size(), 18u);
  // The stream lifts the surface by about 10 x 0.3 x dt = 0.13 m.
  for (const auto& [node, z] : top) EXPECT_GT(z, StandingWave::kDepth + 0.1) << node;
  for (double level : {-0.5, 2.0}) {
    SCOPED_TRACE(level);
    const auto other = surface(level);
    ASSERT_EQ(other.size(), top.size());
    for (const auto& [node, z] : top) EXPECT_NEAR(other.at(node), z, 2e-5) << node;
  }
}

// ---------------------------------------------------------------- the set alone

// The pressure stabilisation order of a domain, which its card sets.
struct StabView : FluidDomain {
  static int& PressureOf(FluidDomain& d) { return (d.*(&StabView::stab_))[1]; }
};
int& StabOrderOf(FluidDomain& d) { return StabView::PressureOf(d); }

// One cell 2 x 1 x 1 of six tetrahedra with the free surface on its top: two triangles of area 1,
// (c4, c5, c6) and (c4, c6, c7) with c4 = (0, 0), c5 = (2, 0), c6 = (2, 1), c7 = (0, 1).
class FreeSurfaceSet : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = {Dimension_Olvu, Verbose_Off, Max_Velocity, Run_Time_Increment, AverVelocity, Start_Phase,
              Initial_Phase, Current_Step, Number_of_Steps};
    Verbose_Off = 2;
    GravVec.resize(3, 0.0);
    GravVec = 0.0;
    GravVec(3) = -9.81;
    Gravity = 9.81;
    FStatic.resize(0);
    layout.kind = GridKind::Tet4;
    layout.nx = cellsX, layout.ny = cellsY;
    layout.nz = 1;
    layout.lx = 2;
    layout.flags = "Solve_NavierStokes Solve_Transpiration";
    std::string text = layout.Text();
    const std::string end = "End Elements\nEndElmSets;\n";
    std::string elements = "1 5 6 8\n2 5 8 7\n";
    if (cellsX * cellsY > 1) {
      std::ostringstream e;
      int k = 0;
      for (int j = 0; j < cellsY; ++j)
        for (int i = 0; i < cellsX; ++i) {
          e << ++k << " " << layout.Id(i, j, 1) << " " << layout.Id(i + 1, j, 1) << " " << layout.Id(i + 1, j + 1, 1) << "\n";
          e << ++k << " " << layout.Id(i, j, 1) << " " << layout.Id(i + 1, j + 1, 1) << " " << layout.Id(i, j + 1, 1) << "\n";
        }
      elements = e.str();
    }
    text.replace(text.find(end), end.size(),
                 "End Elements\nSet 2 Type FreeS Integration_Scheme " + scheme + " " + frees + ";\nElements\n" +
                     elements + "End Elements\nEndElmSets;\n");
    path = testing::TempDir() + "olvu_frees_" + std::to_string(getpid()) + ".dat";
    WriteFile(path, text);
    Dimension_Olvu = 3;
    c = std::make_unique<FluidCase>(path);
    c->fluid->ReadInitialConditions();
    set = static_cast<FreeSMesh*>(c->fluid->giveFreeSMeshesMesh(2));
    set->initialiseMesh();
    set->PostinitialiseMesh();
    Run_Time_Increment = 1, Max_Velocity = 1, AverVelocity = 1, Start_Phase = 0, Initial_Phase = 0;
    Current_Step = 1, Number_of_Steps = 100;
  }
  void TearDown() override {
    c.reset();
    std::remove(path.c_str());
    GravVec.resize(0), FStatic.resize(0);
    Gravity = 0;
    std::tie(Dimension_Olvu, Verbose_Off, Max_Velocity, Run_Time_Increment, AverVelocity, Start_Phase, Initial_Phase,
             Current_Step, Number_of_Steps) = saved_;
  }
  // Row of lattice corner (i, j) of the top face in the set's matrices.
  int Row(int i, int j) const { return set->LocalOf(int(c->Local(layout.Id(i, j, 1)))) - 1; }
  // A domain vector of value x everywhere.
  ReaVec Uniform(double x) const { return ReaVec(unsigned(c->fluid->numNodes), x); }

  std::string frees, scheme = "Backward_Euler";
  int cellsX = 1, cellsY = 1;  // lattice cells (one: the two triangles above)
  GridLayout layout;
  std::string path;
  std::unique_ptr<FluidCase> c;
  FreeSMesh* set = nullptr;
  std::tuple<int, int, double, double, double, int, int, int, int> saved_;
};

TEST_F(FreeSurfaceSet, MassMatrixOfTheTriangles) {
  SystemSparseMatrix& M = *set->MassMatrix();
  const int c4 = Row(0, 0), c5 = Row(1, 0), c6 = Row(1, 1), c7 = Row(0, 1);
  EXPECT_DOUBLE_EQ(M(c5, c5), 1.0 / 6);      // in one triangle
  EXPECT_DOUBLE_EQ(M(c4, c4), 2.0 / 6);      // in both
  EXPECT_DOUBLE_EQ(M(c5, c4), 1.0 / 12);
  EXPECT_DOUBLE_EQ(M(c4, c6), 2.0 / 12);
  EXPECT_DOUBLE_EQ(M(c7, c6), 1.0 / 12);
  EXPECT_DOUBLE_EQ(set->Lumped()(unsigned(c5 + 1)), 1.0 / 3);
  EXPECT_DOUBLE_EQ(set->Lumped()(unsigned(c4 + 1)), 2.0 / 3);
  EXPECT_DOUBLE_EQ(set->ReferenceLevel(), 1.0);  // the highest node, with no pressure origin
}

TEST_F(FreeSurfaceSet, ConvectionAndStreamlineMatricesOfAUniformStream) {
  // u = (3, 0): C_ij = A/3 U dN_j/dx, S_ij = A U^2 dN_i/dx dN_j/dx; at c5 (only in the first
  // triangle) dN/dx is 1/2, -1/2 and 0 for c5, c4 and c6. tau_e = 0.5 (3 * 2) / 9 = 1/3.
  Max_Velocity = 3;
  ReaVec beta = Uniform(0), u = Uniform(3), v = Uniform(0), w = Uniform(0);
  set->SolveFreeSurface(beta, u, v, w);
  SystemSparseMatrix& C = *set->ConvectionMatrix();
  SystemSparseMatrix& S = *set->StreamlineMatrix();
  const int c4 = Row(0, 0), c5 = Row(1, 0), c6 = Row(1, 1);
  EXPECT_NEAR(C(c5, c5), 0.5, 1e-14);
  EXPECT_NEAR(C(c5, c4), -0.5, 1e-14);
  EXPECT_NEAR(C(c5, c6), 0, 1e-14);
  EXPECT_NEAR(S(c5, c5), 2.25, 1e-14);
  EXPECT_NEAR(S(c5, c4), -2.25, 1e-14);
  EXPECT_NEAR(S(c5, c6), 0, 1e-14);
  for (unsigned k = 1; k <= 4; ++k) EXPECT_NEAR(set->Tau()(k), 1.0 / 3, 1e-14) << k;
}

TEST_F(FreeSurfaceSet, TranspirationVelocityOfLinearFlows) {
  // Linear fields, which the elements hold exactly: the velocity of each of the four surface
  // nodes (corners of the box 2 x 1 x 1, top at z = 1) is the vertical velocity at the surface,
  // whatever the horizontal flow and its divergence-free partner. A linear pressure adds nothing
  // under the fourth-order pressure stabilisation (its gradient is its own projection), and adds
  // the flux -tau dp/dz of its stabilising velocity under the second-order one.
  struct Case {
    double ux, uy, uz;  // u = ux x, v = uy y, w = w0 + uz z
    double w0;
    double dpdx, dpdz;  // p = 3 + dpdx x + dpdz z
    bool secondOrder;
    double expected;
  };
  const Case cases[] = {{0, 0, 0, 1, 0, 0, false, 1},         {1, 0, -1, 0, 0, 0, false, -1},
                        {1, 1, -2, 0.5, 0, 0, false, -1.5},    {0, 0, 0, 1, 2, -9.81, false, 1},
                        {0, 0, 0, 1, 0, -9.81, true, 1 + 0.1 * 9.81}};
  FluidDomain& d = *c->fluid;
  const unsigned n = unsigned(d.numNodes);
  for (int v : {VelX, VelY, VelZ, Pres, TauEq}) d.Var(v).resize(n, 0.0);
  const int saved = d.StabOrder(1);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.expected);
    for (unsigned g = 1; g <= n; ++g) {
      const Node& nd = *d.giveNode(int(g), 0);
      d.Var(VelX)(g) = k.ux * nd(1), d.Var(VelY)(g) = k.uy * nd(2), d.Var(VelZ)(g) = k.w0 + k.uz * nd(3);
      d.Var(Pres)(g) = 3 + k.dpdx * nd(1) + k.dpdz * nd(3), d.Var(TauEq)(g) = 0.1;
    }
    StabOrderOf(d) = k.secondOrder ? 0 : 1;
    ReaVec mass = Uniform(0), w = Uniform(0);
    set->AddSurfaceMass(mass);
    set->TranspirationVelocity(mass, w);
    for (unsigned j = 1; j <= 4; ++j) EXPECT_NEAR(w(unsigned(set->DomainOf(int(j)))), k.expected, 1e-12) << j;
  }
  StabOrderOf(d) = saved;
}

TEST_F(FreeSurfaceSet, TauIsHalfTheStepAtRest) {
  Run_Time_Increment = 0.8;
  ReaVec beta = Uniform(0), zero = Uniform(0);
  set->SolveFreeSurface(beta, zero, zero, zero);
  for (unsigned k = 1; k <= 4; ++k) EXPECT_NEAR(set->Tau()(k), 0.4, 1e-15) << k;
  for (unsigned k = 1; k <= beta.length(); ++k) EXPECT_EQ(beta(k), 0) << k;
}

TEST_F(FreeSurfaceSet, StartPhaseBelowFroudeLimitLeavesTheElevation) {
  // Charact_Length 1e-14: Fr = V / sqrt(g 1e-14); V = 1e-9 gives 0.003, V = 1e-3 gives 3200.
  struct Case {
    int start;
    double speed;
    bool moves;
  };
  for (const Case& k : {Case{1, 1e-9, false}, Case{1, 1e-3, true}, Case{0, 1e-9, true}}) {
    Start_Phase = k.start, AverVelocity = k.speed;
    ReaVec beta = Uniform(0.25), zero = Uniform(0), w = Uniform(0.1);
    testing::internal::CaptureStdout();
    set->SolveFreeSurface(beta, zero, zero, w);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Froude  "), std::string::npos);
    const unsigned g = c->Local(layout.Id(0, 0, 1));
    if (k.moves) EXPECT_GT(std::fabs(beta(g) - 0.25), 1e-3) << k.start << " " << k.speed;
    else EXPECT_EQ(beta(g), 0.25);
  }
}

TEST_F(FreeSurfaceSet, LateStepsRelaxOnlyWithATimeRatio) {
  // The same solve early and late in the run: equal with Time_Ratio 1 (the default of this set).
  auto solve = [&](int step) {
    Current_Step = step;
    ReaVec beta = Uniform(0.25), zero = Uniform(0), w = Uniform(0.1);
    set->SolveFreeSurface(beta, zero, zero, w);
    return beta(c->Local(layout.Id(0, 0, 1)));
  };
  EXPECT_EQ(set->TimeRatio(), 1);
  EXPECT_EQ(solve(1), solve(100));
}

class FreeSurfaceSetRatio : public FreeSurfaceSet {
 protected:
  void SetUp() override {
    frees = "Time_Ratio 2";
    FreeSurfaceSet::SetUp();
  }
};

TEST_F(FreeSurfaceSetRatio, LateStepsRelaxWithATimeRatio) {
  auto solve = [&](int step) {
    Current_Step = step;
    ReaVec beta = Uniform(0.25), zero = Uniform(0), w = Uniform(0.1);
    set->SolveFreeSurface(beta, zero, zero, w);
    return beta(c->Local(layout.Id(0, 0, 1)));
  };
  const double early = solve(60), late = solve(61);  // 60 is not above 0.6 of 100 steps
  EXPECT_LT(std::fabs(late), std::fabs(early));
}

// Still water (u = 0) under every scheme on a lattice of 4 x 1 cells along x in [0, 2], one step
// of 1 s. Without a damping zone a uniform rise rate w lifts the surface by exactly w dt times
// "Time_Ratio", whatever "Time_Factor" asks of the sub-steps: the explicit schemes' sub-steps once
// covered 0.6 of the step at factor 1 and half of it at 100. With the zone of length 1 at the
// downstream end (sigma = 20 D (x - 1)^2: 0 up to x = 1, 5 D at 1.5, 20 D at 2) a still elevation
// decays where sigma acts, never below the exact exp(-sigma dt) nor above Backward Euler's
// 1 / (1 + sigma dt) (5% allowed for the consistent mass of the implicit schemes), more as D
// grows, and keeps its sign; outside the zone the explicit schemes leave it. At sigma dt up to
// 20000 Crank-Nicolson once returned -0.9999 of it and the explicit schemes 1e100.
class FreeSurfaceStill : public FreeSurfaceSet {
 protected:
  void SetUp() override { cellsX = 4; }
  void Build(const std::string& s, const std::string& words) {
    scheme = s, frees = words;
    FreeSurfaceSet::SetUp();
    Signed_Velocity.resize(3, 0.0);
    Signed_Velocity(1) = 1;  // the zone lies downstream, at the largest x
    set->BetaBoundaries();
  }
  void TearDown() override {
    if (c) FreeSurfaceSet::TearDown();
    Signed_Velocity.resize(0);
  }
  // Elevation of the surface node at x (the front row, y = 0).
  double At(const ReaVec& beta, double x) const { return beta(c->Local(layout.Id(int(std::lround(2 * x)), 0, 1))); }
};

TEST_F(FreeSurfaceStill, RiseCoversTheStepAndTheZoneDampsWithoutChangingSign) {
  const char* schemes[] = {"Forward_Euler", "Adams_Bashforth_2", "Stabilised_FIC", "Backward_Euler", "Crank_Nicolson"};
  const struct {
    double factor, ratio, damping;
  } cases[] = {{1, 1, 0}, {3, 1, 0}, {100, 1, 0}, {1000, 1, 0}, {1, 2, 0}, {1, 1, 1}, {1, 1, 100}, {1, 1, 1000}};
  for (const char* s : schemes) {
    double lastEnd = 1e100;  // the end node's elevation at the last, smaller, factor
    for (const auto& k : cases) {
      std::ostringstream words;
      words << "Time_Factor " << k.factor << " Time_Ratio " << k.ratio;
      if (k.damping > 0) words << " Charact_Length 1 [m] Damping_Length 1 Damping_Factor " << k.damping;
      SCOPED_TRACE(std::string(s) + " " + words.str());
      const bool implicit = std::string(s) == "Backward_Euler" || std::string(s) == "Crank_Nicolson";
      Build(s, words.str());
      const double w = k.damping > 0 ? 0 : 0.1, start = 0.25;
      ReaVec beta = Uniform(start), zero = Uniform(0), rise = Uniform(w);
      set->SolveFreeSurface(beta, zero, zero, rise);
      if (k.damping == 0) {
        for (double x : {0.0, 0.5, 1.0, 1.5, 2.0}) EXPECT_NEAR(At(beta, x), start + w * k.ratio, 1e-12) << x;
      } else {
        // The explicit updates are node by node; the implicit ones move the nodes next to the zone
        // through the consistent mass (on this coarse lattice by up to half the elevation).
        if (!implicit) {
          for (double x : {0.0, 0.5, 1.0}) EXPECT_EQ(At(beta, x), start) << x;
        }
        for (double x : {1.5, 2.0}) {
          const double sigma = 20 * k.damping * (x - 1) * (x - 1), kept = At(beta, x) / start;
          EXPECT_GT(kept, 0) << x;
          EXPECT_GE(kept, std::exp(-sigma) * (1 - 1e-9)) << x;
          EXPECT_LE(kept, 1.05 / (1 + sigma)) << x;
        }
        // The cases come in order of D.
        EXPECT_LT(At(beta, 2), lastEnd) << "kept more at a larger factor";
        lastEnd = At(beta, 2);
      }
      TearDown();
    }
  }
}

// A 16 x 200 lattice of 6400 triangles with the threaded minimum lowered, so that the element
// blocks (of three lattice rows) and the row loops fork: every matrix and vector of a step is bitwise the same on one
// and three threads.
class FreeSurfaceLattice : public FreeSurfaceSet {
 protected:
  void SetUp() override {
    SetThreadedMin(256);
    cellsX = 16, cellsY = 200;
    FreeSurfaceSet::SetUp();
  }
  void TearDown() override {
    SetThreadedMin(0);
    FreeSurfaceSet::TearDown();
  }
};

TEST_F(FreeSurfaceLattice, AssemblyIsBitwiseTheSameOnOneAndThreeThreads) {
  const int saved = Threads();
  auto step = [&](int threads) {
    SetThreads(threads);
    for (unsigned k = 1; k <= set->LocalU().length(); ++k) {
      const double x = 0.01 * k;
      set->LocalU()(k) = std::cos(x), set->LocalV()(k) = std::sin(x), set->LocalW()(k) = 0.1 * std::sin(3 * x);
      set->GiveBetaVector()(k) = 0.01 * std::cos(2 * x);
    }
    set->BuildConvection();
    set->AssembleImplicitSystem();
    std::vector<double> out;
    for (SystemSparseMatrix* m : {set->ConvectionMatrix(), set->StreamlineMatrix(), set->SystemMatrix()})
      out.insert(out.end(), m->val(0), m->val(0) + m->numnonzeros());
    for (const ReaVec* v : {&set->Tau(), &set->Residual()}) out.insert(out.end(), v->GivePointer(), v->GivePointer() + v->length());
    return out;
  };
  const std::vector<double> one = step(1), three = step(3);
  SetThreads(saved);
  ASSERT_EQ(one.size(), three.size());
  EXPECT_EQ(std::memcmp(one.data(), three.data(), one.size() * sizeof(double)), 0);
}

}  // namespace
}  // namespace olvu_test
