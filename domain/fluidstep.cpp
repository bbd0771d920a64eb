// Step lifecycle of the fluid domain: start of a step and of an iteration, relaxation and the
// previous-step fields, conditional conditions and derived nodal fields.
#include <cmath>
#include <sstream>
#include <string>

#include "domain/fluiddomain.h"
#include "domain/fluidmesh.h"
#include "domain/interfaceband.h"
#include "domain/materialcheck.h"
#include "domain/phiproblem.h"
#include "domain/resultblock.h"
#include "foundation/declarations.h"
#include "foundation/error.h"
#include "mesh/mesh.h"
#include "mesh/node.h"
#include "input/fluidfunction.h"
#include "solvers/solversetting.h"
#include "solvers/sparsematrix.h"

namespace {

// Times the Tolerance of the pressure solves, the share of the speed a body force drives that the
// solves leave undetermined in a fluid at rest. Water under air at rest, the velocity changes its
// iterations leave over the body force times the time its momentum takes to answer it, over the
// Tolerance: 0.5 to 4.7 on 20 x 15 and 20 x 60 cells at steps of 0.044 to 1000 s with 1 and 15
// iterations a step under both flow forms (2.6 and 6.0 at Tolerances 1e-8 and 1e-12), 3 to 12 on
// tetrahedra of 4 x 4 x 4, 6 x 6 x 6 and 4 x 4 x 16 cells; fifty keeps four times the largest.
constexpr double kUndetermined = 50;

// The speed a fluid at rest may take from the solves alone: kUndetermined times the pressure
// solves' Tolerance times the largest speed a node's body force (the fluids' weight buoyed by the
// lighter one, the given accelerations, the floatability's buoyancy) gives it over the time its
// momentum takes to answer it, the step's theta dt or, where shorter, its viscous time h^2 / nu.
// 0 where no body force acts: one fluid's weight stands in its hydrostatic pressure exactly.
double UndeterminedSpeed(FluidDomain& d) {
  const Solver* s = d.giveSolver2nd();
  if (!s || !d.Solves(PPressure) || d.Var(BodyForceX).length() != unsigned(d.numNodes)) return 0;
  const ReaVec& h = d.Var(ElemSize);
  const ReaVec& nu = d.Var(KVisc);
  const ReaVec& eddy = d.Var(TVisc);
  double top = 0;
  for (unsigned i = 1; i <= unsigned(d.numNodes); ++i) {
    double f2 = 0;
    for (int c = 0; c < 3; ++c) {
      const ReaVec& f = d.Var(BodyForceX + c);
      if (f.length() >= i) f2 += f(i) * f(i);
    }
    if (!(f2 > 0)) continue;
    double t = d.DtTheta();
    const double v = (nu.length() >= i ? nu(i) : 0.0) + (eddy.length() >= i ? eddy(i) : 0.0);
    if (v > 0 && h.length() >= i) t = std::fmin(t, h(i) * h(i) / v);
    top = std::fmax(top, std::sqrt(f2) * t);
  }
  return kUndetermined * s->give_tol() * top;
}

// Brings a function's masked entries of v up to date (the first use only works out its flags).
// With a start value v0 and theta below 1 they become theta g + (1 - theta) v0: the value at
// t^n + theta dt of a field that is v0 at t^n and the function's g at t^n+1.
void RefreshMasked(FluidFunction* f, ReaVec& v, const BitVec& mask, const ReaVec* v0 = nullptr, double theta = 1) {
  if (!f || !Sized(v) || mask.length() == 0) return;
  if (!f->Initialised()) f->isConstant(), f->isTemporal();
  const bool blend = theta != 1 && v0 && v0->length() == v.length();
  if (blend && !f->isTemporal()) return;  // the value stands
  f->update(v, mask);
  if (!blend) return;
  double* x = v.GivePointer();
  const double* x0 = v0->GivePointer();
  const unsigned n = v.length() < mask.length() ? v.length() : mask.length();
  for (unsigned i = 0; i < n; ++i)
    if (mask[i]) x[i] = theta * x[i] + (1 - theta) * x0[i];
}

// The time t of the functions moved to `t` while it lives.
class FunctionTime {
 public:
  explicit FunctionTime(double t) : saved_(Total_Time) { Total_Time = t; }
  ~FunctionTime() { Total_Time = saved_; }
  FunctionTime(const FunctionTime&) = delete;
  FunctionTime& operator=(const FunctionTime&) = delete;

 private:
  double saved_;
};

// Relaxes v against its previous-step vector and copies it there (both sized).
void RelaxAndKeep(ReaVec& v, ReaVec& prev, double f) {
  if (!Sized(v) || v.length() != prev.length()) return;
  v.average(prev, f);
  prev = v;
}

// The pressure of a compressible node (1/c^2 above 0, not held) is a state: a theta step's
// pressure stands at t^n + theta dt and is carried to the step's end as the velocity is, so that
// the next step's mass equation starts from p^n+1. Elsewhere the pressure is the step's.
void CarryCompressiblePressure(ReaVec& p, const ReaVec& p0, const ReaVec& gamma, const BitVec& held, double f) {
  if (f >= 1 || !(f > 0) || !Sized(gamma) || p.length() != gamma.length() || p0.length() != p.length()) return;
  const double r = 1 / f, q = (1 - f) / f;
  for (unsigned i = 1; i <= p.length(); ++i)
    if (gamma(i) > 0 && !In(held, i)) p(i) = p(i) * r - q * p0(i);
}

// The density a compressible step ends with, base (1 + (1/c^2) (p^n+1 - p^n)) with p^n+1 - p^n
// = (p - p^n) / theta, must stay above 0: a pressure that falls by more than c^2 in one step is
// a pressure field gone wrong (diverged, or driven by its conditions beyond the linear law), and
// the message names it and where, rather than the density it makes negative. Returns the
// (0-based) node of the first such density, or -1.
int FallenDensity(const ReaVec& base, const ReaVec& gamma, const ReaVec& p, const ReaVec& p0, double theta,
                  double& change) {
  if (!Sized(gamma) || base.length() != gamma.length() || p.length() != gamma.length() || p0.length() != p.length())
    return -1;
  for (unsigned i = 1; i <= p.length(); ++i) {
    change = (p(i) - p0(i)) / theta;
    if (!(base(i) * (1 + gamma(i) * change) >= 1e-14)) return int(i) - 1;
  }
  return -1;
}

// Clamps v into [lo, hi] entry by entry.
void Clamp(ReaVec& v, double lo, double hi) {
  double* p = v.GivePointer();
  for (unsigned i = 0; i < v.length(); ++i) p[i] = p[i] > hi ? hi : (p[i] < lo ? lo : p[i]);
}

}  // namespace

std::string MaterialPlace(FluidDomain& d, unsigned i) {
  int k = 0;
  while (Mesh* m = d.giveNextDomainMesh(k)) {
    int j = 0;
    while (const Node* nd = m->giveNextNode(j))
      if (nd->num[d.NumType()] == int(i))
        return "node " + std::to_string(nd->num[0]) + " of set " + std::to_string(m->Num()) + " (" + m->Name() + ")";
  }
  return "node " + std::to_string(i) + " of the " + d.DomainName();
}

void CheckMaterials(FluidDomain& d, std::initializer_list<MaterialBound> fields, MaterialStage stage) {
  const bool bounded = stage != MaterialStage::SetUp;
  for (const MaterialBound& m : fields) {
    if (!Sized(m.field)) continue;
    const double least = bounded ? m.least : -HUGE_VAL;
    if (UnsoundMaterial(m.field, least)) {
      unsigned i = 1;
      while (i <= m.field.length() && m.field(i) >= least && std::isfinite(m.field(i))) ++i;
      std::ostringstream where;
      if (m.name) {
        const double v = m.field(i);
        where << "\t" << m.name << " is ";
        if (std::isnan(v)) where << "not a number";
        else if (std::isinf(v)) where << "beyond the range of a double";
        else where << v * OutputFactor(m.unit);
        where << " at " << MaterialPlace(d, i);
        if (std::isfinite(m.field(i)))
          where << "; it must be " << (m.least > 0 ? "at least " : "") << m.least * OutputFactor(m.unit)
                << (m.least > 0 ? "" : " or more");
        where << "\n";
      }
      OLVU_FATAL(m.unsound << "\n\tCheck material data.\n" << where.str());
    }
    if (stage == MaterialStage::Step && m.null && m.field.min_val() == 0)
      OLVU_WARNING(0, m.null << "\n\tCheck material data.");
  }
}

void WarnOfInviscidWalls(FluidDomain& d) {
  // A flow without viscosity has no boundary layer: a wall that holds the fluid's velocity (every
  // component held, no slip) meets the flow beside it in a jump its iterations cannot resolve, and
  // the run ends without an error with no flow of the problem (examples/cavity at viscosity 0:
  // 0.51 lid speeds off its Reynolds-100 answer). A Stokes flow refuses a null viscosity itself.
  if (!d.Solves(PVelocity) || d.Solves(PStokes)) return;
  const ReaVec& mu = d.Var(Visc);
  if (mu.length() != unsigned(d.numNodes)) return;
  const int held[3] = {FixVelX, FixVelY, FixVelZ};
  unsigned first = 0, count = 0;
  for (unsigned j = 1; j <= mu.length(); ++j) {
    if (!(mu(j) < 1e-14)) continue;
    bool wall = true;
    for (int c = 0; c < Dimension_Olvu && wall; ++c) wall = d.Marked(held[c], int(j));
    if (!wall) continue;
    if (!count++) first = j;
  }
  if (count == 0) return;
  OLVU_WARNING(2, "Viscosity is " << mu(first) * OutputFactor(Viscosity) << " at " << MaterialPlace(d, first) << ", which holds "
                                  << "every velocity component (a wall without slip)"
                                  << (count > 1 ? ", as do " + std::to_string(count - 1) + " more such nodes" : std::string())
                                  << ": without viscosity no boundary layer joins the flow to its walls, and the results are no "
                                  << "flow of the problem.\n\tGive the fluid its \"Function Viscosity\" (in the set's "
                                  << "PhysicalPropertiesFunctions), or let the walls slip.");
}

void CheckFluidMaterials(FluidDomain& d, MaterialStage stage) {
  CheckMaterials(d,
                 {{d.Var(Dens), 1e-14, "Wrong specific heat field (Density < 0.0) found.", nullptr, "Density", Density},
                  {d.Var(Visc), 0, "Wrong fluid viscosity field (Viscosity < 0.0) found.", nullptr, "Viscosity", Viscosity},
                  {d.Var(SpHeat), 0, "Wrong specific heat field (Cp < 0.0) found.", "Null specific heat found.",
                   "SpecificHeat", SpecificHeat},
                  {d.Var(Conduct), 0, "Wrong conductivity field (K < 0.0) found.", "Null conductivity found.",
                   "Conductivity", HeatConductivity},
                  {d.Var(Compress), 0, "Wrong compressibility field (1/C^2 < 0.0) found.", nullptr, "Compressibility"},
                  {d.Var(EnergyV), 0, "Wrong energy field (Energy < 0.0) found.", nullptr, "KineticEnergy"}},
                 stage);
}

// ---------------------------------------------------------------- step

void FluidDomain::StartNewStep() {
  theta_ = (scheme_ == Crank_Nicolson && !Initial_Phase) ? 0.5 : 1.0;
  dt_ = Run_Time_Increment;
  dtTheta_ = dt_ * theta_;
  invDtTheta_ = dtTheta_ > 0 ? 1.0 / dtTheta_ : 0.0;

  if (Start_Phase) {
    for (int c = 0; c < 3; ++c) {
      vars_[VelX + c] *= Accelerate_Factor;
      if (vars_[VelX0 + c].length() == vars_[VelX + c].length()) vars_[VelX0 + c] = vars_[VelX + c];
    }
    for (double& v : normalVelocity_) v *= Accelerate_Factor;
  }
  RefreshFieldConditions();
  UpdateMaterialFields();
  ApplyConditions(true);
  if (tempOrder_.length() > 0) tempOrder_ = 1.0;
  EachScalarProblem(*this, [](PhiProblem& p) { p.StartNewStep(); });

  if (Solves(PTemperature) && Sized(vars_[Temp])) {
    if (MinValue.length() < 3) MinValue.resize(23, 0.0), MaxValue.resize(23, 0.0), MedValue.resize(23, 0.0);
    MaxValue(3) = vars_[Temp].max_val();
    MinValue(3) = vars_[Temp].min_val();
  }
  parts_->StartNewStep();
  if (Sized(vars_[KProduction])) CalcKProduction(vars_[KProduction]);
  if (Sized(vars_[Vorticity])) CalcVorticity(vars_[Vorticity]);

  if (Reference_Velocity.length() == 0) Reference_Velocity.resize(3, 1e-14);
  if (Fluid_Volume > 0 && numNodes > 0)
    for (int c = 0; c < 3; ++c) {
      double s = 0;
      const double* u = vars_[VelX + c].GivePointer();
      const double* m = lumped_.GivePointer();
      for (int k = 0; k < numNodes; ++k) s += m[k] * u[k];
      Reference_Velocity(unsigned(c + 1)) = s / Fluid_Volume;
    }

  if (Total_Time > 0) {
    double L2 = 0;
    for (unsigned c = 1; c <= 3; ++c) L2 += (maxCorner(c) - minCorner(c)) * (maxCorner(c) - minCorner(c));
    const double L = std::sqrt(L2);
    // A Backward Euler step in which the fastest fluid would cross the whole domain is long on
    // purpose: it follows no transient and gives the steady flow, all such a step is taken for.
    const bool steadyStep = theta_ == 1.0 && Max_Velocity * dt_ > L;
    if (!steadyStep && L > 1e-14 && L / (1e-14 + AverVelocity * dt_ * theta_) < 25)
      OLVU_WARNING(3, "Found (Velocity x Time_Increment) too high.\n\t" << "Time Increment may be too high for this analysis.");
  }
}

void FluidDomain::RefreshFieldConditions() {
  // The unknowns of a theta step stand at t^n + theta dt: there the velocity and the temperature
  // take theta g(t^n+1) + (1 - theta) of their start value, which the end of the step
  // extrapolates to g(t^n+1); the pressure, not extrapolated, takes g there.
  const DofType vk[3] = {DofType::VelocityX, DofType::VelocityY, DofType::VelocityZ};
  bool held = HasMembers(conds_[CondVelNodes]);
  for (int c = 0; c < 3; ++c) held = held || HasMembers(conds_[FieldVelX + c]);
  for (int c = 0; c < 3; ++c) {
    ReaVec& h = heldVelocity_[c];
    if (held && vars_[VelX0 + c].length() == vars_[VelX + c].length()) h = vars_[VelX0 + c];
    else h.resize(0);
  }
  // A plane problem keeps its Z velocity at 0 (InitialiseDomain).
  for (int c = 0; c < SpaceAxes(); ++c) {
    const BitVec& field = conds_[FieldVelX + c];
    ReaVec& u = vars_[VelX + c];
    RefreshMasked(initial_->FFunc(int(vk[c])), u, field, &vars_[VelX0 + c], theta_);
    ReaVec& h = heldVelocity_[c];
    for (unsigned i = 1; i <= h.length(); ++i)
      if (In(field, i)) h(i) = u(i);
  }
  // The pressure function's magnitude is pressure over density: it is in the solve's units. The
  // pressure it holds is total.
  if (Solves(PPressure)) {
    const FunctionTime at(Total_Time - (1 - theta_) * dt_);
    FluidFunction* f = initial_->FFunc(int(DofType::Pressure));
    RefreshMasked(f, vars_[Pres], conds_[FieldPres]);
    if (AddsStaticPressure() && f && f->isTemporal())  // only a function of time writes again
      for (int j = 1; j <= numNodes; ++j)
        if (In(conds_[FieldPres], unsigned(j))) HoldStaticPressure(j, vars_[Pres]);
  }
  if (Solves(PTemperature))
    RefreshMasked(initial_->FFunc(int(DofType::Temperature)), vars_[Temp], conds_[FieldTemp], &vars_[Temp0], theta_);
}

void FluidDomain::UpdateMaterialFields() {
  if (TwoFluids(*this)) {
    // Two fluids' materials follow their pseudoconcentration, across the band of its interface.
    TwoFluidMaterials(*this, false, true);
  } else {
    UpdateDomainFunction(DofType::Density, vars_[Dens]);
    if (Solves(PVelocity)) UpdateDomainFunction(DofType::Viscosity, vars_[Visc]);
    // A density that follows the fields, uniform at the start (a fluid at one temperature whose
    // walls are held at others, held only once the conditions are read), sets the reference of
    // its buoyancy once it spreads: without one it drove no flow at all.
    const ReaVec& rho = vars_[Dens];
    if (!(Dens_Reference > 1e-14) && rho.length() && rho.min_val() != rho.max_val() && VariesInTime(DofType::Density))
      Dens_Reference = rho.min_val();
  }
  if (Solves(PTemperature)) {
    UpdateDomainFunction(DofType::SpecificHeat, vars_[SpHeat]);
    UpdateDomainFunction(DofType::Conductivity, vars_[Conduct]);
  }
  if (Solves(PCompressibility)) UpdateDomainFunction(DofType::Compressibility, vars_[Compress]);
  if (Solves(PEnergy)) UpdateDomainFunction(DofType::KineticEnergy, vars_[EnergyV]);
  CheckFluidMaterials(*this, MaterialStage::Step);
  if (Solves(PVelocity)) vars_[KVisc].quotient(vars_[Visc], vars_[Dens]);
  if (Solves(PCompressibility)) vars_[DensCopy] = vars_[Dens];
}

void FluidDomain::StartNewIteration() {
  if (!HasConv(VarDenominat, ConvVar::Elevation)) VarDenominat.resize(unsigned(ConvVar::Count), 0.0);
  if (Solves(PVelocity)) {
    ReaVec& s = Nodal(work_.speed);
    s.norm(vars_[VelX], vars_[VelY], vars_[VelZ]);
    Max_Velocity = s.length() ? s.max_abs() : 0.0;
    if (Max_Velocity < 1e-14) {
      const double a = RestSpeed();
      const double b = Run_Time_Increment > 0 ? 0.1 * Char_Length / Run_Time_Increment : 0.0;
      Max_Velocity = (a > b ? a : b) + 1e-14;
      AverVelocity = 1e-14;
    } else {
      if (Reference_Velocity.length() == 0) Reference_Velocity.resize(3, 0.0);
      double n2 = 0;
      for (int c = 0; c < 3; ++c) {
        double sum = 0;
        const double* u = vars_[VelX + c].GivePointer();
        const double* m = lumped_.GivePointer();
        for (int k = 0; k < numNodes; ++k) sum += m[k] * u[k];
        const double r = Fluid_Volume > 0 ? sum / Fluid_Volume : 0.0;
        Reference_Velocity(unsigned(c + 1)) = r;
        n2 += r * r;
      }
      AverVelocity = std::sqrt(n2);
      if (AverVelocity < 1e-14) Reference_Velocity(1) = AverVelocity = 1e-14;
    }
    // An iteration's change within what the solves leave undetermined is no change: against the
    // largest speed of a fluid at rest, itself such a speed, every iteration of water under air
    // changed it by its own size and stopped at Max_Iterations, at speeds of 1e-10 m/s.
    const double tolerance = HasConv(VarTolerance, ConvVar::Velocity) ? Conv(VarTolerance, ConvVar::Velocity) : 0.0;
    const double floor = tolerance > 0 ? UndeterminedSpeed(*this) / tolerance : 0.0;
    Conv(VarDenominat, ConvVar::Velocity) = std::fmax(Max_Velocity, floor);
  }
  if (Solves(PPressure)) {
    const double rho = vars_[Dens].length() ? vars_[Dens].max_abs() : 0.0;
    double q = 0.5 * rho * Max_Velocity * Max_Velocity;
    const double p = (vars_[Pres].length() ? vars_[Pres].max_abs() : 0.0) + 1e-14;
    if (q < p) q = p;
    Conv(VarDenominat, ConvVar::Pressure) = q * Fluid_Volume;
  }
  if (Solves(PTemperature)) Conv(VarDenominat, ConvVar::Temperature) = (vars_[Temp].length() ? vars_[Temp].max_abs() : 0.0) + 1e-14;
  if (Solves(PTranspiration)) {
    const double b = vars_[Beta].length() ? vars_[Beta].max_abs() : 0.0;
    Conv(VarDenominat, ConvVar::Elevation) = b > Min_Length ? b : Min_Length;
  }
}

void FluidDomain::UpdateConditions() { ApplyConditions(false); }

void FluidDomain::ApplyConditions(bool stepStart) {
  struct Group {
    int condSet, fixedSet;
    DofType kind;
    int value, previous;
  };
  const Group groups[5] = {{CondVelNodes, FixVelX, DofType::VelocityX, VelX, VelX0},
                           {CondVelNodes, FixVelY, DofType::VelocityY, VelY, VelY0},
                           {CondVelNodes, FixVelZ, DofType::VelocityZ, VelZ, VelZ0},
                           {CondPresNodes, FixPres, DofType::Pressure, Pres, PresWork},
                           {CondTempNodes, FixTemp, DofType::Temperature, Temp, Temp0}};
  // At the start of a step a value stands at t^n + theta dt, as the time-dependent conditions'
  // (StartNewStep): velocity and temperature keep their start value and take theta g + (1 -
  // theta) of it, the pressure takes g at that time.
  const double theta = stepStart ? theta_ : 1.0;
  for (const Group& g : groups) {
    if (g.kind == DofType::VelocityZ && Dimension_Olvu != 3) continue;  // no Z velocity in a plane problem
    BitVec& cond = conds_[g.condSet];
    if (!HasMembers(cond)) continue;
    FluidFunction* test = conditional_ ? conditional_->FFunc(int(g.kind)) : nullptr;
    if (!test) continue;
    FluidFunction* value = initial_ ? initial_->FFunc(int(g.kind)) : nullptr;
    test->bind();
    if (value) value->bind();
    BitVec& fixed = conds_[g.fixedSet];
    ReaVec& v = vars_[g.value];
    ReaVec& v0 = vars_[g.previous];
    const bool pressure = g.kind == DofType::Pressure;
    const int c = g.value - VelX;
    ReaVec* h = c >= 0 && c < 3 && heldVelocity_[c].length() == v.length() ? &heldVelocity_[c] : nullptr;
    const double when = pressure ? Total_Time - (1 - theta) * dt_ : Total_Time;
    for (int j = 1; j <= numNodes; ++j) {
      if (!cond(unsigned(j))) continue;
      const double s = test->at(j);
      if (s > 0) {
        fixed.assign(unsigned(j), 1);
        if (value) {
          double x;
          {
            const FunctionTime at(when);
            x = value->at(j);
          }
          const bool keepStart = theta != 1 && !pressure && Sized(v0);
          if (keepStart) x = theta * x + (1 - theta) * v0(unsigned(j));
          if (pressure) x -= StaticPressure(j);  // a held pressure is total
          if (Sized(v)) v(unsigned(j)) = x;
          if (Sized(v0) && !(stepStart && !pressure)) v0(unsigned(j)) = x;
        }
        if (h && stepStart && value) (*h)(unsigned(j)) = v(unsigned(j));
      } else if (s < 0) {
        fixed.assign(unsigned(j), 0);
      }
    }
  }
}

double FluidDomain::HeldVelocity(int c, unsigned i) const {
  const ReaVec& h = heldVelocity_[c];
  if (i <= h.length() && (In(conds_[FieldVelX + c], i) || In(conds_[CondVelNodes], i))) return h(i);
  return vars_[VelX0 + c](i);
}

void FluidDomain::UpdateVariables(double f) {
  if (Sized(vars_[VelX])) parts_->OutflowVelocities();
  UpdateConditions();
  RelaxAndKeep(vars_[VelX], vars_[VelX0], f);
  for (int c : {1, 2}) {
    ReaVec& v = vars_[VelX + c];
    ReaVec& prev = vars_[VelX0 + c];
    if (!Sized(v) || v.length() != prev.length()) continue;
    if (conds_[WallLawNodes].length() == v.length()) v.average(prev, conds_[WallLawNodes], f);
    else v.average(prev, f);
    prev = v;
  }
  CarryCompressiblePressure(vars_[Pres], vars_[Pres0], vars_[Compress], conds_[FixPres], f);
  if (Sized(vars_[Pres]) && vars_[Pres0].length() == vars_[Pres].length()) vars_[Pres0] = vars_[Pres];
  RelaxAndKeep(vars_[Dens], vars_[DensCopy], f);
  // The temperature a theta step ends with is its own, not bounded by the range the step started
  // with: cutting the swing of Crank-Nicolson's stiff modes there would add heat where they
  // swing low and take it where they swing high, and slow the decay of the slow modes with it.
  if (Sized(vars_[Temp]) && vars_[Temp0].length() == vars_[Temp].length()) {
    vars_[Temp].average(vars_[Temp0], f);
    vars_[Temp0] = vars_[Temp];
  }
  if (Sized(vars_[EnergyV]) && vars_[EnergyV0].length() == vars_[EnergyV].length()) {
    vars_[EnergyV].average(vars_[EnergyV0], f);
    if (f < 1) vars_[EnergyV].min_limit(1e-14);
    vars_[EnergyV0] = vars_[EnergyV];
  }
  if (Sized(vars_[Pseudo]) && vars_[Pseudo0].length() == vars_[Pseudo].length()) {
    vars_[Pseudo].average(vars_[Pseudo0], f);
    PsedReinitialisation();
    vars_[Pseudo0] = vars_[Pseudo];
  }
  const int turb[4][3] = {{KEnergy, KEnergy0, 6}, {Epsilon, Epsilon0, 7}, {Omega, Omega0, 8}, {KTau, KTau0, 9}};
  for (const auto& t : turb) {
    ReaVec& v = vars_[t[0]];
    ReaVec& prev = vars_[t[1]];
    if (!Sized(v) || v.length() != prev.length()) continue;
    v.average(prev, f);
    if (f < 1 && MinValue.length() >= unsigned(t[2])) Clamp(v, MinValue(unsigned(t[2])), MaxValue(unsigned(t[2])));
    prev = v;
  }
  if (Sized(vars_[SAVar]) && vars_[SAVar0].length() == vars_[SAVar].length()) {
    vars_[SAVar].average(vars_[SAVar0], f);
    if (f < 1) vars_[SAVar].min_limit(1e-14);
    vars_[SAVar0] = vars_[SAVar];
  }
}

double FieldChange(const ReaVec& v, const ReaVec& v0, const ReaVec* w) {
  const unsigned n = v.length();
  if (n == 0 || v0.length() != n) return 0;
  const double* a = v.GivePointer();
  const double* b = v0.GivePointer();
  const double* wp = w ? w->GivePointer() : nullptr;
  double largest = 0, sum = 0;
  bool finite = true;
  for (unsigned i = 0; i < n; ++i) {
    finite = finite && std::isfinite(a[i]);
    const double d = std::fabs(a[i] - b[i]);
    if (wp) sum += wp[i] * d;
    else if (d > largest) largest = d;
  }
  if (!finite) return std::nan("");
  return wp ? sum : largest;
}

bool FluidDomain::BuoyancyFactor(ReaVec& b) {
  // b = -floatability (with temperature) + (rho - rho_ref) / rho: the buoyancy factor of gravity.
  bool floats = false;
  int i = 0;
  while (Mesh* m = fluidMeshes_.next(i)) floats = floats || static_cast<FluidMesh*>(m)->funtions()->FFunc(int(DofType::Floatability));
  const bool reference = Dens_Reference > 1e-14;
  b = 0.0;
  if (floats && Solves(PTemperature)) {
    EvalDomainFunction(DofType::Floatability, b);
    b.opposite();
  }
  if (reference) {
    // A single fluid's density that follows its fields is taken at the iterate, as the
    // floatability is: taken at the step's start, a long step's buoyancy lagged a step behind its
    // temperature, and each step's flow answered the temperature of the step before.
    const ReaVec* rho = &vars_[Dens];
    if (!TwoFluids(*this) && Solves(PTemperature) && VariesInTime(DofType::Density)) {
      ReaVec& r = Nodal(work_.iterateDensity);
      r = vars_[Dens];
      UpdateDomainFunction(DofType::Density, r);
      rho = &r;
    }
    for (unsigned n = 1; n <= b.length(); ++n) b(n) += ((*rho)(n) - Dens_Reference) / (*rho)(n);
  }
  return floats || reference;
}

double FluidDomain::RestSpeed() {
  // Gravity gives a fluid at rest 2 theta dt g over the step where it moves the fluid as a whole
  // (two fluids, a free surface). A single fluid it moves only through its buoyancy b: the
  // pressure holds b's uniform part, and its spread over the fluid, a = (b_max - b_min) g, drives
  // the flow, at 2 theta dt a over the step and at most at sqrt(a D) across the domain, D its
  // box's diagonal (de Vahl Davis's cavity: sqrt(Ra Pr) alpha / L, 100 alpha / L at Ra 1e4, whose
  // flow reaches 20). At 2 theta dt g, steps of 1e6 s took a buoyant fluid at rest for one moving
  // at 2e7 m/s: the air of a 1 m cavity at Ra 1e4, whose flow reaches 4e-4 m/s, changed by next
  // to nothing of that, and the run stopped as steady at rest.
  const double fall = 2 * theta_ * Run_Time_Increment * Gravity;
  if (TwoFluids(*this) || Solves(PTranspiration)) return fall;
  ReaVec& b = Nodal(work_.buoyancy);
  if (!BuoyancyFactor(b)) return fall;
  const double a = (b.length() ? b.max_val() - b.min_val() : 0.0) * Gravity;
  double d2 = 0;
  if (minCorner.length() >= 3 && maxCorner.length() >= 3)
    for (unsigned c = 1; c <= 3; ++c) d2 += (maxCorner(c) - minCorner(c)) * (maxCorner(c) - minCorner(c));
  return std::fmin(2 * theta_ * Run_Time_Increment * a, std::sqrt(a * std::sqrt(d2)));
}

double FluidDomain::CrossingTime() {
  if (!Solves(PVelocity) || minCorner.length() < 3 || maxCorner.length() < 3) return 1e100;
  double d2 = 0;
  for (unsigned c = 1; c <= 3; ++c) d2 += (maxCorner(c) - minCorner(c)) * (maxCorner(c) - minCorner(c));
  double nu = 0;
  for (int id : {KVisc, TVisc})
    if (Sized(vars_[id])) nu += vars_[id].max_abs();
  // A flow without convection (Stokes) carries nothing across the domain: viscosity alone sets
  // its time, so that its iterations, like its flow, are the same at any viscosity.
  const double speed = form_.convection ? Max_Velocity : 0;
  const double rate = d2 > 0 ? speed / std::sqrt(d2) + nu / d2 : 0;
  return rate > 0 ? 1 / rate : 1e100;
}

double FluidDomain::StepIncrement(int k) const {
  // Until the step finishes the previous-step fields hold the start of the step.
  switch (k) {
    case 0: {
      if (!Solves(PVelocity)) return 0;
      double d = 0;
      for (int c = 0; c < 3; ++c) d += FieldChange(vars_[VelX + c], vars_[VelX0 + c], nullptr);
      return d;
    }
    case 1:
      if (!Solves(PPressure) || lumped_.length() != vars_[Pres].length()) return 0;
      return FieldChange(vars_[Pres], vars_[Pres0], &lumped_);
    case 2:
      return Solves(PTemperature) ? FieldChange(vars_[Temp], vars_[Temp0], nullptr) : 0;
    default:
      return 0;
  }
}

double FluidDomain::TurbulenceStepChange() const {
  // Each field's change over its largest value: k, epsilon and omega span decades between the
  // wall and the core, and the change that counts is that of the field's own size.
  double largest = 0;
  for (int id : {KEnergy, Epsilon, Omega, KTau, SAVar}) {
    const ReaVec& v = vars_[id];
    const double size = v.length() ? v.max_abs() : 0.0;
    if (!Solves(PTurbulence) || size == 0) continue;
    const double r = FieldChange(v, vars_[id + 1], nullptr) / size;
    if (!(r <= largest)) largest = r;  // a NaN is the largest of all
  }
  return largest;
}

void FluidDomain::FinishStep() {
  double change = 0;
  if (const int k = FallenDensity(vars_[DensCopy], vars_[Compress], vars_[Pres], vars_[Pres0], theta_, change); k >= 0)
    OLVU_FATAL("Wrong pressure field found at step "
               << Current_Step << ": its change over the step at node " << giveNode(k + 1, 0)->num[0] << ", "
               << change * OutputFactor(Dynamic_Pressure) << " (pressure over density), takes its density "
               << vars_[DensCopy](unsigned(k + 1)) * OutputFactor(Density)
               << " below 0.0 through the compressibility term (Density (1 + 1/c^2 dp) < 0.0).\n\tCheck the pressure "
                  "conditions, the compressibility and the time increment.\n");
  UpdateVariables(theta_);
  // Two fluids' materials are those of the interface the step ends with, which its results and its
  // restart file show.
  if (TwoFluids(*this)) TwoFluidMaterials(*this, false, true);
  // The kept vorticity that the step's results and restart file show is that of the velocity the
  // step ends with, as a restart rebuilds it; the next step's models take theirs at its start.
  if (Sized(vars_[Vorticity])) CalcVorticity(vars_[Vorticity]);
  const double theta = theta_;
  EachScalarProblem(*this, [theta](PhiProblem& p) { p.UpdateVariables(theta); });
  UpdateMeshDeformation();
  // Likewise the wall distance, once the mesh deformation took the step's one.
  parts_->FinishStep();
}

// ---------------------------------------------------------------- derived fields

namespace {

// out = (G q) times the inverse lumped mass.
void Derivative(SystemSparseMatrix* G, const ReaVec& q, const ReaVec& invm, ReaVec& out) {
  G->mult(q.GivePointer(), out.GivePointer());
  out.product(invm);
}

}  // namespace

void FluidDomain::VelocityGradient(ReaVec (&grad)[3][3]) {
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      grad[a][b].resize(unsigned(numNodes));
      Derivative(NodalGradient(b), vars_[VelX + a], invLumped_, grad[a][b]);
    }
}

void FluidDomain::CalcKProduction(ReaVec& p) {
  if (!sys_[kGradX] || !Sized(vars_[TVisc])) return;
  // P_k = nu_t |S|^2.
  CalcGradVelocity(p);
  for (unsigned i = 1; i <= p.length(); ++i) p(i) = vars_[TVisc](i) * p(i) * p(i);
}

void FluidDomain::CalcVorticity(ReaVec& w) {
  if (!sys_[kGradX]) return;
  ReaVec grad[3][3];
  VelocityGradient(grad);
  for (int k = 1; k <= numNodes; ++k) {
    const unsigned i = unsigned(k);
    const double a = grad[2][1](i) - grad[1][2](i), b = grad[2][0](i) - grad[0][2](i), c = grad[1][0](i) - grad[0][1](i);
    w(i) = std::sqrt(a * a + b * b + c * c);
  }
}

void FluidDomain::ReadFromWallVariables(ReaVec& from, ReaVec& to) {
  for (unsigned i = 1; i <= from.length() && i <= nearest_.length(); ++i) {
    const int p = static_cast<const IntVec&>(nearest_)(i);
    to(i) = p == -1 ? 0.0 : from(unsigned(p));
  }
}

void FluidDomain::AddFromWallVariables(ReaVec& from, ReaVec& to) {
  for (unsigned i = 1; i <= from.length() && i <= nearest_.length(); ++i) {
    const int p = static_cast<const IntVec&>(nearest_)(i);
    if (p != -1 && p != int(i)) to(i) = from(unsigned(p));
  }
}

void FluidDomain::DetectOscillations(ReaVec& q) {
  if (!sys_[kConvection]) return;
  // The indicator is defined on the numbered vectors 55 to 57, which no other operation uses.
  for (int v : {Work1, Work2, Work3})
    if (vars_[v].length() != unsigned(numNodes)) Size(v);
  ReaVec& a = vars_[Work1];
  ReaVec& b = vars_[Work2];
  ReaVec& c = vars_[Work3];
  sys_[kConvection]->mult(q.GivePointer(), b.GivePointer());
  b.product(invLumped_);
  mass_->mult(b.GivePointer(), c.GivePointer());
  c.product(invLumped_);
  for (int k = 1; k <= numNodes; ++k) {
    const unsigned i = unsigned(k);
    const double e = 1 - std::fabs(a(i) - c(i)) / (std::fabs(a(i)) + std::fabs(c(i)) + 1e-14);
    b(i) = 2 * e < 1 ? 2 * e : 1;
  }
}
