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

namespace olvu_test {
namespace {

const double kPi = 3.141592653589793;

struct Kind {
  const char* type;
  int nodes;
  bool solid3d;    // a volume kind (three dimensions)
  bool quadratic;  // holds a quadratic field
  bool bubble;     // a linear kind with an inner node, whose value is not a field the stencil gives
};

using Point = std::array<double, 3>;

// A box of nx x ny (x nz) cells cut into elements of one kind; nodes numbered as they appear.
struct KindMesh {
  std::map<Point, int> id;
  std::vector<Point> xyz;
  std::vector<bool> inner;  // the bubble nodes
  std::vector<std::vector<int>> elems;

  KindMesh(const Kind& k, int nx, int ny, int nz, Point size) {
    for (int c = 0; c < nx * ny * nz; ++c) {
      const int i = c % nx, j = (c / nx) % ny, l = c / (nx * ny);
      std::array<Point, 8> v;
      for (int a = 0; a < 8; ++a) {
        const int dx = (a == 1 || a == 2 || a == 5 || a == 6), dy = (a % 4 >= 2), dz = a >= 4;
        v[a] = {size[0] * (i + dx) / nx, size[1] * (j + dy) / ny, k.solid3d ? size[2] * (l + dz) / nz : 0};
      }
      Cell(k, v);
    }
  }
  // The mean of the points listed.
  static Point Mean(std::initializer_list<Point> ps) {
    Point m{0, 0, 0};
    for (const Point& p : ps)
      for (int c = 0; c < 3; ++c) m[c] += p[c] / double(ps.size());
    return m;
  }
  int Node(const Point& p, bool bubble = false) {
    auto [at, added] = id.emplace(p, int(xyz.size()) + 1);
    if (added) xyz.push_back(p), inner.push_back(bubble);
    return at->second;
  }
  // One element from its corners: mid-edge nodes on `edges`, then face and inner nodes.
  void Add(const std::vector<Point>& c, const std::vector<std::array<int, 2>>& edges, const std::vector<Point>& more,
           bool bubble) {
    std::vector<int> e;
    for (const Point& p : c) e.push_back(Node(p));
    for (auto [a, b] : edges) e.push_back(Node(Mean({c[a], c[b]})));
    for (std::size_t m = 0; m < more.size(); ++m) e.push_back(Node(more[m], bubble && m + 1 == more.size()));
    elems.push_back(e);
  }
  void Cell(const Kind& k, const std::array<Point, 8>& v);
};

void KindMesh::Cell(const Kind& k, const std::array<Point, 8>& v) {
  const std::string t = k.type;
  const int n = k.nodes;
  if (t == "Triangle")
    for (auto tri : {std::array<int, 3>{0, 1, 2}, {0, 2, 3}})
      Add({v[tri[0]], v[tri[1]], v[tri[2]]}, n == 6 ? std::vector<std::array<int, 2>>{{0, 1}, {1, 2}, {2, 0}}
                                                    : std::vector<std::array<int, 2>>{}, {}, false);
  if (t == "Quadrilateral")
    Add({v[0], v[1], v[2], v[3]}, n >= 8 ? std::vector<std::array<int, 2>>{{0, 1}, {1, 2}, {2, 3}, {3, 0}}
                                         : std::vector<std::array<int, 2>>{},
        n == 9 ? std::vector<Point>{Mean({v[0], v[1], v[2], v[3]})} : std::vector<Point>{}, false);
  if (t == "Prisma")
    for (auto tri : {std::array<int, 3>{0, 1, 2}, {0, 2, 3}})  // the upper face first
      Add({v[tri[0] + 4], v[tri[1] + 4], v[tri[2] + 4], v[tri[0]], v[tri[1]], v[tri[2]]}, {}, {}, false);
  if (t == "Tetrahedra")
    for (auto q : {std::array<int, 3>{1, 2, 6}, {2, 3, 6}, {3, 7, 6}, {7, 4, 6}, {4, 5, 6}, {5, 1, 6}}) {
      // Six tetrahedra about the diagonal 0-6, each turned positive.
      Point a = v[0], b = v[q[0]], c = v[q[1]], d = v[q[2]];
      const double det = (b[0] - a[0]) * ((c[1] - a[1]) * (d[2] - a[2]) - (c[2] - a[2]) * (d[1] - a[1])) -
                         (b[1] - a[1]) * ((c[0] - a[0]) * (d[2] - a[2]) - (c[2] - a[2]) * (d[0] - a[0])) +
                         (b[2] - a[2]) * ((c[0] - a[0]) * (d[1] - a[1]) - (c[1] - a[1]) * (d[0] - a[0]));
      if (det < 0) std::swap(b, c);
      const std::vector<std::array<int, 2>> edges{{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}};
      Add({a, b, c, d}, n >= 10 ? edges : std::vector<std::array<int, 2>>{},
          n == 5 || n == 11 ? std::vector<Point>{Mean({a, b, c, d})} : std::vector<Point>{}, n == 5);
    }
  if (t == "Hexahedra") {
    const std::vector<Point> c(v.begin(), v.end());
    std::vector<Point> more;
    for (auto f : {std::array<int, 4>{0, 1, 2, 3}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}, {4, 5, 6, 7}})
      if (n == 27) more.push_back(Mean({v[f[0]], v[f[1]], v[f[2]], v[f[3]]}));
    if (n == 9 || n == 27) more.push_back(Mean({v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]}));
    Add(c, n >= 20 ? std::vector<std::array<int, 2>>{{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}, {1, 5}, {2, 6}, {3, 7},
                                                     {4, 5}, {5, 6}, {6, 7}, {7, 4}}
                   : std::vector<std::array<int, 2>>{},
        more, n == 9);
  }
}

// The data file of a mesh: `block` the definition card to the first element set's properties,
// `props` the property functions, `boundary` a line (or "") per node.
std::string Problem(const Kind& k, const KindMesh& m, const std::string& general, const std::string& block,
                    const std::string& props, const std::function<std::string(int, const Point&)>& boundary,
                    const std::string& tolerance) {
  std::ostringstream s;
  s.precision(17);
  s << (k.solid3d ? "OLVU_3D;\n" : "OLVU_2D;\n") << "ProblemDefinition;\n" << general
    << "\nPhysicalData Gravity 0 0 0 [m/s2] Pres_Origin 0 0 0 [m];\nNodes;\n";
  for (std::size_t n = 0; n < m.xyz.size(); ++n) s << n + 1 << " " << m.xyz[n][0] << " " << m.xyz[n][1] << " " << m.xyz[n][2] << "\n";
  s << block << " ElmType " << k.type << " NNode " << k.nodes << " Name Kind;\nPhysicalPropertiesFunctions;\n" << props
    << "EndPhysicalPropertiesFunctions;\nElements\n";
  for (std::size_t e = 0; e < m.elems.size(); ++e) {
    s << e + 1;
    for (int n : m.elems[e]) s << " " << n;
    s << "\n";
  }
  s << "End Elements\nEndElmSets;\nBoundary;\nBoundaryUnits Length [m] Time [s] Mass [Kg];\n";
  for (std::size_t n = 0; n < m.xyz.size(); ++n) s << boundary(int(n + 1), m.xyz[n]);
  s << "EndBoundary;\nTotalDefinition;\n" << tolerance << "\nElmSets;\nEndElmSets;\nEndProblem;\n";
  return s.str();
}

// Values of the last block `name` of a result file by node.
std::map<int, std::vector<double>> Last(const std::string& res, const std::string& name) {
  std::map<int, std::vector<double>> out;
  const auto at = res.rfind("Result \"" + name + "\"");
  if (at == std::string::npos) return out;
  const auto begin = res.find("Values\n", at) + 7;
  std::istringstream in(res.substr(begin, res.find("End Values", begin) - begin));
  for (std::string line; std::getline(in, line);) {
    std::istringstream l(line);
    int node;
    l >> node;
    for (double v; l >> v;) out[node].push_back(v);
  }
  return out;
}

// The result file of a run of `text`.
std::string Run(const Kind& k, const std::string& text) {
  Folder dir;
  dir.write("k.dat", text);
  std::vector<std::string> args{"-name", "k.dat"};
  if (k.solid3d) args.push_back("-3D");
  const Outcome o = dir.olvu(args);
  EXPECT_EQ(o.status, 0) << dir.read("k.dat.err");
  return dir.read("k.dat.res");
}

// Largest error of the temperature against `exact` over the nodes of a conduction run on the unit
// square (a slab of it in three dimensions) with `n` cells a side: T given on x = 0 and 1 (and on
// y = 0 and 1 when `sides`), heat source q, in a fluid or a solid set. Bubble nodes are left out.
double Conduction(const Kind& k, bool solid, int n, double q, bool sides, const std::function<double(const Point&)>& exact) {
  const KindMesh m(k, n, n, 1, {1, 1, 1.0 / n});
  std::ostringstream props;
  props << (solid ? "Function SolidDensity" : "Function Density") << " \"1\" [Kg/m3];\nFunction SpecificHeat \"1\" [J/Kg.Gt];\n";
  if (solid)
    for (const char* c : {"XX", "XY", "YY", "XZ", "YZ", "ZZ"})
      if (k.solid3d || (c[0] != 'Z' && c[1] != 'Z')) props << "Function Conductivity" << c << " \"" << (c[0] == c[1]) << "\" [W/m.Gt];\n";
  if (!solid) props << "Function Conductivity \"1\" [W/m.Gt];\n";
  props << "Function HeatSource \"" << q << "\" [W/m3];\n";
  const std::string card = std::string(solid ? "SolidDefinition" : "FluidDefinition") +
                           " Solve_Temperature Integration_Scheme Backward_Euler;\nInitialDataFunctions;\nEndInitialDataFunctions;\n"
                           "ElmSets;\nSet 1 Type " + (solid ? "Solid" : "Fluid");
  auto given = [&](int id, const Point& p) {
    std::ostringstream s;
    s.precision(17);
    if (p[0] == 0 || p[0] == 1 || (sides && (p[1] == 0 || p[1] == 1))) s << "Node " << id << " Temp " << exact(p) << ";\n";
    return s.str();
  };
  const auto t = Last(Run(k, Problem(k, m, "GeneralData Number_of_Steps 1 Time_Increment \"1e10\" [s] OutPut_Step 1 Max_Iterations 3;",
                                card, props.str(), given, "ToleranceData TemConvergenceNorm 1e-12;")),
                     "TEMPERATURE");
  EXPECT_EQ(t.size(), m.xyz.size());
  double err = 0;
  for (const auto& [id, v] : t)
    if (!m.inner[std::size_t(id - 1)]) err = std::fmax(err, std::fabs(v[0] - exact(m.xyz[std::size_t(id - 1)])));
  return err;
}

// Largest error of velocity and pressure after ten steps of plane Poiseuille flow on [0, 2] x
// [0, 1] (x [0, 0.5] between slip walls), 4 x 2 (x 1) cells, nu 0.1, started from its exact
// state u = 4 y (1 - y), p = 0.8 (2 - x): the inlet and the walls given, the outlet at p = 0.
double Poiseuille(const Kind& k) {
  const KindMesh m(k, 4, 2, 1, {2, 1, 0.5});
  auto given = [&](int id, const Point& p) {
    std::ostringstream s;
    s.precision(17);
    if (p[1] == 0 || p[1] == 1 || p[0] == 0) s << "Node " << id << " Velc " << 4 * p[1] * (1 - p[1]) << " 0 0;\n";
    else if (k.solid3d && (p[2] == 0 || p[2] == 0.5)) s << "Node " << id << " Velc 0 0 0 Fix 0 0 1;\n";
    if (p[0] == 2 && p[1] != 0 && p[1] != 1) s << "Node " << id << " Pres 0;\n";
    return s.str();
  };
  const std::string card = "FluidDefinition Solve_NavierStokes Integration_Scheme Backward_Euler SteadyNorm 1e-12;\n"
                           "InitialDataFunctions;\nFunction VelocityX \"4*Y*(1-Y)\" [m/s];\n"
                           "Function Pressure \"0.8*(2-X)\" [m2/s2];\nEndInitialDataFunctions;\nElmSets;\nSet 1 Type Fluid";
  const std::string text = Problem(k, m, "GeneralData Number_of_Steps 10 Time_Increment \"0.5\" [s] OutPut_Step 10 Max_Iterations 5;",
                                   card, "Function Density \"1\" [Kg/m3];\nFunction Viscosity \"0.1\" [Kg/m.s];\n", given,
                                   "ToleranceData VelConvergenceNorm 1e-12 PreConvergenceNorm 1e-12;");
  const std::string res = Run(k, text);
  const auto u = Last(res, "VELOCITY"), p = Last(res, "PRESSURE");
  double err = 0;
  for (const auto& [id, v] : u) {
    const Point& x = m.xyz[std::size_t(id - 1)];
    err = std::fmax(err, std::fmax(std::fabs(v[0] - 4 * x[1] * (1 - x[1])), std::fmax(std::fabs(v[1]), std::fabs(v[2]))));
    err = std::fmax(err, std::fabs(p.at(id)[0] - 0.8 * (2 - x[0])));
  }
  return u.empty() ? 1e100 : err;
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
}

INSTANTIATE_TEST_SUITE_P(EveryKind, ElementKinds,
                         testing::Values(Kind{"Triangle", 3, false, false, false}, Kind{"Triangle", 6, false, true, false},
                                         Kind{"Quadrilateral", 4, false, false, false},
                                         Kind{"Quadrilateral", 8, false, true, false},
                                         Kind{"Quadrilateral", 9, false, true, false},
                                         Kind{"Tetrahedra", 4, true, false, false}, Kind{"Tetrahedra", 5, true, false, true},
                                         Kind{"Tetrahedra", 10, true, true, false},
                                         Kind{"Tetrahedra", 11, true, true, false}, Kind{"Hexahedra", 8, true, false, false},
                                         Kind{"Hexahedra", 9, true, false, true}, Kind{"Hexahedra", 20, true, true, false},
                                         Kind{"Hexahedra", 27, true, true, false}, Kind{"Prisma", 6, true, false, false}),
                         [](const testing::TestParamInfo<Kind>& i) {
                           return std::string(i.param.type) + std::to_string(i.param.nodes);
                         });

}  // namespace
}  // namespace olvu_test
