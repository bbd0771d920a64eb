// The wall-law channel in three dimensions: its extrusion along z, with w = 0 on every node, is
// the 2-D problem itself, so on hexahedra it gives the 2-D answer under every model, and on
// tetrahedra split symmetrically about the mid-plane a flow symmetric about it; split alike in
// both halves, a steady flow that differs from it by what that split's discretisation gives.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/driver/run_olvu.h"
#include "tests/model/wallchannel.h"

namespace olvu_test {
namespace {

// How the 2-D channel is extruded: not at all, into layers of hexahedra, or into layers of six
// tetrahedra per hexahedron (each split about its diagonal from its lowest corner, the upper half
// of the channel split as the mirror image of the lower one, or with `oneWay` as the lower one).
enum class Solid { None, Hexahedra, Tetrahedra };

struct Extrusion {
  Solid solid = Solid::None;
  int layers = 1;
  bool symmetryPlanes = false;  // the side planes z = 0 and z = 10 m are symmetry planes
  bool oneWay = false;          // tetrahedra: every cell split alike
};

// The README's turbulent channel, Re_tau 2000 on 61 rows from a wall node at y+ 30 (rows from
// 0.01 m growing 7.2% to the middle), two cells 10 m long, layers 10 m wide; "YplusWall Yplus
// 30" walls, the body force u_tau^2 / 0.985 and steps of 0.5 s from the log law. `model` is the
// turbulence keyword ("" laminar) and `viscosity` the viscosity function.
std::string Channel(const std::string& model, const std::string& viscosity, const Extrusion& e, int steps) {
  const std::vector<double> ys = MirroredRows(0.01, 0.985, 30);
  const int nx = 2, ny = int(ys.size()) - 1, nz = e.solid == Solid::None ? 0 : e.layers;
  const bool solid = e.solid != Solid::None;
  auto id = [&](int i, int j, int k) { return 1 + i + (nx + 1) * (j + (ny + 1) * k); };
  std::ostringstream s;
  s.precision(17);
  s << (solid ? "OLVU_3D" : "OLVU_2D") << ";\nProblemDefinition;\nGeneralData Number_of_Steps " << steps
    << " Time_Increment \"0.5\" [s] OutPut_Step " << steps << " Max_Iterations 10;\n"
    << "PhysicalData Gravity 0 0 0 [m/s2] Pres_Origin 0 2 0 [m];\nNodes;\n";
  for (int k = 0; k <= nz; ++k)
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) s << id(i, j, k) << " " << 10 * i << " " << ys[std::size_t(j)] << " " << 10 * k << "\n";
  s << "FluidDefinition Solve_NavierStokes " << model << " Integration_Scheme Backward_Euler SteadyNorm 1e-6 "
    << WallFunctionChannel::kCards << ";\nInitialDataFunctions;\n"
    << "Function VelocityX \"(4000/87000)*(ln((0.985-abs(Y-0.985)+0.015)*2000)/0.41+5.2)\" [m/s];\n"
    << "Function EddyKineticEnergy \"(4000/87000)^2/0.3\" [m2/s2];\n"
    << "Function EddyLength \"0.2247*(0.985-abs(Y-0.985)+0.015)/(1+2.25*(0.985-abs(Y-0.985)+0.015))\" [m];\n"
    << "EndInitialDataFunctions;\n"
    << "NonSymmetric Momentum Max_Iter 300 Tolerance 1e-10 Solver GMRes Kdim 30 Preconditioner ILU;\n"
    << "Symmetric Pressure Max_Iter 300 Tolerance 1e-10 Solver ConjugateGradient Preconditioner IC;\n"
    << "ElmSets;\nSet 1 Type Fluid ElmType "
    << (e.solid == Solid::Hexahedra ? "Hexahedra NNode 8" : solid ? "Tetrahedra NNode 4" : "Quadrilateral NNode 4")
    << " Name Channel;\nPhysicalPropertiesFunctions;\nFunction Density \"1\" [Kg/m3];\nFunction Viscosity \""
    << viscosity << "\" [Kg/m.s];\nFunction AccelerationX \"(4000/87000)^2/0.985\" [m/s2];\n"
    << "EndPhysicalPropertiesFunctions;\nElements\n";
  int n = 0;
  for (int k = 0; k < std::max(nz, 1); ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        if (!solid) {
          s << ++n << " " << id(i, j, 0) << " " << id(i + 1, j, 0) << " " << id(i + 1, j + 1, 0) << " " << id(i, j + 1, 0) << "\n";
          continue;
        }
        // Corners 0-3 at z_k (bottom, then top of the row), 4-7 at z_k+1; the upper half's cells
        // are taken upside down, their tetrahedra turned to keep a positive volume.
        const bool upper = !e.oneWay && j >= ny / 2;
        const int b = upper ? j + 1 : j, t = upper ? j : j + 1;
        const int c[8] = {id(i, b, k),     id(i + 1, b, k),     id(i + 1, t, k),     id(i, t, k),
                          id(i, b, k + 1), id(i + 1, b, k + 1), id(i + 1, t, k + 1), id(i, t, k + 1)};
        if (e.solid == Solid::Hexahedra) {
          s << ++n << " " << id(i, j, k) << " " << id(i + 1, j, k) << " " << id(i + 1, j + 1, k) << " " << id(i, j + 1, k)
            << " " << id(i, j, k + 1) << " " << id(i + 1, j, k + 1) << " " << id(i + 1, j + 1, k + 1) << " "
            << id(i, j + 1, k + 1) << "\n";
          continue;
        }
        static const int tets[6][4] = {{0, 1, 2, 6}, {0, 2, 3, 6}, {0, 3, 7, 6}, {0, 7, 4, 6}, {0, 4, 5, 6}, {0, 5, 1, 6}};
        for (const auto& q : tets)
          s << ++n << " " << c[q[0]] << " " << c[upper ? q[2] : q[1]] << " " << c[upper ? q[1] : q[2]] << " " << c[q[3]]
            << "\n";
      }
  s << "End Elements\n";
  // The walls' faces, outward; on tetrahedra the triangles of the cells' faces, cut along the
  // diagonal from (x_i, z_k) to (x_i+1, z_k+1).
  const char* face = e.solid == Solid::Hexahedra ? "Quadrilateral NNode 4" : solid ? "Triangle NNode 3" : "Linear NNode 2";
  for (int w = 0; w < 2; ++w) {
    const int j = w ? ny : 0;
    s << "Set " << 2 + w << " Type Body ElmType " << face << " Name " << (w ? "Top" : "Bottom")
      << " YplusWall Yplus 30;\nPhysicalPropertiesFunctions;\nEndPhysicalPropertiesFunctions;\nElements\n";
    int f = 0;
    for (int k = 0; k < std::max(nz, 1); ++k)
      for (int i = 0; i < nx; ++i) {
        const int a = id(i, j, k), b = id(i + 1, j, k), c = id(i + 1, j, k + 1), d = id(i, j, k + 1);
        if (!solid) s << ++f << " " << (w ? b : a) << " " << (w ? a : b) << "\n";
        else if (e.solid == Solid::Hexahedra) s << ++f << " " << a << " " << (w ? d : b) << " " << c << " " << (w ? b : d) << "\n";
        else {
          s << ++f << " " << a << " " << (w ? c : b) << " " << (w ? b : c) << "\n";
          s << ++f << " " << a << " " << (w ? d : c) << " " << (w ? c : d) << "\n";
        }
      }
    s << "End Elements\n";
  }
  s << "EndElmSets;\nBoundary;\nBoundaryUnits Length [m] Time [s] Mass [Kg];\n";
  if (e.symmetryPlanes) s << "ZPlane_VSym 0 " << 10 * nz << " [m];\n";
  // The ends: v = 0 and the pressure 0, u free; w = 0 everywhere.
  for (int k = 0; k <= nz; ++k)
    for (int j = 0; j <= ny; ++j)
      for (int i = 0; i <= nx; ++i) {
        const bool end = i == 0 || i == nx;
        if (end) s << "Node " << id(i, j, k) << " Velc 0 0 0 Fix 0 1 " << (solid ? 1 : 0) << ";\nNode " << id(i, j, k) << " Pres 0;\n";
        else if (solid) s << "Node " << id(i, j, k) << " Velc 0 0 0 Fix 0 0 1;\n";
      }
  s << "EndBoundary;\nTotalDefinition;\nToleranceData VelConvergenceNorm 1e-6 PreConvergenceNorm 1e-6;\nElmSets;\n"
       "EndElmSets;\nEndProblem;\n";
  return s.str();
}

// The run's last velocity block by node coordinates (x, y, z), and its exit status.
struct Field {
  int status = -1;
  std::map<std::vector<long>, std::vector<double>> u;  // key: coordinates in micrometres
  std::string err;
  int steady = 0;   // step of "Steady State Found." (0: none)
  int limited = 0;  // steps that stopped at their iteration limit
};

Field RunChannel(const std::string& text, bool solid) {
  Folder dir;
  dir.write("ch.dat", text);
  std::vector<std::string> args{"-name", "ch.dat"};
  if (solid) args.push_back("-3D");
  Field f;
  const Outcome run = dir.olvu(args);
  f.status = run.status;
  f.steady = SteadyStepIn(run.out);
  for (std::size_t at = 0; (at = run.out.find("More than", at)) != std::string::npos; ++at) ++f.limited;
  f.err = dir.read("ch.dat.err");
  const auto v = LastBlock(dir.read("ch.dat.res"), "VELOCITY");
  std::istringstream nodes(text.substr(text.find("Nodes;\n") + 7));
  for (std::string line; std::getline(nodes, line) && line.find("Fluid") == std::string::npos;) {
    std::istringstream l(line);
    int n;
    double x, y, z;
    if (!(l >> n >> x >> y >> z) || !v.count(n)) continue;
    f.u[{std::lround(x * 1e6), std::lround(y * 1e6), std::lround(z * 1e6)}] = v.at(n);
  }
  return f;
}

// How an extrusion's velocity stands to the 2-D run's, over the centre speed of the 2-D run.
struct Comparison {
  double centre = 0;
  double off = 0;   // largest |u - u_2D|, |v - v_2D| and |w|
  double asym = 0;  // largest |u(y) - u(1.97 - y)|
  int compared = 0;  // nodes of the extrusion found in the 2-D run with their mirror
};

Comparison Compare(const Field& flat, const Field& solid) {
  Comparison r;
  for (const auto& [at, u] : flat.u) r.centre = std::fmax(r.centre, std::fabs(u[0]));
  for (const auto& [at, u] : solid.u) {
    const auto in2d = flat.u.find({at[0], at[1], 0});
    const auto mirror = solid.u.find({at[0], 1970000 - at[1], at[2]});
    if (in2d == flat.u.end() || mirror == solid.u.end()) continue;
    for (int k = 0; k < 2; ++k) r.off = std::fmax(r.off, std::fabs(u[std::size_t(k)] - in2d->second[std::size_t(k)]));
    r.off = std::fmax(r.off, std::fabs(u[2]));  // w = 0
    r.asym = std::fmax(r.asym, std::fabs(u[0] - mirror->second[0]));
    ++r.compared;
  }
  if (r.centre > 0) r.off /= r.centre, r.asym /= r.centre;
  return r;
}

TEST(ExtrudedChannel, GivesThe2DAnswerUnderEveryModel) {
  // The laminar case: the viscosity rises a thousandfold from the walls to the middle; the wall
  // law alone brings it to the walls. Spalart-Allmaras runs 40 steps: its fault grew from
  // rounding, doubling each step.
  const std::string constant = "2/87000", varying = "(2/87000)*(1+1000*Y*(1.97-Y))";
  const struct Case {
    const char* model;
    const std::string& viscosity;
    Extrusion e;
    int steps;
    double tol;        // largest |u - u_2D| over the centre speed
    double asymmetry;  // largest |u(y) - u(1.97 - y)| over the centre speed (0: not checked)
    int limited = -1;  // steps that may stop at their iteration limit (-1: not checked)
  } cases[] = {
      {"", varying, {Solid::Hexahedra, 1, false}, 20, 1e-5, 0},
      {"Solve_K_Epsilon", constant, {Solid::Hexahedra, 1, false}, 20, 1e-5, 0},
      {"Solve_K_Omega_SST", constant, {Solid::Hexahedra, 1, false}, 20, 1e-5, 0},
      {"Solve_K_Omega", constant, {Solid::Hexahedra, 1, false}, 20, 1e-5, 0},
      {"Solve_Spalart_Allmaras", constant, {Solid::Hexahedra, 1, false}, 40, 1e-5, 0},
      {"Solve_K_Epsilon", constant, {Solid::Hexahedra, 2, true}, 20, 1e-5, 0},
      // Tetrahedra: their own discretisation of the transient, 5.1% off the 2-D one after 20
      // steps on this mesh (0.3% to 1.7% under the models), and the mirror image's flow about
      // the mid-plane, to 1e-6 under the models (their discontinuity capturing once read fronts
      // in the log layer's flat k: 15 of k-omega's 20 steps stopped at their limit, and the
      // halves differed by up to 6e-4).
      {"", varying, {Solid::Tetrahedra, 2, false}, 20, 0.06, 2e-5},
      {"Solve_K_Epsilon", constant, {Solid::Tetrahedra, 2, false}, 20, 0.005, 1e-5, 0},
      {"Solve_K_Omega_SST", constant, {Solid::Tetrahedra, 2, false}, 20, 0.007, 1e-5, 0},
      {"Solve_K_Omega", constant, {Solid::Tetrahedra, 2, false}, 20, 0.005, 1e-5, 0},
      {"Solve_Spalart_Allmaras", constant, {Solid::Tetrahedra, 2, false}, 40, 0.025, 1e-5, 5},
      // Cells split alike in both halves have no mirror symmetry about the mid-plane. Under every
      // model the channel on them converges its steps (k-epsilon and k-omega none at their limit
      // in 300 steps, Spalart-Allmaras 3, as in 2-D; with the discontinuity capturing on the
      // nodal size 93, 16 and 2) and is steady near the 2-D step (SST at 1236 for 775, where all
      // its steps stopped at their limit and it was never steady; k-epsilon 2028 for 2019,
      // k-omega 825 for 895, Spalart-Allmaras 2491 for 2413). Its velocity lies 0.5%
      // (k-epsilon), 1.2% (SST), 0.7% (k-omega) and 3.1% (Spalart-Allmaras) of the centre speed
      // off the 2-D one and its halves 0.9%, 1.9%, 1.3% and 4.9% apart at the steady state, about
      // as much after 300 steps (on 121 rows: 0.5%, 0.5%, 0.5% and 2.0% off, 0.8%, 0.9%, 0.8% and
      // 3.3% apart), where the split's own discretisation puts them: laminar flow between no-slip
      // walls on it is 1.0% asymmetric on these rows, 0.5% on 121. Over 1000 steps: to the
      // steady state.
      {"Solve_K_Omega_SST", constant, {Solid::Tetrahedra, 2, false, true}, 2000, 0.018, 0.028, 2},
      {"Solve_K_Epsilon", constant, {Solid::Tetrahedra, 2, false, true}, 300, 0.008, 0.013, 0},
      {"Solve_K_Omega", constant, {Solid::Tetrahedra, 2, false, true}, 300, 0.01, 0.019, 0},
      {"Solve_Spalart_Allmaras", constant, {Solid::Tetrahedra, 2, false, true}, 300, 0.04, 0.065, 5},
  };
  std::map<std::string, Field> plane;  // the 2-D runs, by model, viscosity and steps
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.viscosity + (c.e.solid == Solid::Tetrahedra ? " tetrahedra" : " hexahedra") +
                 (c.e.oneWay ? " split one way" : "") + " layers " + std::to_string(c.e.layers) +
                 (c.e.symmetryPlanes ? " between symmetry planes" : ""));
    const std::string key = std::string(c.model) + c.viscosity + std::to_string(c.steps);
    if (!plane.count(key)) plane[key] = RunChannel(Channel(c.model, c.viscosity, Extrusion{}, c.steps), false);
    const Field& flat = plane[key];
    ASSERT_EQ(flat.status, 0) << flat.err;
    const Field solid = RunChannel(Channel(c.model, c.viscosity, c.e, c.steps), true);
    EXPECT_EQ(solid.status, 0) << solid.err;
    if (solid.status != 0) continue;
    if (c.steps > 1000) {
      EXPECT_GT(flat.steady, 0);
      EXPECT_GT(solid.steady, 0);
      EXPECT_LT(solid.steady, 2 * flat.steady);
    }
    if (c.limited >= 0) {
      EXPECT_LE(solid.limited, c.limited);
    }
    const Comparison r = Compare(flat, solid);
    ASSERT_GT(r.centre, 0.9);
    EXPECT_EQ(r.compared, 61 * 3 * (c.e.layers + 1));
    EXPECT_LT(r.off, c.tol);
    if (c.asymmetry > 0) {
      EXPECT_LT(r.asym, c.asymmetry);
    }
  }
}

}  // namespace
}  // namespace olvu_test
