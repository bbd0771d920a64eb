#include "flow/pseudosteps.h"

#include <cmath>

#include "domain/fluiddomain.h"
#include "foundation/declarations.h"
#include "foundation/threads.h"
#include "solvers/sparsematrix.h"

double PseudoSteps::ViscousCrossings(double uh, double nu) {
  if (!(nu > 0)) return kElementCrossings;
  const double r = uh / nu;
  double pe = 1;
  for (int k = 0; k < kPecletPower; ++k) pe *= r;
  return kViscousCrossings + (kElementCrossings - kViscousCrossings) * pe / (1 + pe);
}

void PseudoSteps::Update(FluidDomain& d) {
  // The segregated iteration converges while a node's pseudo-step is within a few times the time
  // the flow takes to cross its elements: beyond it the momentum answers a pressure change far
  // less than the pressure equation assumes, and the convective matrices of the iterate stand
  // for the next iterate no longer. The speed is the largest at the node and its neighbours, so
  // that a node beside a moving wall or a jet takes their time. A pseudo-step also longer than a
  // fraction of the domain's crossing time would outrun the flow it follows (on a coarse mesh an
  // element's crossing is as long). A flow without convection (Stokes) carries nothing across its
  // elements or its domain, and only its viscous bound holds: at the convective ones its
  // pseudo-steps crept through a viscous time far longer than the domain's crossing (the cavity at
  // viscosity 0.001 and steps of 1e6 s took 378 iterations at its first step, 35 now; at viscosity
  // 3e-4 and steps of 100 s 10 of 30 steps met their 100 iterations, none now).
  const int n = d.numNodes;
  steps_.resize(unsigned(n), 0.0);
  const double crossing = d.CrossingTime();
  const bool convection = d.Form().convection;
  const double umax = convection ? Max_Velocity : 0.0;  // Stokes flow carries nothing
  const double cap = convection ? std::fmin(d.Dt(), kDomainShare * crossing) : d.Dt();
  measure_ = d.Dt() > crossing ? crossing : cap;
  const ReaVec &ux = d.Var(VelX), &uy = d.Var(VelY), &uz = d.Var(VelZ);
  const double* x = ux.GivePointer();
  const double* y = uy.GivePointer();
  const double* z = uz.length() == ux.length() ? uz.GivePointer() : nullptr;
  const double* nu = d.Var(KVisc).length() == unsigned(n) ? d.Var(KVisc).GivePointer() : nullptr;
  const double* nut = d.Var(TVisc).length() == unsigned(n) ? d.Var(TVisc).GivePointer() : nullptr;
  const double* h = d.Var(ElemSize).GivePointer();
  const SystemSparseMatrix* pattern = d.SystemMatrix(kMomentum);
  const int* rp = pattern->row_ptr(0);
  const int* col = pattern->col_ind(0);
  const ReaVec* swing = d.BuoyancyFrequency();
  buoyant_ = swing != nullptr;
  const double* nb = swing ? swing->GivePointer() : nullptr;
  const double theta = d.Theta();
  if (buoyant_) heat_.resize(unsigned(n), 0.0);
  double* t = steps_.GivePointer();
  double* q = buoyant_ ? heat_.GivePointer() : nullptr;
  ParallelFor(n, [=](int i) {
    double u2 = 0;
    for (int k = rp[i]; k < rp[i + 1]; ++k) {
      const int j = col[k];
      u2 = std::fmax(u2, x[j] * x[j] + y[j] * y[j] + (z ? z[j] * z[j] : 0.0));
    }
    const double viscosity = (nu ? nu[i] : 0.0) + (nut ? nut[i] : 0.0);
    const double carried = convection ? std::sqrt(u2) / (kElementCrossings * h[i]) : 0.0;
    const double swings = nb ? theta * nb[i] / kBuoyantSwings : 0.0;
    const double rate = carried + viscosity / (ViscousCrossings(umax * h[i], viscosity) * h[i] * h[i]) + swings;
    const double own = rate > 0 ? 1 / rate : cap;
    t[i] = own < cap ? own : cap;
    if (q) {
      const double heat = carried + swings;
      q[i] = heat > 0 && 1 / heat < cap ? 1 / heat : cap;
    }
  });
}

void PseudoSteps::FormPressure(bool on) {
  if (on) formed_ = steps_;
  else formed_.resize(0);
}
