// Every element kind a fluid or a solid set accepts, through whole runs of the program against
// exact solutions: a uniform heat source, whose quadratic temperature the quadratic kinds hold at
// every node and the linear ones at theirs; the order of the conduction error under one
// refinement; and plane Poiseuille flow (flow between plates in three dimensions), started from
// its exact velocity and pressure, which a consistent element keeps.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/driver/run_olvu.h"
#include "tests/model/ghia.h"
#include "tests/model/wallchannel.h"

namespace olvu_test {
namespace {

const double kPi = 3.141592653589793;

struct Kind {
  const char* type;
  int nodes;
  bool volume;     // three dimensions
  bool quadratic;  // holds a quadratic field
  bool bubble;     // a linear kind with an inner node, whose value no stencil gives
};

using Point = std::array<double, 3>;
using Edges = std::vector<std::array<int, 2>>;

Point Mean(const std::vector<Point>& ps) {
  Point m{0, 0, 0};
  for (const Point& p : ps)
    for (int c = 0; c < 3; ++c) m[c] += p[c] / double(ps.size());
  return m;
}

// A box of nx x ny (x 1) cells cut into elements of one kind, its nodes numbered as they appear.
struct KindMesh {
  std::map<Point, int> id;
  std::vector<Point> xyz;
  std::vector<bool> inner;  // the bubble nodes
  std::vector<std::vector<int>> elems;

  KindMesh(const Kind& k, int nx, int ny, Point size) {
    for (int c = 0; c < nx * ny; ++c) {
      std::vector<Point> v(8);  // the cell's corners in hexahedron order
      for (int a = 0; a < 8; ++a)
        v[a] = {size[0] * (c % nx + (a % 4 == 1 || a % 4 == 2)) / nx, size[1] * (c / nx + (a % 4 >= 2)) / ny,
                k.volume && a >= 4 ? size[2] : 0};
      Cell(k, v);
    }
  }
  int Node(const Point& p, bool bubble) {
    auto [at, added] = id.emplace(p, int(xyz.size()) + 1);
    if (added) xyz.push_back(p), inner.push_back(bubble);
    return at->second;
  }
  // An element from its corners c: the mid-points of `edges` (when the kind has them), then the
  // points `more` (a bubble's inner node last).
  void Add(const Kind& k, const std::vector<Point>& c, const Edges& edges, const std::vector<Point>& more = {}) {
    std::vector<int> e;
    for (const Point& p : c) e.push_back(Node(p, false));
    if (int(c.size() + edges.size() + more.size()) <= k.nodes)
      for (auto [a, b] : edges) e.push_back(Node(Mean({c[a], c[b]}), false));
    for (const Point& p : more) e.push_back(Node(p, k.bubble));
    elems.push_back(e);
  }
  void Cell(const Kind& k, const std::vector<Point>& v) {
    const std::string t = k.type;
    const int n = k.nodes;
    for (auto q : {std::array<int, 3>{0, 1, 2}, {0, 2, 3}}) {
      if (t == "Triangle") Add(k, {v[q[0]], v[q[1]], v[q[2]]}, {{0, 1}, {1, 2}, {2, 0}});
      if (t == "Prisma") Add(k, {v[q[0] + 4], v[q[1] + 4], v[q[2] + 4], v[q[0]], v[q[1]], v[q[2]]}, {});  // upper face first
    }
    const std::vector<Point> face(v.begin(), v.begin() + 4);
    if (t == "Quadrilateral") Add(k, face, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}, n == 9 ? std::vector<Point>{Mean(face)} : std::vector<Point>{});
    if (t == "Hexahedra") {
      std::vector<Point> more;
      for (auto f : {std::array<int, 4>{0, 1, 2, 3}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}, {4, 5, 6, 7}})
        if (n == 27) more.push_back(Mean({v[f[0]], v[f[1]], v[f[2]], v[f[3]]}));
      if (n == 9 || n == 27) more.push_back(Mean(v));
      Add(k, v, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 5}, {2, 6}, {3, 7}, {4, 5}, {5, 6}, {6, 7}, {7, 4}}, more);
    }
    if (t == "Tetrahedra")
      for (auto q : {std::array<int, 3>{1, 2, 6}, {2, 3, 6}, {3, 7, 6}, {7, 4, 6}, {4, 5, 6}, {5, 1, 6}}) {
        // Six tetrahedra about the diagonal 0-6, each turned positive.
        Point a = v[0], b = v[q[0]], c = v[q[1]], d = v[q[2]];
        auto e = [&a](const Point& p, int i) { return p[i] - a[i]; };
        const double det = e(b, 0) * (e(c, 1) * e(d, 2) - e(c, 2) * e(d, 1)) - e(b, 1) * (e(c, 0) * e(d, 2) - e(c, 2) * e(d, 0)) +
                           e(b, 2) * (e(c, 0) * e(d, 1) - e(c, 1) * e(d, 0));
        if (det < 0) std::swap(b, c);
        Add(k, {a, b, c, d}, {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}},
            n == 5 || n == 11 ? std::vector<Point>{Mean({a, b, c, d})} : std::vector<Point>{});
      }
  }
};

// Runs the problem of mesh m (`set` the definition card up to the set's type, `props` its property
// functions, `given` a boundary line or "" per node) and gives its result file.
std::string Run(const Kind& k, const KindMesh& m, const std::string& general, const std::string& set,
                const std::string& props, const std::function<std::string(int, const Point&)>& given,
                const std::string& tolerance) {
  std::ostringstream s;
  s.precision(17);
  s << (k.volume ? "OLVU_3D;\n" : "OLVU_2D;\n") << "ProblemDefinition;\n" << general
    << "\nPhysicalData Gravity 0 0 0 [m/s2] Pres_Origin 0 0 0 [m];\nNodes;\n";
  for (std::size_t n = 0; n < m.xyz.size(); ++n) s << n + 1 << " " << m.xyz[n][0] << " " << m.xyz[n][1] << " " << m.xyz[n][2] << "\n";
  s << set << " ElmType " << k.type << " NNode " << k.nodes << " Name Kind;\nPhysicalPropertiesFunctions;\n" << props
    << "EndPhysicalPropertiesFunctions;\nElements\n";
  for (std::size_t e = 0; e < m.elems.size(); ++e) {
    s << e + 1;
    for (int n : m.elems[e]) s << " " << n;
    s << "\n";
  }
  s << "End Elements\nEndElmSets;\nBoundary;\nBoundaryUnits Length [m] Time [s] Mass [Kg];\n";
  for (std::size_t n = 0; n < m.xyz.size(); ++n) s << given(int(n + 1), m.xyz[n]);
  s << "EndBoundary;\nTotalDefinition;\n" << tolerance << "\nElmSets;\nEndElmSets;\nEndProblem;\n";
  Folder dir;
  dir.write("k.dat", s.str());
  const Outcome o = dir.olvu(k.volume ? std::vector<std::string>{"-name", "k.dat", "-3D"} : std::vector<std::string>{"-name", "k.dat"});
  EXPECT_EQ(o.status, 0) << olvu_test::WithoutPlace(dir.read("k.dat.err"));
  return dir.read("k.dat.res");
}

// Largest error against `exact` over the nodes (bubble nodes left out) of a steady conduction run
// on the unit square (a slab of it) of n x n cells: T given on x = 0 and 1 (and y = 0 and 1 when
// `sides`), heat source q, in a fluid or a solid set.
double Conduction(const Kind& k, bool solid, int n, double q, bool sides, const std::function<double(const Point&)>& exact) {
  const KindMesh m(k, n, n, {1, 1, 1.0 / n});
  std::ostringstream props;
  props << (solid ? "Function SolidDensity" : "Function Density") << " \"1\" [Kg/m3];\nFunction SpecificHeat \"1\" [J/Kg.Gt];\n"
        << "Function HeatSource \"" << q << "\" [W/m3];\n";
  if (!solid) props << "Function Conductivity \"1\" [W/m.Gt];\n";
  for (const char* c : {"XX", "XY", "YY", "XZ", "YZ", "ZZ"})
    if (solid && (k.volume || (c[0] != 'Z' && c[1] != 'Z')))
      props << "Function Conductivity" << c << " \"" << (c[0] == c[1]) << "\" [W/m.Gt];\n";
  const std::string set = std::string(solid ? "SolidDefinition" : "FluidDefinition") +
                          " Solve_Temperature Integration_Scheme Backward_Euler;\nInitialDataFunctions;\n"
                          "EndInitialDataFunctions;\nElmSets;\nSet 1 Type " + (solid ? "Solid" : "Fluid");
  auto given = [&](int id, const Point& p) {
    const bool on = p[0] == 0 || p[0] == 1 || (sides && (p[1] == 0 || p[1] == 1));
    return on ? "Node " + std::to_string(id) + " Temp " + Precise(exact(p)) + ";\n" : std::string();
  };
  const auto t = LastBlock(Run(k, m, "GeneralData Number_of_Steps 1 Time_Increment \"1e10\" [s] OutPut_Step 1 Max_Iterations 3;",
                               set, props.str(), given, "ToleranceData TemConvergenceNorm 1e-12;"),
                           "TEMPERATURE", "DORVANTE");
  EXPECT_EQ(t.size(), m.xyz.size());
  double err = 0;
  for (const auto& [id, v] : t)
    if (!m.inner[std::size_t(id - 1)]) err = std::fmax(err, std::fabs(v[0] - exact(m.xyz[std::size_t(id - 1)])));
  return err;
}

// Largest error of velocity and pressure of plane Poiseuille flow on [0, 2] x [0, 1] (x [0, 0.5]
// between slip walls) of 4 x 2 cells, nu 0.1, started from its exact velocity u = 4 y (1 - y): the
// inlet and the walls given, the outlet at p = 0. Ten steps of 0.5 s from the exact pressure
// p = 0.8 (2 - x) too, or (`rest`) three steps of 1e6 s from p = 0, each converged.
double Poiseuille(const Kind& k, bool rest = false) {
  const KindMesh m(k, 4, 2, {2, 1, 0.5});
  auto given = [&](int id, const Point& p) {
    const std::string node = "Node " + std::to_string(id);
    std::string s;
    if (p[1] == 0 || p[1] == 1 || p[0] == 0) s = node + " Velc " + Precise(4 * p[1] * (1 - p[1])) + " 0 0;\n";
    else if (k.volume && (p[2] == 0 || p[2] == 0.5)) s = node + " Velc 0 0 0 Fix 0 0 1;\n";
    return p[0] == 2 && p[1] != 0 && p[1] != 1 ? s + node + " Pres 0;\n" : s;
  };
  const std::string res =
      Run(k, m,
          rest ? "GeneralData Number_of_Steps 3 Time_Increment \"1e6\" [s] OutPut_Step 3 Max_Iterations 1000;"
               : "GeneralData Number_of_Steps 10 Time_Increment \"0.5\" [s] OutPut_Step 10 Max_Iterations 5;",
          std::string("FluidDefinition Solve_NavierStokes Integration_Scheme Backward_Euler SteadyNorm 1e-12;\n"
                      "InitialDataFunctions;\nFunction VelocityX \"4*Y*(1-Y)\" [m/s];\n") +
              (rest ? "" : "Function Pressure \"0.8*(2-X)\" [m2/s2];\n") + "EndInitialDataFunctions;\nElmSets;\nSet 1 Type Fluid",
          "Function Density \"1\" [Kg/m3];\nFunction Viscosity \"0.1\" [Kg/m.s];\n", given,
          rest ? "ToleranceData VelConvergenceNorm 1e-8 PreConvergenceNorm 1e-8;"
               : "ToleranceData VelConvergenceNorm 1e-12 PreConvergenceNorm 1e-12;");
  const auto u = LastBlock(res, "VELOCITY"), p = LastBlock(res, "PRESSURE");
  double err = u.empty() || p.size() != u.size() ? 1e100 : 0;
  for (const auto& [id, v] : u) {
    const Point& x = m.xyz[std::size_t(id - 1)];
    for (double e : {v[0] - 4 * x[1] * (1 - x[1]), v[1], v[2], p.at(id)[0] - 0.8 * (2 - x[0])})
      err = std::fmax(err, std::fabs(e));
  }
  return err;
}

class ElementKinds : public testing::TestWithParam<Kind> {};

TEST_P(ElementKinds, HoldAQuadraticFieldConvergeAndCarryPoiseuilleFlow) {
  const Kind& k = GetParam();
  const double digits = 1e-6;  // six significant digits of the result file
  auto parabola = [](const Point& p) { return p[0] * (1 - p[0]) / 2; };
  auto plate = [](const Point& p) { return std::sinh(kPi * p[1]) * std::sin(kPi * p[0]) / std::sinh(kPi); };
  for (bool solid : {false, true}) {
    SCOPED_TRACE(solid ? "solid set" : "fluid set");
    // -T'' = 1, T = 0 at x = 0 and 1: T = x (1 - x) / 2 at every node (the linear kinds' nodal
    // stencils of a uniform mesh give it too).
    const double source = Conduction(k, solid, 2, 1, false, parabola);
    EXPECT_LT(source, digits);
    // T = sinh(pi y) sin(pi x) / sinh(pi): second order on the linear kinds, third on the quadratic.
    const double coarse = Conduction(k, solid, 2, 0, true, plate), fine = Conduction(k, solid, 4, 0, true, plate);
    const double order = std::log2(coarse / fine);
    EXPECT_GT(order, k.quadratic ? 2.5 : 1.5);
    EXPECT_LT(order, k.quadratic ? 4.0 : 2.5);
    std::printf("%s %d, %s set: source %.2g, plate %.3g -> %.3g (order %.2f)\n", k.type, k.nodes,
                solid ? "solid" : "fluid", source, coarse, fine, order);
  }
  // A bubble's space lacks the parabola: the flow settles off it by 0.23 (hexahedra) and 0.21
  // (tetrahedra) on this mesh, velocity and pressure.
  const double flow = Poiseuille(k);
  EXPECT_LT(flow, k.bubble ? 0.3 : digits);
  std::printf("%s %d: Poiseuille flow off by %.2g\n", k.type, k.nodes, flow);
  if (!k.quadratic) return;
  // Steps of 1e6 s from a pressure of 0 reach the same parabola and pressure, each step within its
  // iterations (the 6- and 8-node ones and the 10- and 20-node ones stopped at their limit, 9e-4
  // off on the plane).
  const double steady = Poiseuille(k, true);
  EXPECT_LT(steady, digits);
  std::printf("%s %d: Poiseuille flow at steps of 1e6 s off by %.2g\n", k.type, k.nodes, steady);
}

// The lid-driven cavity at Re 100 (nu 0.01, lid 1 m/s, the pressure held at a corner) to its
// steady flow at steps of 1e6 s, on 8 x 8 cells of a quadratic plane kind or 16 x 16 of a linear
// one (the same nodes): the centreline extremes of Ghia et al. (u -0.2109, v 0.1753 and -0.2453)
// within 0.02 (8%; 3-node triangles and 4-node quadrilaterals 0.004 to 0.015 off, the quadratic
// kinds 0.001 to 0.011), and no speed above the lid's. 8-node quadrilaterals gave 1.8 lid speeds
// beside the lid's corners, every step at its limit.
class CavityKinds : public testing::TestWithParam<Kind> {};

TEST_P(CavityKinds, MeetGhiaAtRe100) {
  const Kind& k = GetParam();
  const int n = k.quadratic ? 8 : 16;
  const KindMesh m(k, n, n, {1, 1, 0});
  auto given = [&](int id, const Point& p) {
    const std::string node = "Node " + std::to_string(id);
    const bool wall = p[0] == 0 || p[0] == 1 || p[1] == 0;
    std::string s = wall ? node + " Velc 0 0 0;\n" : p[1] == 1 ? node + " Velc 1 0 0;\n" : "";
    return id == 1 ? s + node + " Pres 0;\n" : s;
  };
  const auto u = LastBlock(
      olvu_test::Run(k, m, "GeneralData Number_of_Steps 4 Time_Increment \"1e6\" [s] OutPut_Step 4 Max_Iterations 200;",
          "FluidDefinition Solve_NavierStokes Integration_Scheme Backward_Euler;\nInitialDataFunctions;\n"
          "Function VelocityX \"0\" [m/s];\nFunction VelocityY \"0\" [m/s];\nEndInitialDataFunctions;\n"
          "ElmSets;\nSet 1 Type Fluid",
          "Function Density \"1\" [Kg/m3];\nFunction Viscosity \"0.01\" [Kg/m.s];\n", given,
          "ToleranceData VelConvergenceNorm 1e-4 PreConvergenceNorm 1e-3;"),
      "VELOCITY");
  ASSERT_EQ(u.size(), m.xyz.size());
  double speed = 0, umin = 0, vmin = 0, vmax = 0;
  for (const auto& [id, v] : u) {
    const Point& x = m.xyz[std::size_t(id - 1)];
    speed = std::fmax(speed, std::hypot(v[0], v[1]));
    if (x[0] == 0.5) umin = std::fmin(umin, v[0]);
    if (x[1] == 0.5) vmin = std::fmin(vmin, v[1]), vmax = std::fmax(vmax, v[1]);
  }
  double ghia[3] = {0, 0, 0};  // u min, v max, v min
  for (int i = 0; i < 17; ++i)
    ghia[0] = std::fmin(ghia[0], kGhiaU[i][1]), ghia[1] = std::fmax(ghia[1], kGhiaV[i][1]),
    ghia[2] = std::fmin(ghia[2], kGhiaV[i][1]);
  EXPECT_LT(speed, 1 + 1e-6);
  EXPECT_NEAR(umin, ghia[0], 0.02);
  EXPECT_NEAR(vmax, ghia[1], 0.02);
  EXPECT_NEAR(vmin, ghia[2], 0.02);
  std::printf("%s %d: cavity speed %.4f, u min %.4f, v max %.4f, v min %.4f\n", k.type, k.nodes, speed, umin, vmax, vmin);
}

INSTANTIATE_TEST_SUITE_P(PlaneKinds, CavityKinds,
                         testing::Values(Kind{"Triangle", 3, false, false, false}, Kind{"Triangle", 6, false, true, false},
                                         Kind{"Quadrilateral", 4, false, false, false}, Kind{"Quadrilateral", 8, false, true, false},
                                         Kind{"Quadrilateral", 9, false, true, false}),
                         [](const testing::TestParamInfo<Kind>& i) { return std::string(i.param.type) + std::to_string(i.param.nodes); });

INSTANTIATE_TEST_SUITE_P(EveryKind, ElementKinds,
                         testing::Values(Kind{"Triangle", 3, false, false, false}, Kind{"Triangle", 6, false, true, false},
                                         Kind{"Quadrilateral", 4, false, false, false}, Kind{"Quadrilateral", 8, false, true, false},
                                         Kind{"Quadrilateral", 9, false, true, false}, Kind{"Tetrahedra", 4, true, false, false},
                                         Kind{"Tetrahedra", 5, true, false, true}, Kind{"Tetrahedra", 10, true, true, false},
                                         Kind{"Tetrahedra", 11, true, true, false}, Kind{"Hexahedra", 8, true, false, false},
                                         Kind{"Hexahedra", 9, true, false, true}, Kind{"Hexahedra", 20, true, true, false},
                                         Kind{"Hexahedra", 27, true, true, false}, Kind{"Prisma", 6, true, false, false}),
                         [](const testing::TestParamInfo<Kind>& i) { return std::string(i.param.type) + std::to_string(i.param.nodes); });

}  // namespace
}  // namespace olvu_test
