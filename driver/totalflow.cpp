// Momentum and pressure solves of both domains for one inner iteration.
#include "domain/fluiddomain.h"
#include "driver/totaldomain.h"
#include "foundation/declarations.h"

void TotalDomain::SolveVelocityProblem() {
  if (HasConv(VarIncrement, ConvVar::Velocity)) Conv(VarIncrement, ConvVar::Velocity) = 0;
  if (fluid_) {
    // The convective matrices follow the current velocity, whether or not it is solved.
    fluid_->CalcConvectiveMatrixes(fluid_->giveVelocityX(), fluid_->giveVelocityY(), fluid_->giveVelocityZ());
    if (Iterations <= 1) fluid_->PseudoStepping().StartStep(PseudoStepsFromStart());
    // A Stokes flow forms its own stabilisation, then solves the momentum without convection.
    if (fluid_->Solves(PStokes)) fluid_->SolveMomentumStokes();
    else fluid_->SolveMomentum();
  }
  if (solid_) solid_->SolveMomentum();
}

void TotalDomain::SolvePressureProblem() {
  if (HasConv(VarIncrement, ConvVar::Pressure)) Conv(VarIncrement, ConvVar::Pressure) = 0;
  // The fractional step's pressure stage corrects the pressure, then its projection the velocity.
  if (fluid_ && fluid_->Solves(PFractional)) {
    fluid_->SolvePressureStep();
    fluid_->SolveProjectionStep();
  } else if (fluid_) {
    fluid_->SolvePressure();
  }
  if (fluid_) fluid_->KeepPressureParameter();
  if (solid_) solid_->SolvePressure();
}

bool TotalDomain::PseudoStepsFromStart() const {
  // A step longer than the flow takes to cross the domain gives the steady flow, which the plain
  // iteration reaches only where convection plays no part (a fully developed channel, whose
  // convection is rounding): where the flow's own convection would change it by a thousandth of
  // its largest speed over the crossing time, or where the step may iterate once only, the step
  // takes pseudo-steps from its start. Elsewhere its plain first iteration shows whether it needs
  // them (HasConverged).
  if (!LongStep()) return false;
  if (Max_Iterations <= 1) return true;
  return !(fluid_->ConvectiveChange() < 1e-3 * Conv(VarDenominat, ConvVar::Velocity));
}
