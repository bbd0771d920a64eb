// Momentum and pressure solves of both domains for one inner iteration.
#include "domain/fluiddomain.h"
#include "driver/totaldomain.h"
#include "flow/stepiteration.h"
#include "foundation/declarations.h"

void TotalDomain::SolveVelocityProblem() {
  if (HasConv(VarIncrement, ConvVar::Velocity)) Conv(VarIncrement, ConvVar::Velocity) = 0;
  if (fluid_) {
    // The convective matrices follow the current velocity, whether or not it is solved.
    fluid_->CalcConvectiveMatrixes(fluid_->giveVelocityX(), fluid_->giveVelocityY(), fluid_->giveVelocityZ());
    // The step's iteration, plain or in pseudo-steps, from the convection of the velocity it starts from.
    fluid_->Iteration().StartIteration(*fluid_, true);
    fluid_->SolveMomentum();
  }
  if (solid_) solid_->SolveMomentum();
}

void TotalDomain::SolvePressureProblem() {
  if (HasConv(VarIncrement, ConvVar::Pressure)) Conv(VarIncrement, ConvVar::Pressure) = 0;
  if (fluid_) {
    fluid_->SolvePressure();
    fluid_->KeepPressureParameter();
  }
  if (solid_) solid_->SolvePressure();
}
