#include "flow/assembler.h"

#include <cmath>
#include <cstddef>
#include <string>

#include "domain/fluiddomain.h"
#include "flow/convective.h"
#include "flow/lumping.h"
#include "flow/shapegrad.h"
#include "foundation/declarations.h"
#include "foundation/error.h"
#include "foundation/matrix.h"
#include "mesh/elem.h"
#include "mesh/elementtable.h"
#include "mesh/mesh.h"
#include "mesh/node.h"
#include "mesh/or_gauss.h"
#include "solvers/sparsestruct.h"

namespace {

constexpr int kMaxNodes = kMaxElemNodes;

// Raw pattern arrays, read once per set.
struct PatternView {
  const int* rp;
  const int* ci;
  const int* spos;
  int diagFirst;
  int sorted;
};

// What stops an element: a singular Jacobian, a negative or a null volume.
enum class Fault { None, Singular, Negative, Null };

// `moved`: the mesh motion moved the element there, so the data file's record is no fault.
[[noreturn, gnu::cold]] void Report(Fault f, const char* set, const Elem* e, const char* hint, bool moved) {
  if (!moved) PlaceReportAtElement(e);
  if (f == Fault::Singular) ShapeFunctionFault(e);
  if (f == Fault::Negative)
    OLVU_FATAL("Negative Volume found in fluid set " << set << ", element " << *e << hint << "\n");
  OLVU_FATAL("Null Volume found in fluid set " << set << ", element " << *e << "\n");
}

Fault VolumeFault(double V) { return V < 0 ? Fault::Negative : V < 1e-14 ? Fault::Null : Fault::None; }

// Mean length of the closed chain of the element's corners, in node order.
double ChainLength(Node* const* nd, int corners) {
  const double* p[kMaxNodes];
  for (int a = 0; a < corners; ++a) p[a] = nd[a]->GivePointer();
  return CornerChainLength(p, corners);
}

// The one place where element matrices enter the global arrays: one position per pair, kept in
// the table or searched; only the rows [lo, hi) of the block being assembled are written.
struct Scatter {
  const PatternView& pv;
  const SystemArrays& out;
  int n;
  int lo, hi;

  bool mine(int r) const { return unsigned(r - lo) < unsigned(hi - lo); }
  // G[c] the element's gradient matrices (G[2] null in the plane); P[c] its nodal-gradient
  // matrices and S[c] its pressure's, each null where they are its gradient matrices.
  void pairs(const int* rows, const std::uint8_t* off, const double* K, const double* Me, const double* const* G,
             const double* const* P = nullptr, const double* const* S = nullptr) const {
    const double* const* Q = P ? P : G;
    const double* const* R = S ? S : G;
    for (int a = 0; a < n; ++a) {
      const int r = rows[a];
      if (!mine(r)) continue;
      for (int b = 0; b < n; ++b) {
        const int c = rows[b];
        const int ab = a * n + b;
        const int p = off ? pv.rp[r] + off[ab] : FindInRow(pv.rp, pv.ci, pv.diagFirst, pv.sorted, r, c);
        if (c >= r) {
          const int s = pv.spos[p];
          out.laplacian[s] += K[ab];
          out.mass[s] += Me[ab];
        }
        out.gx[p] += G[0][ab];
        out.gy[p] += G[1][ab];
        if (G[2]) out.gz[p] += G[2][ab];
        if (out.qx) {
          out.qx[p] += R[0][ab];
          out.qy[p] += R[1][ab];
          if (G[2]) out.qz[p] += R[2][ab];
        }
        if (!out.px) continue;
        out.px[p] += Q[0][ab];
        out.py[p] += Q[1][ab];
        if (G[2]) out.pz[p] += Q[2][ab];
      }
    }
  }
  // Keeps element k's Laplacian; the block of its first row writes it, once.
  void keep(std::size_t k, const int* rows, const double* K) const {
    if (!out.elementLaplacian || !mine(rows[0])) return;
    double* to = out.elementLaplacian + k * std::size_t(n) * std::size_t(n);
    for (int q = 0; q < n * n; ++q) to[q] = K[q];
  }
  // Keeps element k's projection part, R[c] its nodal-gradient matrices (d of them), transposed
  // so that each node's row is one run over the directions; the block of its first row writes it.
  void keepProjection(std::size_t k, const int* rows, const double* const* R, int d) const {
    if (!out.elementProjection || !mine(rows[0])) return;
    const std::size_t dn = std::size_t(d) * std::size_t(n);
    double* to = out.elementProjection + k * std::size_t(n) * dn;
    for (int a = 0; a < n; ++a, to += dn)
      for (int c = 0; c < d; ++c)
        for (int b = 0; b < n; ++b) to[c * n + b] = R[c][b * n + a];
  }
  void nodal(const int* rows, const double* W, double len) const {
    for (int a = 0; a < n; ++a) {
      const int r = rows[a];
      if (!mine(r)) continue;
      out.lumped[r] += W[a];
      out.size[r] += len * W[a];
      out.share[r] += W[a];
    }
  }
};

// Runs element(k, sc) on every element of the table in the set's order, the row blocks on the
// threads; element returns what stopped it. The first stopped element in set order ends the run.
template <class Element>
void EachElement(const ElementTable& table, const PatternView& pv, const SystemArrays& out, const char* name,
                 const char* hint, bool moved, Element element) {
  Fault fault = Fault::None;
  const int bad = table.SetBlocks().Run([&](int lo, int hi, const int* first, const int* last) {
    const Scatter sc{pv, out, table.Nodes(), lo, hi};
    for (const int* it = first; it != last; ++it) {
      const std::size_t k = table.OfSetElement(std::size_t(*it));
      if (element(k, sc) != Fault::None) return *it;
    }
    return -1;
  });
  if (bad < 0) return;
  // Worked out again for the message: the blocks ran in any order.
  const std::size_t k = table.OfSetElement(std::size_t(bad));
  const Scatter none{pv, out, table.Nodes(), 0, 0};
  fault = element(k, none);
  Report(fault, name, table.Element(k), hint, moved);
}

void AssembleTriangles(const ElementTable& table, const char* name, const PatternView& pv, const SystemArrays& out,
                       const char* inverted) {
  const char* hint = inverted ? inverted : "\n\tCheck surface normal orientation";
  EachElement(table, pv, out, name, hint, inverted != nullptr, [&](std::size_t k, const Scatter& sc) {
    double K[9], Me[9], G0[9], G1[9], W[3];
    Node* const* nd = table.Element(k)->nodesArray();
    const double* p1 = nd[0]->GivePointer();
    const double* p2 = nd[1]->GivePointer();
    const double* p3 = nd[2]->GivePointer();
    const double len = ChainLength(nd, 3);
    const double j11 = p2[0] - p1[0], j12 = p2[1] - p1[1], j21 = p3[0] - p1[0], j22 = p3[1] - p1[1];
    const double det = j11 * j22 - j12 * j21;
    if (SingularJacobian(det, len, 2)) return Fault::Singular;
    const double A = det / 2;
    if (const Fault f = VolumeFault(A); f != Fault::None) return f;
    // Shape-function derivatives: B = J^-1 D.
    const double b[3] = {(p2[1] - p3[1]) / det, (p3[1] - p1[1]) / det, (p1[1] - p2[1]) / det};
    const double c[3] = {(p3[0] - p2[0]) / det, (p1[0] - p3[0]) / det, (p2[0] - p1[0]) / det};
    const double w = A / 3;
    for (int a = 0; a < 3; ++a) {
      W[a] = w;
      for (int q = 0; q < 3; ++q) {
        K[3 * a + q] = A * (b[a] * b[q] + c[a] * c[q]);
        Me[3 * a + q] = a == q ? A / 6 : A / 12;
        G0[3 * a + q] = w * b[q];
        G1[3 * a + q] = w * c[q];
      }
    }
    const int* rows = table.Rows(k);
    const double* G[3] = {G0, G1, nullptr};
    sc.pairs(rows, table.Offsets(k), K, Me, G);
    sc.keep(k, rows, K);
    sc.nodal(rows, W, len);
    return Fault::None;
  });
}

void AssembleTetrahedra(const ElementTable& table, const char* name, const PatternView& pv, const SystemArrays& out,
                        const char* inverted) {
  const char* hint = inverted ? inverted : "\n\tMesh collapsed - Check mesh data";
  EachElement(table, pv, out, name, hint, inverted != nullptr, [&](std::size_t k, const Scatter& sc) {
    double K[16], Me[16], G0[16], G1[16], G2[16], W[4];
    Node* const* nd = table.Element(k)->nodesArray();
    const double* p0 = nd[0]->GivePointer();
    double J[3][3];
    for (int r = 0; r < 3; ++r) {
      const double* p = nd[r + 1]->GivePointer();
      for (int c = 0; c < 3; ++c) J[r][c] = p[c] - p0[c];
    }
    const double len = ChainLength(nd, 4);
    // Cofactors of J: the inverse is their transpose over the determinant.
    const double c00 = J[1][1] * J[2][2] - J[1][2] * J[2][1], c01 = J[1][2] * J[2][0] - J[1][0] * J[2][2],
                 c02 = J[1][0] * J[2][1] - J[1][1] * J[2][0];
    const double det = J[0][0] * c00 + J[0][1] * c01 + J[0][2] * c02;
    if (SingularJacobian(det, len, 3)) return Fault::Singular;
    const double V = det / 6;
    if (const Fault f = VolumeFault(V); f != Fault::None) return f;
    const double inv[3][3] = {
        {c00 / det, (J[0][2] * J[2][1] - J[0][1] * J[2][2]) / det, (J[0][1] * J[1][2] - J[0][2] * J[1][1]) / det},
        {c01 / det, (J[0][0] * J[2][2] - J[0][2] * J[2][0]) / det, (J[0][2] * J[1][0] - J[0][0] * J[1][2]) / det},
        {c02 / det, (J[0][1] * J[2][0] - J[0][0] * J[2][1]) / det, (J[0][0] * J[1][1] - J[0][1] * J[1][0]) / det}};
    // B = J^-1 D with D = [[-1,1,0,0],[-1,0,1,0],[-1,0,0,1]].
    double B[3][4];
    for (int c = 0; c < 3; ++c) {
      B[c][1] = inv[c][0];
      B[c][2] = inv[c][1];
      B[c][3] = inv[c][2];
      B[c][0] = -(inv[c][0] + inv[c][1] + inv[c][2]);
    }
    const double w = V / 4;
    for (int a = 0; a < 4; ++a) {
      W[a] = w;
      for (int q = 0; q < 4; ++q) {
        K[4 * a + q] = V * (B[0][a] * B[0][q] + B[1][a] * B[1][q] + B[2][a] * B[2][q]);
        Me[4 * a + q] = a == q ? V / 10 : V / 20;
        G0[4 * a + q] = w * B[0][q];
        G1[4 * a + q] = w * B[1][q];
        G2[4 * a + q] = w * B[2][q];
      }
    }
    const int* rows = table.Rows(k);
    const double* G[3] = {G0, G1, G2};
    sc.pairs(rows, table.Offsets(k), K, Me, G);
    sc.keep(k, rows, K);
    sc.nodal(rows, W, len);
    return Fault::None;
  });
}

// The Gauss rule of a set's element order.
struct GaussRule {
  Matrix N[kMaxGaussPoints], dN[kMaxGaussPoints];
  double w[kMaxGaussPoints];
  int np = 0;
};

// The matrices of one element on the Gauss path: Laplacian, consistent mass, gradients, nodal
// weights and volume, and the nodal-gradient matrices where the element projects them itself.
struct GaussElement {
  double K[kMaxNodes * kMaxNodes], Me[kMaxNodes * kMaxNodes], G[3][kMaxNodes * kMaxNodes], W[kMaxNodes];
  double P[3][kMaxNodes * kMaxNodes];
  double S[3][kMaxNodes * kMaxNodes];
  double V;
};

// The pressure stabilisation's nodal-gradient matrices of an element that lumps by its scaled
// diagonal: S[c]_ij = (W_i / V) sum_k G[c]_kj, each node's weight times the element's mean
// gradient. pi = m^-1 S p is the gradient of a linear p at every node, so the stabilisation
// L - S^T m^-1 S vanishes on it (the parabola of plane flow stays exact), and it is positive,
// since the weights are positive and sum to one (Cauchy-Schwarz): p^T S^T m^-1 S p <= p^T L p.
// The consistent projection M pi = G p, exact as well, holds next to nothing at a corner node of
// these elements, whose gradient a continuous quadratic field nearly takes: the Stokes cavity's
// smallest pressure mode on 4 x 4 8-node quadrilaterals came out 0.032 (9-node 0.19), and the
// lid's singularity drove its corners to 0.74 lid speeds (9-node: -0.07 there); with the mean
// gradient 0.30, and the steps of 10- and 20-node channels at steps of 1e6 s converge.
void MeanGradients(int n, int d, const GaussElement& e, const double* const* G, double (*S)[kMaxNodes * kMaxNodes]) {
  for (int c = 0; c < d; ++c)
    for (int b = 0; b < n; ++b) {
      double mean = 0;
      for (int k = 0; k < n; ++k) mean += G[c][k * n + b];
      mean /= e.V;
      for (int a = 0; a < n; ++a) S[c][a * n + b] = e.W[a] * mean;
    }
}

// Integrates the element with node coordinates X (n nodes, d dimensions, mean edge len) into e;
// false on a singular Jacobian.
bool Integrate(const GaussRule& rule, int n, int d, const double (*X)[3], double len, GaussElement& e) {
  double B[3][kMaxElemNodes];
  for (int q = 0; q < n * n; ++q) e.K[q] = e.Me[q] = e.G[0][q] = e.G[1][q] = e.G[2][q] = 0;
  for (int a = 0; a < n; ++a) e.W[a] = 0;
  e.V = 0;
  for (int g = 0; g < rule.np; ++g) {
    const double* sh = rule.N[g].data;
    const double det = ShapeGradients(d, n, rule.dN[g].data, X, len, B);  // dN: d x n, row-major
    if (det == 0) return false;
    const double dV = det * rule.w[g];
    e.V += dV;
    for (int a = 0; a < n; ++a) {
      e.W[a] += dV * sh[a];
      for (int b = 0; b < n; ++b) {
        double s = 0;
        for (int c = 0; c < d; ++c) s += B[c][a] * B[c][b];
        e.K[a * n + b] += dV * s;
        e.Me[a * n + b] += dV * sh[a] * sh[b];
        for (int c = 0; c < d; ++c) e.G[c][a * n + b] += dV * sh[a] * B[c][b];
      }
    }
  }
  return true;
}

void AssembleGauss(Mesh* set, const ElementTable& table, const char* name, const PatternView& pv,
                   const SystemArrays& out, const char* inverted) {
  const ElemOrder eo = set->GiveElemOrder();
  GaussRule rule;
  rule.np = Give_Integration_Data(eo, MatrixRuleOrder(eo), rule.N, rule.dN, rule.w);
  const int n = set->GiveNnode();
  const int d = ShapeDimension(eo);
  if (rule.np == 0 || n > kMaxNodes || d < 2) OLVU_FATAL("Element not implemented in fluid set " << name << "\n");
  const int corners = set->GiveMinNnode();
  const char* hint = inverted ? inverted : "\n\tCheck surface normal orientation and mesh data";
  EachElement(table, pv, out, name, hint, inverted != nullptr, [&](std::size_t k, const Scatter& sc) {
    static thread_local GaussElement e;
    double X[kMaxNodes][3];
    Node* const* nd = table.Element(k)->nodesArray();
    for (int a = 0; a < n; ++a) {
      const double* p = nd[a]->GivePointer();
      for (int c = 0; c < d; ++c) X[a][c] = p[c];
    }
    const double len = ChainLength(nd, corners);
    if (!Integrate(rule, n, d, X, len, e)) return Fault::Singular;
    if (const Fault f = VolumeFault(e.V); f != Fault::None) return f;
    const double* G[3] = {e.G[0], e.G[1], d == 3 ? e.G[2] : nullptr};
    double* P[3] = {e.P[0], e.P[1], e.P[2]};
    const bool scaled = LumpElement(eo, n, e.V, e.Me, n + 1, e.W);
    const bool own = scaled && out.px && ProjectedDerivatives(n, e.Me, e.W, G, d, P);
    double* S[3] = {e.S[0], e.S[1], e.S[2]};
    // An element that lumps so takes its mean gradient in the stabilisation's projection whether
    // or not the domain keeps Q (an element distorted until a weight vanishes).
    if (scaled && (out.qx || out.elementProjection)) MeanGradients(n, d, e, G, e.S);
    const int* rows = table.Rows(k);
    sc.pairs(rows, table.Offsets(k), e.K, e.Me, G, own ? P : nullptr, scaled && out.qx ? S : nullptr);
    sc.keep(k, rows, e.K);
    const double* R[3] = {scaled ? S[0] : G[0], scaled ? S[1] : G[1], scaled ? S[2] : G[2]};
    sc.keepProjection(k, rows, R, d);
    sc.nodal(rows, e.W, len);
    return Fault::None;
  });
}

}  // namespace

void ShapeFunctionFault(const Elem* e) {
  OLVU_FATAL("Problems found calculating Shape Functions in " << *e << "\n");
}

void AssembleSystemSet(Mesh* set, const char* setName, int slot, const SystemArrays& out, bool gauss) {
  ElementTable table;
  table.Build(set, slot, out.pattern);
  table.FitBlocks();
  AssembleSystemSet(set, setName, table, out, gauss);
}

std::size_t ElementProjectionLength(const Mesh* set, const ElementTable& table) {
  const ElemOrder eo = set->GiveElemOrder();
  if (eo == Triangle3 || eo == Tetrahedra4) return 0;
  const std::size_t n = std::size_t(table.Nodes());
  return std::size_t(table.Elements()) * n * n * std::size_t(ShapeDimension(eo));
}

void AssembleSystemSet(Mesh* set, const char* setName, const ElementTable& table, const SystemArrays& out, bool gauss,
                       const char* inverted) {
  const SparseMatrixStruct* s = out.pattern;
  const PatternView pv{s->row_ptr(0), s->col_ind(0), s->spos_ind(0), s->diag_first(), s->sorted()};
  const ElemOrder eo = set->GiveElemOrder();
  if (!gauss && eo == Triangle3) AssembleTriangles(table, setName, pv, out, inverted);
  else if (!gauss && eo == Tetrahedra4) AssembleTetrahedra(table, setName, pv, out, inverted);
  else AssembleGauss(set, table, setName, pv, out, inverted);
}

std::string InvertedByMeshMotion(FluidDomain& d) {
  if (!d.Solves(PMeshDeform)) return "";
  // The set-up assembled the mesh as the data file gives it: an element it found sound and that
  // is inverted now has been moved there.
  bool moved = false;
  for (int c = 0; c < 3 && !moved; ++c) {
    const ReaVec& total = d.Var(MeshX0 + c);
    moved = total.length() == unsigned(d.numNodes) && d.numNodes > 0 && total.max_abs() > 0;
  }
  if (!moved) return "";
  std::string bodies;
  int count = 0, k = 0;
  while (Mesh* m = d.giveNextBodyMesh(k))
    if (m->AreYou("MBodyMesh")) bodies += std::string(count++ ? ", " : "") + m->Name();
  const std::string what = count == 0 ? "the mesh displacement has moved its nodes"
                           : count == 1 ? "body " + bodies + " has moved"
                                        : "the moving bodies " + bodies + " have moved";
  const char* room = count == 0   ? "use smaller displacements"
                     : count == 1 ? "give the body more room (a larger fluid region)"
                                  : "give the bodies more room (a larger fluid region)";
  return "\n\tThe mesh deformation inverted this element, sound at set-up: " + what +
         " further than the mesh around can follow.\n\tTake a smaller time step, " + room +
         ", or hold the nodes where the mesh must stay (\"DMesh Fix_Null\")";
}
