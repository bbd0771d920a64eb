// Two fluids of different density told apart by the pseudoconcentration (water under air, the
// density blended across the band of their interface, domain/interfaceband.h).
//
// The solve keeps the pressure over the density, p = P / rho, node by node, as for one fluid (the
// results and the restart file show rho p = P); across the interface it is P that is continuous,
// and the momentum moves each node by the gradient of P over the node's own density. That density
// is the mean of its elements' densities weighted by its share of their volume (NodeDensity), and
// the weight of the fluids is summed at the nodes by the same shares, so that a pressure whose
// gradient is each element's weight carries it node by node: the fluids at rest stay at rest. The
// pressure solve and its stabilisation are formed element by element on the same weight, so that
// they hold that pressure too.
#pragma once

class FluidDomain;
class ReaVec;

/// b_c -= (G_c P) / rho for each velocity component c, P = rho p: the pressure term of the
/// momentum right-hand sides bx, by, bz.
void TwoFluidGradient(FluidDomain& d, ReaVec& bx, ReaVec& by, ReaVec& bz);

/// The weight that each velocity component's own motion across the fluids' layers adds over the
/// step, held in the component's matrix: moving along c carries the density to rho - theta dt u_c
/// d_c rho at the step's theta level, which weighs theta dt g_c d_c rho / rho u_c less per unit
/// mass. Where that holds the fluids back (g_c d_c rho > 0, the heavier fluid below), m theta dt
/// g_c d_c rho / rho goes into the scratch's weightDiagonal[c], which the component's solve adds
/// to its diagonal; elsewhere, and for motion across the layers of another direction, the
/// transport carries the change into the next step's weight. Left to the next step altogether, a
/// displaced interface pushed back one step late: its waves grew in steps longer than about 2 / N,
/// N^2 = g |grad rho| / rho across the band (0.1 s on 0.1 m cells of water under air).
void TwoFluidWeightDiagonal(FluidDomain& d);

/// tau / (1 + tau r) for the pressure's stabilisation parameter tau, r the largest weight term a
/// node's momentum holds per unit mass (TwoFluidWeightDiagonal).
void BoundByWeightChange(FluidDomain& d, ReaVec& tau);

/// The pressure of one iteration: (tau + T) L_rho P = tau (w + G^T pi) + T L_rho P_prev - D u, L_rho
/// the Laplacian of the elements' weights k (the mean 1 / rho of their nodes), w the fluids' weight
/// as L_rho carries it and pi the nodal projection of k (grad P - weight), the acceleration the
/// pressure and the weight leave (without `gradientTerm` none); P_prev = rho prev, tau vector 12, T
/// the step (or pseudo-step). p = P / rho after the solve, with P = 0 at the pressure origin where
/// no pressure is fixed. Returns the mass-weighted change of P.
double TwoFluidPressure(FluidDomain& d, const ReaVec& prev, bool gradientTerm, const char* label);

/// u_c -= f m^-1 (G_c (rho dp)) / rho: the projection of the kinematic pressure change dp.
void TwoFluidProjection(FluidDomain& d, const ReaVec& dp, double f);

/// The hydrostatic pressure of the two fluids at rest (see DensityLaplacian), P = 0 at the
/// pressure origin; nothing when a restart file gave the pressure.
void TwoFluidHydrostatic(FluidDomain& d);

/// Volume of the positive side of psi: sum m_i H(psi_i), H a Heaviside smoothed over the node's
/// element size h_i either side of the zero level.
double PositiveVolume(FluidDomain& d, const ReaVec& psi);

/// Shifts psi (but its fixed nodes) by one constant so that PositiveVolume gives `volume`.
void KeepPositiveVolume(FluidDomain& d, ReaVec& psi, double volume);

/// The volume of the positive side of psi that leaves the domain through its boundary in a time
/// dt: dt sum_i H(psi_i) (boundary flux of node i), the flux sum_c (G_c + G_c^T) u_c.
double PositiveOutflow(FluidDomain& d, const ReaVec& psi, double dt);
