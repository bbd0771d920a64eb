// The materials of two fluids across the band of their interface.
#include "domain/interfaceband.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "domain/fluiddomain.h"
#include "foundation/declarations.h"
#include "foundation/error.h"
#include "mesh/elem.h"
#include "mesh/lineargradients.h"
#include "mesh/mesh.h"
#include "mesh/node.h"
#include "solvers/sparsematrix.h"

bool TwoFluids(const FluidDomain& d) { return d.Solves(PPseudo) && d.Solves(PVelocity) && d.Solves(PPressure); }

namespace {

// int_0^inf K(u) [c + a u > 0] du, K = dH/dphi the band's kernel (half of it on each side of 0):
// the share of the positive side on one half of the kernel, along which psi runs at the rate a.
double HalfKernel(double c, double a, double e) {
  if (a > 0) return c >= 0 ? 0.5 : SmoothHeaviside(c / a, e);
  if (a < 0) return c > 0 ? SmoothHeaviside(c / -a, e) - 0.5 : 0.0;
  return c > 0 ? 0.5 : 0.0;
}

// The material function of kind k at the band's edges, psi = h and psi = -h, node by node, into
// the scratch's bandHigh and bandLow; the pseudoconcentration is left as it was.
void BandEdges(FluidDomain& d, DofType k, const ReaVec& h) {
  ReaVec& psi = d.Var(Pseudo);
  FluidScratch& s = d.Scratch();
  const unsigned n = psi.length();
  s.bandPseudo.resize(n, 0.0);
  s.bandHigh.resize(n, 0.0);
  s.bandLow.resize(n, 0.0);
  s.bandPseudo = psi;
  psi = h;
  d.EvalDomainFunction(k, s.bandHigh);
  psi.product(h, -1.0);
  d.EvalDomainFunction(k, s.bandLow);
  psi = s.bandPseudo;
}

// The faces of the domain's boundary (edges in the plane, triangles in space): the faces of the
// fluid sets' simplices that one element alone holds, each as its nodes' rows followed by the row
// of the element's node opposite it, which lies inside. Other elements are refused by NodeDensity.
void BoundaryFaces(FluidDomain& d, std::vector<int>& out) {
  const int simplex = Dimension_Olvu == 3 ? Tetrahedra4 : Triangle3, n = Dimension_Olvu == 3 ? 4 : 3, k = n - 1;
  std::vector<std::array<int, 4>> faces;  // sorted nodes, then the opposite node
  int set = 0;
  while (Mesh* m = d.giveNextDomainMesh(set)) {
    if (m->GiveElemOrder() != simplex) continue;
    int e = 0;
    while (Elem* el = m->giveNextElm(e)) {
      Node* const* nd = el->nodesArray();
      for (int o = 0; o < n; ++o) {
        std::array<int, 4> f{};
        int c = 0;
        for (int a = 0; a < n; ++a)
          if (a != o) f[std::size_t(c++)] = nd[a]->num[d.NumType()] - 1;
        std::sort(f.begin(), f.begin() + k);
        f[std::size_t(k)] = nd[o]->num[d.NumType()] - 1;
        faces.push_back(f);
      }
    }
  }
  auto key = [k](const std::array<int, 4>& a, const std::array<int, 4>& b) {
    return std::lexicographical_compare(a.begin(), a.begin() + k, b.begin(), b.begin() + k);
  };
  std::sort(faces.begin(), faces.end(), key);
  out.clear();
  for (std::size_t i = 0; i < faces.size();) {
    std::size_t j = i + 1;
    while (j < faces.size() && !key(faces[i], faces[j])) ++j;
    if (j == i + 1) out.insert(out.end(), faces[i].begin(), faces[i].begin() + n);
    i = j;
  }
}

// The outward unit normal of a boundary face of `corners` nodes at p, o the inner node opposite.
void FaceNormal(int corners, const double* const* p, const double* o, double* nrm) {
  double a[3], b[3] = {0, 0, 1};
  for (int c = 0; c < 3; ++c) a[c] = p[1][c] - p[0][c];
  if (corners == 3)
    for (int c = 0; c < 3; ++c) b[c] = p[2][c] - p[0][c];
  // In the plane a x z; in space a x b.
  nrm[0] = a[1] * b[2] - a[2] * b[1], nrm[1] = a[2] * b[0] - a[0] * b[2], nrm[2] = a[0] * b[1] - a[1] * b[0];
  double len = 0, side = 0;
  for (int c = 0; c < 3; ++c) len += nrm[c] * nrm[c], side += nrm[c] * (o[c] - p[0][c]);
  len = std::sqrt(len);
  if (side > 0) len = -len;
  for (int c = 0; c < 3; ++c) nrm[c] = len > 0 || len < 0 ? nrm[c] / len : 0.0;
}

// The gradient of psi at each node, m_i times (G_c psi)_i / m_i, into the scratch's bandGradient:
// exact for a linear psi, and its direction is all that is taken from it.
void BandGradient(FluidDomain& d, const ReaVec& psi) {
  FluidScratch& s = d.Scratch();
  for (int c = 0; c < SpaceAxes(); ++c) {
    ReaVec& q = s.bandGradient[c];
    q.resize(unsigned(d.numNodes), 0.0);
    d.SystemMatrix(kGradX + c)->mult(psi.GivePointer(), q.GivePointer());
  }
}

// The band's half width at each node into out: the extent of the node's elements along the
// gradient of psi there (the largest less the smallest of their corners' coordinates along it),
// their mean weighted by the node's share of each one's volume; the nodal element size where psi
// has no gradient. The band is so one element across the interface whatever the elements' shape:
// on cells eight times longer than high their mean edge spanned five rows across a level interface,
// and where it met a wall beyond the nodes next to it, what it took beyond the wall weighed as
// water (+28% of the weight of a layer one cell deep).
void BandWidths(FluidDomain& d, ReaVec& out) {
  const FluidScratch& s = d.Scratch();
  const unsigned nn = unsigned(d.numNodes);
  const int dims = SpaceAxes(), n = dims + 1;
  ReaVec& share = d.Scratch().bandShare;
  out.resize(nn, 0.0);
  share.resize(nn, 0.0);
  out = 0.0;
  share = 0.0;
  int set = 0;
  while (Mesh* m = d.giveNextDomainMesh(set)) {
    int e = 0;
    while (Elem* el = m->giveNextElm(e)) {
      Node* const* nd = el->nodesArray();
      const double* p[4];
      for (int a = 0; a < n; ++a) p[a] = nd[a]->GivePointer();
      const double part = SimplexGradients(n, p, nullptr) / n;
      for (int a = 0; a < n; ++a) {
        const unsigned i = unsigned(nd[a]->num[d.NumType()]);
        double g[3] = {0, 0, 0}, gg = 0;
        for (int c = 0; c < dims; ++c) g[c] = s.bandGradient[c](i), gg += g[c] * g[c];
        if (!(gg > 0)) continue;
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        for (int b = 0; b < n; ++b) {
          double x = 0;
          for (int c = 0; c < dims; ++c) x += p[b][c] * g[c];
          lo = std::fmin(lo, x), hi = std::fmax(hi, x);
        }
        out(i) += part * (hi - lo) / std::sqrt(gg);
        share(i) += part;
      }
    }
  }
  const ReaVec& h = d.Var(ElemSize);
  for (unsigned i = 1; i <= nn; ++i) out(i) = share(i) > 0 ? out(i) / share(i) : h(i);
}

// The cosine between the gradient of psi (BandGradient) and the outward normal of the domain's
// boundary at each of its nodes into out, 0 at the inner nodes.
void WallCosines(FluidDomain& d, ReaVec& out) {
  FluidScratch& s = d.Scratch();
  const unsigned n = unsigned(d.numNodes);
  const int dims = SpaceAxes(), corners = dims;
  out.resize(n, 0.0);
  out = 0.0;
  if (s.boundaryNodes != d.numNodes) {
    BoundaryFaces(d, s.boundaryFaces);
    s.boundaryNodes = d.numNodes;
  }
  // Where faces of several directions meet (a corner), the face most across the gradient is the
  // wall the band runs into; the others it runs along.
  const double* xyz = d.NodeCoordinates();
  const std::vector<int>& f = s.boundaryFaces;
  for (std::size_t k = 0; k < f.size(); k += std::size_t(corners + 1)) {
    const double* p[3];
    for (int a = 0; a < corners; ++a) p[a] = xyz + 3 * f[k + std::size_t(a)];
    double nrm[3];
    FaceNormal(corners, p, xyz + 3 * f[k + std::size_t(corners)], nrm);
    for (int a = 0; a < corners; ++a) {
      const unsigned i = unsigned(f[k + std::size_t(a)] + 1);
      double qq = 0, nq = 0;
      for (int c = 0; c < dims; ++c) {
        const double q = s.bandGradient[c](i);
        qq += q * q, nq += nrm[c] * q;
      }
      const double g = qq > 0 ? nq / std::sqrt(qq) : 0.0;
      if (std::fabs(g) > std::fabs(out(i))) out(i) = g;
    }
  }
}

}  // namespace

// Along the kernel's variable t the point x + t n_psi runs the gradient's direction; where t g > 0
// it lies beyond the wall, and its mirror image inside has psi + t (1 - 2 g^2).
double WallHeaviside(double phi, double e, double g) {
  const double s = g >= 0 ? 1.0 : -1.0;
  return HalfKernel(phi, -s, e) + HalfKernel(phi, s * (1 - 2 * g * g), e);
}

void TwoFluidMaterial(FluidDomain& d, DofType k, ReaVec& out) {
  const ReaVec& psi = d.Var(Pseudo);
  FluidScratch& s = d.Scratch();
  const ReaVec& h = s.bandWidth;
  const unsigned n = psi.length();
  d.EvalDomainFunction(k, out);
  BandGradient(d, psi);
  BandWidths(d, s.bandWidth);
  BandEdges(d, k, h);
  WallCosines(d, s.bandCosine);
  for (unsigned i = 1; i <= n; ++i) {
    if (!(std::fabs(psi(i)) < h(i))) continue;
    const double H = WallHeaviside(psi(i), h(i), s.bandCosine(i));
    out(i) = H * s.bandHigh(i) + (1 - H) * s.bandLow(i);
  }
}

double LighterDensity(FluidDomain& d) {
  BandEdges(d, DofType::Density, d.Var(ElemSize));
  const FluidScratch& s = d.Scratch();
  if (s.bandLow.length() == 0) return -1.0;
  const double low = s.bandLow.min_val(), high = s.bandHigh.min_val();
  return low < high ? low : high;
}

double SimplexGradients(int n, const double* const* p, double (*B)[4]) {
  double own[3][4];
  double (*g)[4] = B ? B : own;
  for (int c = 0; c < 3; ++c)
    for (int a = 0; a < 4; ++a) g[c][a] = 0;
  return n == 3 ? std::fabs(LinearGradients<3>(p, g)) / 2 : std::fabs(LinearGradients<4>(p, g)) / 6;
}

void TwoFluidMaterials(FluidDomain& d, bool always, bool keepPressure) {
  ReaVec& rho = d.Var(Dens);
  ReaVec& old = d.Scratch().previousDensity;
  if (always || d.VariesInTime(DofType::Density)) {
    if (keepPressure) old = rho;
    TwoFluidMaterial(d, DofType::Density, rho);
    NodeDensity(d);
    if (keepPressure)
      for (ReaVec* p : {&d.Var(Pres), &d.Var(Pres0), &d.PreviousPressure()}) {
        if (p->length() != rho.length()) continue;
        for (unsigned i = 1; i <= p->length(); ++i) (*p)(i) *= old(i) / rho(i);
      }
  }
  if (always || d.VariesInTime(DofType::Viscosity)) TwoFluidMaterial(d, DofType::Viscosity, d.Var(Visc));
  d.Var(KVisc).quotient(d.Var(Visc), rho);
}

void NodeDensity(FluidDomain& d) {
  // The fluids' density is that of their pseudoconcentration, not of their pressure.
  if (d.Solves(PCompressibility))
    OLVU_FATAL("Solve_Compressibility is not solved with the two fluids of Solve_Pseudoconcentration: give one of them\n");
  ReaVec& rho = d.Var(Dens);
  FluidScratch& s = d.Scratch();
  s.bandDensity = rho;
  ReaVec& sum = s.nodeDensity;
  sum.resize(rho.length(), 0.0);
  sum = 0.0;
  const int simplex = Dimension_Olvu == 3 ? Tetrahedra4 : Triangle3, n = Dimension_Olvu == 3 ? 4 : 3;
  const double* band = s.bandDensity.GivePointer();
  int k = 0;
  while (Mesh* m = d.giveNextDomainMesh(k)) {
    if (m->GiveElemOrder() != simplex)
      OLVU_FATAL("Two fluids of the pseudoconcentration are solved on " << (n == 3 ? "3-node triangles" : "4-node tetrahedra")
                 << " only: fluid set " << m->Name() << " holds other elements\n");
    int e = 0;
    while (Elem* el = m->giveNextElm(e)) {
      Node* const* nd = el->nodesArray();
      int rows[4];
      const double* p[4];
      for (int a = 0; a < n; ++a) rows[a] = nd[a]->num[d.NumType()] - 1, p[a] = nd[a]->GivePointer();
      const double share = SimplexGradients(n, p, nullptr) / n * ElementDensity(band, rows, n);
      for (int a = 0; a < n; ++a) sum[unsigned(rows[a])] += share;
    }
  }
  rho.product(sum, d.InvLumpedMass());
}
