// Two fluids of different density told apart by the pseudoconcentration (water under air): the
// momentum takes the gradient of the pressure over each node's own density, the pressure solve
// the divergence of that, and the interface keeps the volume of the heavier side.
//
// The solve keeps the pressure over the density, p = P / rho, node by node, as for one fluid (the
// results and the restart file show rho p = P); here the pressure P = rho p is what is continuous
// across the interface, and each node's density rho is the mean of the interpolated density over
// the node's elements, (M rho) / m, so that the weight of a node's fluid and the pressure that
// carries it are summed over the same elements: the water of a tank at rest weighs what its
// pressure gradient holds.
#pragma once

class FluidDomain;
class ReaVec;

/// b_c -= (G_c P) / rho for each velocity component c, P = rho p: the pressure term of the
/// momentum right-hand sides bx, by, bz.
void TwoFluidGradient(FluidDomain& d, ReaVec& bx, ReaVec& by, ReaVec& bz);

/// The pressure of one iteration: L_rho P = (tau G^T pi + T L_rho P_prev - D u) / (tau + T), L_rho
/// the Laplacian with 2 / (rho_i + rho_j) between two nodes, pi = m^-1 (G P) / rho, P_prev = rho
/// prev, tau vector 12, T the step (or pseudo-step); p = P / rho after the solve, with P = 0 at
/// the pressure origin where no pressure is fixed. Returns the mass-weighted change of P.
double TwoFluidPressure(FluidDomain& d, const ReaVec& prev, bool gradientTerm, const char* label);

/// u_c -= f m^-1 (G_c (rho dp)) / rho: the projection of the kinematic pressure change dp.
void TwoFluidProjection(FluidDomain& d, const ReaVec& dp, double f);

/// The hydrostatic pressure of the two fluids at rest: L_rho P = sum_c G_c^T f_c, f the body force
/// per unit mass; P = 0 at the pressure origin.
void TwoFluidHydrostatic(FluidDomain& d);

/// Volume of the positive side of psi: sum m_i H(psi_i), H a Heaviside smoothed over the node's
/// element size h_i either side of the zero level.
double PositiveVolume(FluidDomain& d, const ReaVec& psi);

/// Shifts psi (but its fixed nodes) by one constant so that PositiveVolume gives `volume`.
void KeepPositiveVolume(FluidDomain& d, ReaVec& psi, double volume);

/// The volume of the positive side of psi that leaves the domain through its boundary in a time
/// dt: dt sum_i H(psi_i) (boundary flux of node i), the flux sum_c (G_c + G_c^T) u_c.
double PositiveOutflow(FluidDomain& d, const ReaVec& psi, double dt);
