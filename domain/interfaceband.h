// The band around the interface of two fluids told apart by the pseudoconcentration psi (water
// where it is positive, air where it is negative): the fluids' materials blend across it, and the
// volume of each side is measured through it. Its half width at a node is the node's element
// length h.
#pragma once

#include <cmath>

#include "input/types.h"

class FluidDomain;
class ReaVec;

/// True when d solves the pseudoconcentration with its velocity and pressure: two fluids.
bool TwoFluids(const FluidDomain& d);

/// The Heaviside function of phi smoothed over the half width e: 0 up to -e, 1 from e, between
/// them (1 + phi / e + sin(pi phi / e) / pi) / 2, which a field linear across the band integrates
/// to the sharp one's volume.
inline double SmoothHeaviside(double phi, double e) {
  if (phi <= -e) return 0;
  if (phi >= e) return 1;
  return 0.5 * (1 + phi / e + std::sin(M_PI * phi / e) / M_PI);
}

/// Its derivative with respect to phi.
inline double SmoothHeavisideSlope(double phi, double e) {
  return std::fabs(phi) >= e ? 0 : 0.5 * (1 + std::cos(M_PI * phi / e)) / e;
}

/// The share of the positive side in the band of a node at a wall: the smoothed Heaviside of psi
/// over the half width e taken along the gradient of psi, whose part beyond the wall is mirrored
/// back into the domain, g the cosine between that gradient and the wall's outward normal. A field
/// linear across the band so carries the domain's own volume of each side with the interface
/// parallel to a wall and beyond, where the plain band loses its outer half to the wall (water to
/// the lid counted its top half element as half air). g = 0, an inner node or an interface normal
/// to the wall, gives SmoothHeaviside.
double WallHeaviside(double phi, double e, double g);

/// The material field of kind k (the user's functions) into out, blended across the band: at a
/// node of |psi| < h, H f(h) + (1 - H) f(-h), H = WallHeaviside(psi, h, g), f the function of the
/// pseudoconcentration at the node and g the cosine between its gradient and a wall's outward
/// normal at a boundary node (0 inside); elsewhere f(psi). A function that jumps at the interface
/// so carries each side's volume in the domain, and not that of the nodes that happen to lie on
/// either side.
void TwoFluidMaterial(FluidDomain& d, DofType k, ReaVec& out);

/// The density of the lighter of two fluids: the least of the density function on either side of
/// the band at every node, wherever the fluids stand. The weight of each fluid is taken buoyed by
/// it (the pressure of the lighter fluid at rest is not solved for), which it must be even where
/// no node holds that fluid alone: an air layer thinner than the band, or none.
double LighterDensity(FluidDomain& d);

/// The materials of two fluids from their pseudoconcentration: the density (TwoFluidMaterial, then
/// NodeDensity) and the viscosity (TwoFluidMaterial), each when `always` or when its function
/// varies in time, and the kinematic viscosity. With `keepPressure` the pressure over the density
/// (the pressure, its start-of-step and previous values) follows the new density, so that the pressure itself does not change: where
/// the interface passed a node, its density did.
void TwoFluidMaterials(FluidDomain& d, bool always, bool keepPressure);

/// The density of an element of two fluids from its nodal densities rho (rows: its nodes' rows):
/// the mean of the largest and the smallest. A fluid whose density changes with height then has
/// the same density in every element of a layer of the mesh, whatever the elements' orientation,
/// and the pressure of the fluid at rest, linear in each element, carries its weight exactly.
inline double ElementDensity(const double* rho, const int* rows, int n) {
  double lo = rho[rows[0]], hi = lo;
  for (int a = 1; a < n; ++a) lo = rho[rows[a]] < lo ? rho[rows[a]] : lo, hi = rho[rows[a]] > hi ? rho[rows[a]] : hi;
  return 0.5 * (lo + hi);
}

/// The volume of the simplex of n nodes at p[a] (3: a triangle in the xy plane, 4: a
/// tetrahedron) and, when B is given, the gradients of its shape functions, B[c][a] = dN_a / dx_c.
double SimplexGradients(int n, const double* const* p, double (*B)[4]);

/// The density of d (vector 41, the fluids' nodal densities across the band) replaced by the mean
/// of its elements' densities (ElementDensity) weighted by each node's share of their volume, the
/// nodal densities kept in the scratch's bandDensity: the weight of a node's fluid and the
/// pressure that carries it are then summed over the same elements. The fluid sets must hold
/// 3-node triangles (two dimensions) or 4-node tetrahedra, and the fluids be incompressible, else
/// the run stops saying so.
void NodeDensity(FluidDomain& d);
