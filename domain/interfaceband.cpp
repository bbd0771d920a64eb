// The materials of two fluids across the band of their interface.
#include "domain/interfaceband.h"

#include <cmath>

#include "domain/fluiddomain.h"
#include "foundation/declarations.h"
#include "foundation/error.h"
#include "mesh/elem.h"
#include "mesh/lineargradients.h"
#include "mesh/mesh.h"
#include "mesh/node.h"

bool TwoFluids(const FluidDomain& d) { return d.Solves(PPseudo) && d.Solves(PVelocity) && d.Solves(PPressure); }

void TwoFluidMaterial(FluidDomain& d, DofType k, ReaVec& out) {
  ReaVec& psi = d.Var(Pseudo);
  const ReaVec& h = d.Var(ElemSize);
  FluidScratch& s = d.Scratch();
  const unsigned n = psi.length();
  s.bandPseudo.resize(n, 0.0);
  s.bandHigh.resize(n, 0.0);
  s.bandLow.resize(n, 0.0);
  s.bandPseudo = psi;
  d.EvalDomainFunction(k, out);
  // The function at the band's edges, psi = h and psi = -h, node by node.
  psi = h;
  d.EvalDomainFunction(k, s.bandHigh);
  psi.product(h, -1.0);
  d.EvalDomainFunction(k, s.bandLow);
  psi = s.bandPseudo;
  for (unsigned i = 1; i <= n; ++i) {
    if (!(std::fabs(psi(i)) < h(i))) continue;
    const double H = SmoothHeaviside(psi(i), h(i));
    out(i) = H * s.bandHigh(i) + (1 - H) * s.bandLow(i);
  }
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
