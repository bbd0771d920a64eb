// The test that a material field evaluated from the user's functions can enter a solve.
#pragma once

#include <cmath>
#include <initializer_list>
#include <string>

#include "foundation/reavec.h"
#include "input/types.h"

class FluidDomain;

/// True when an entry of v lies below least or is not a finite number (an overflowing or
/// undefined function value, which would spread through every field of the run).
inline bool UnsoundMaterial(const ReaVec& v, double least) {
  const double* p = v.GivePointer();
  for (unsigned i = 0; i < v.length(); ++i)
    if (!(p[i] >= least) || !std::isfinite(p[i])) return true;
  return false;
}

/// A material field with the least value its entries may take, the fatal message when one lies
/// below it or is not finite, and the warning when its smallest entry is exactly 0 (none: null).
struct MaterialBound {
  const ReaVec& field;
  double least;
  const char* unsound;
  const char* null = nullptr;
  const char* name = nullptr;  ///< the field as the user's function names it
  Magnitude unit = Undimensional;  ///< its magnitude, for the value in output units
};

/// When material fields are checked: as they are first evaluated, only the values that are not
/// finite are refused (the boundary or restart values may yet bring the others within their
/// bounds, and the first step checks again); at every step, all are checked and warned of.
/// Before the domain's first solve (the initial pressure), after the boundary and restart
/// values: all are checked, none warned of (the first step warns).
enum class MaterialStage { SetUp, Initial, Step };

/// Where domain node i (1-based) of d lies: "node N of set S (NAME)", N its number in the data
/// file, S the first set that holds it.
std::string MaterialPlace(FluidDomain& d, unsigned i);

/// Checks the sized fields of domain d in order: the first unsound one ends the run with its
/// message, "Check material data." and the field's name, value, node and set; at a step, each
/// null one writes its warning.
void CheckMaterials(FluidDomain& d, std::initializer_list<MaterialBound> fields, MaterialStage stage);

/// The checks of the fluid domain d's material fields (those its sub-problems size).
void CheckFluidMaterials(FluidDomain& d, MaterialStage stage);

/// The warning that a flow's viscosity is null where it holds every velocity component.
void WarnOfInviscidWalls(FluidDomain& d);
