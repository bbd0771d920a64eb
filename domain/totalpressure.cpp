// The total pressure of one fluid: the pressure of its flow, which the solve finds as it does
// without "Total_Pressure", and the weight of the fluid above, which the results, the forces and
// the held pressures carry besides.
#include "domain/fluiddomain.h"
#include "domain/interfaceband.h"
#include "foundation/declarations.h"

double FluidDomain::StaticPressure(int i) const {
  if (!AddsStaticPressure() || i < 1 || i > numNodes) return 0;
  const double* x = NodeCoordinates() + 3 * std::size_t(i - 1);
  double h = 0;
  for (unsigned c = 1; c <= 3 && c <= GravVec.length(); ++c) h += GravVec(c) * (x[c - 1] - staticOrigin_(c));
  return h;
}

void FluidDomain::StartStaticPressure() {
  staticOrigin_.resize(0);
  if (!totalPressure_ || !Solves(PPressure) || TwoFluids(*this) || vars_[Pres].length() != unsigned(numNodes)) return;
  // The weight is 0 where the first pressure is held: there the solve holds the value it holds
  // without "Total_Pressure", and its pressure (its level included) is that of the same flow.
  // Without a held pressure the weight is 0 at the pressure origin.
  int first = 0;
  const BitVec& held = conds_[FixPres];
  for (int j = 1; j <= numNodes && !first; ++j)
    if (In(held, unsigned(j))) first = j;
  staticOrigin_.resize(3, 0.0);
  for (unsigned c = 1; c <= 3; ++c) {
    const double origin = c <= FStatic.length() ? FStatic(c) : 0.0;
    staticOrigin_(c) = first ? NodeCoordinates()[3 * std::size_t(first - 1) + c - 1] : origin;
  }
  // The held values are total pressures: the solve holds them less the weight, at the start of
  // the step and in its iterations as well.
  for (int j = 1; j <= numNodes; ++j)
    if (In(held, unsigned(j)))
      for (int id : {Pres, Pres0, PresWork}) HoldStaticPressure(j, vars_[id]);
}
