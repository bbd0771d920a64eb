// The volume that the pseudoconcentration of two fluids keeps, called directly on a grid: its
// measure, the flux of it through the boundary and the shift that restores it, and the
// reinitialisation that holds the zero level and the volume.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "flow/twofluid.h"
#include "tests/model/gridcase.h"

namespace {

using olvu_test::GridCase;
using olvu_test::GridLayout;

// The unit square of 10 x 10 cells of two triangles, water (the positive side) below y = 0.5.
GridLayout Tank() {
  GridLayout g;
  g.nx = g.ny = 10;
  g.flags = "Solve_NavierStokes Solve_Pseudoconcentration";
  g.initial = "Function Pseudoconcentration \"0.5-Y\";\n";
  g.properties = "Function Density \"if (Ps > 0) then 1000.0 else 1.0 endif\" [Kg/m3];\n"
                 "Function Viscosity \"0.001\" [Kg/m.s];\n";
  return g;
}

TEST(TwoFluidVolume, OutflowIsTheBoundaryFluxOfTheWater) {
  // The water's flux through the walls over dt = 0.5: u = (x, 0) carries 0.5 x 1 out at x = 1 and
  // nothing in at x = 0; u = (1, 0) as much in as out; u = (0, y) carries the water nowhere (none
  // at y = 1).
  struct Case {
    const char* field;
    double ux, uxx, uyy, out;  // u = ux + uxx x, v = uyy y
  };
  const Case cases[] = {{"u = x", 0, 1, 0, 0.25}, {"u = 1", 1, 0, 0, 0}, {"v = y", 0, 0, 1, 0}};
  GridCase t(Tank());
  FluidDomain& d = t.d;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    for (unsigned i = 1; i <= unsigned(d.numNodes); ++i) {
      d.Var(VelX)(i) = c.ux + c.uxx * t.X(i, 1);
      d.Var(VelY)(i) = c.uyy * t.X(i, 2);
    }
    EXPECT_NEAR(PositiveOutflow(d, d.Var(Pseudo), 0.5), c.out, 1e-12);
  }
}

TEST(TwoFluidVolume, ShiftAndReinitialisationKeepTheVolume) {
  // The measure is the half-filled square's 0.5; one shift brings it to any volume; the
  // reinitialisation of a field three times steeper than a distance keeps the nodes of the cells
  // its zero level cuts and the volume, and brings the slope beyond them to 1.
  GridCase t(Tank());
  FluidDomain& d = t.d;
  ReaVec& psi = d.Var(Pseudo);
  EXPECT_NEAR(PositiveVolume(d, psi), 0.5, 1e-12);
  ReaVec shifted(psi);
  KeepPositiveVolume(d, shifted, 0.6);
  EXPECT_NEAR(PositiveVolume(d, shifted), 0.6, 1e-10);
  EXPECT_NEAR(shifted(1) - psi(1), 0.1, 1e-3);
  for (unsigned i = 1; i <= psi.length(); ++i) psi(i) = d.Var(Pseudo0)(i) = 3 * (0.5 - t.X(i, 2));
  const ReaVec start(psi);
  for (int step = 0; step < 10; ++step) d.PsedReinitialisation();
  EXPECT_NEAR(PositiveVolume(d, psi), 0.5, 1e-10);
  // Rows 4 to 6 (y 0.4 to 0.6) touch the zero level; rows 3 and 7 are a cell from them.
  for (int i = 0; i <= 10; ++i)
    for (int j = 3; j <= 7; ++j) {
      const unsigned n = t.Node(i, j);
      if (j >= 4 && j <= 6) {
        EXPECT_NEAR(psi(n), start(n), 1e-9) << i << " " << j;
      } else {
        EXPECT_NEAR(std::fabs(psi(n) - psi(t.Node(i, j == 3 ? 4 : 6))), 0.1, 0.02) << i << " " << j;
      }
    }
}

}  // namespace
