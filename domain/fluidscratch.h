// The fluid domain's nodal work vectors, one per role. Each is sized to the node count where it
// is taken (FluidDomain::Nodal) and keeps its storage from call to call, so that the operations of
// every step and iteration allocate nothing; each operation writes a vector before it reads it.
#pragma once

#include <memory>
#include <vector>

#include "foundation/bitvec.h"
#include "foundation/reavec.h"
#include "solvers/solversetting.h"

/// Nodal work vectors of the fluid domain's operations, named by what they hold.
struct FluidScratch {
  // Momentum and velocity solves

  /// m^-1 K u_c: the convective derivative of each velocity component ([0] that of the field of
  /// a scalar system), from which the fourth-order streamline term is formed.
  ReaVec convective[3];
  /// K^T m^-1 K u_c: the fourth-order streamline term of each component ([0] of a scalar system).
  ReaVec streamline[3];
  /// A matrix product of one nodal field, for the operation that forms it (a convective product,
  /// the gradient of the buoyancy factor).
  ReaVec nodalProduct;
  /// Right-hand side of component c's velocity system with its boundary rows imposed; after the
  /// solve, the component as it was before it.
  ReaVec componentRhs[3];
  /// u0 / (theta dt) + s: the operand of a right-hand side formed with one mass product.
  ReaVec massOperand;
  /// Wall-law coefficient of the body nodes, weighted by their wall share.
  ReaVec wallFriction;
  /// Body integral of the wall-law coefficient: the friction added to the momentum diagonal.
  ReaVec wallDiagonal;
  /// Stress vector of the nodes of the outflow body sets.
  ReaVec outflowStress[3];
  /// m (1 / T - 1 / dt) / theta: the pseudo-steps' mass of each node (half the weight of their
  /// pressure system while it is built).
  ReaVec pseudoMass;
  /// The velocity an iteration over pseudo-steps starts from.
  ReaVec iterateStart[3];
  /// Velocity relative to the moving mesh, component by component.
  ReaVec relativeVelocity[3];
  /// Speed |u| node by node (the largest speed, the speed result, the wall laws' friction
  /// velocities).
  ReaVec speed;
  /// Buoyancy factor of gravity: (rho - rho_ref) / rho less the floatability.
  ReaVec buoyancy;
  /// The buoyancy frequency sqrt(g |grad b|) of each node.
  ReaVec buoyancyFrequency;
  /// The density of the iterate's fields, where it follows them: what its buoyancy takes.
  ReaVec iterateDensity;
  /// L nu: the diagonal correction of the viscous term of the momentum matrix.
  ReaVec viscousDiagonal;
  /// The Stokes flow's own parameter, 1 / (2 a / h + 4 nu / h^2) with a a thousandth of the largest
  /// speed: what the pressure stabilisation of a Stokes flow is formed from.
  ReaVec stokesTau;

  // Pressure and projection

  /// Effective kinematic viscosity, laminar plus eddy.
  ReaVec viscosity;
  /// Nodal pressure gradient m^-1 G_c p.
  ReaVec pressureGradient[3];
  /// Residual, preconditioned residual, direction and its mass product of a consistent-mass
  /// projection (flow/massprojection.h), and the value it starts from.
  ReaVec massProjection[5];
  /// L p_prev: the Laplacian of the pressure the solve starts from.
  ReaVec previousLaplacian;
  /// A mass product G_c rho of two fluids' density, and the weight that each velocity component's
  /// motion across their layers adds over the step, on the component's diagonal.
  ReaVec densityGradient, weightDiagonal[3];
  /// The pressure rho p of two fluids, and its gradient over the density (or another nodal product).
  ReaVec twoFluidPressure, twoFluidGradient;
  /// The nodal densities of two fluids across their band, the volume-weighted sums of their
  /// elements' densities, and the density they replace.
  ReaVec bandDensity, nodeDensity, previousDensity;
  /// The pseudoconcentration kept while a material function is evaluated at the edges of the
  /// interface's band, and the function's values there.
  ReaVec bandPseudo, bandHigh, bandLow;
  /// The cosine between the gradient of the pseudoconcentration and the boundary's outward
  /// normal at each node (0 inside), and the gradient's mass products.
  ReaVec bandCosine, bandGradient[3];
  /// The band's half width at each node (the extent of its elements across the interface) and
  /// each node's share of their volume.
  ReaVec bandWidth, bandShare;
  /// The faces of the domain's boundary, each as its nodes' rows and the inner node opposite, and
  /// the node count they were found for.
  std::vector<int> boundaryFaces;
  int boundaryNodes = -1;
  /// (1/c^2) / (theta^2 dt (tau + T)): the compressibility weight of the pressure rows.
  ReaVec compressibility;
  /// M p0: the mass product of the previous step's pressure.
  ReaVec previousMassPressure;
  /// D u0: the divergence of the start-of-step velocity (compressible theta steps).
  ReaVec startDivergence;
  /// The pressure change that the projection takes out of the velocity.
  ReaVec pressureChange;
  /// theta T m^-1 Q_c of the pressure change: the velocity change its projection makes
  /// (FluidDomain::ProjectionChange).
  ReaVec projectionChange[3];
  /// 1 / tau, the rates of the pressure's stabilisation parameter (AddProjectionStabilisation).
  ReaVec pressureRate;
  /// L_T phi: the residual a pressure change phi answers beside the stabilisation (viscousshare.cpp).
  ReaVec pressureResidual;
  /// The viscous share of a pressure change (flow/viscousshare.cpp), the diagonal m / (chi nu) of
  /// its system, and the nodes where it is 0 (a held pressure, an inviscid node).
  ReaVec viscousShare, shareDiagonal;
  BitVec shareFixed;
  /// The solver of the share's system, made at its first solve.
  std::unique_ptr<Solver> shareSolver;
  /// The velocity a theta step ends with, (u - (1 - theta) u0) / theta: the one whose divergence
  /// the pressure solve holds (only below theta 1).
  ReaVec stepEndVelocity[3];

  // Free surface

  /// Transpiration velocity of the start-of-step and of the end-of-step velocity, and the
  /// elevation half a step ahead that sets the surface pressure of a Crank-Nicolson step.
  ReaVec surfaceStartVelocity, surfaceEndVelocity, predictedElevation;

  // Scalar transport: temperature, energy and turbulence

  /// Heat capacity rho c (over theta dt in the solid).
  ReaVec capacity;
  /// Source of the transported field.
  ReaVec source;
  /// Reaction (sink per unit field) of the transported field.
  ReaVec reaction;
  /// Diffusivity of the transported field.
  ReaVec diffusivity;
  /// The turbulence solve's new field before it is accepted.
  ReaVec newField;
  /// Tangent reaction of a quadratic sink (also the cross diffusion of the SST model and the
  /// squared gradient of the working viscosity before they are used).
  ReaVec tangent;
  /// Friction velocity u* of the wall nodes (CalculateWallLaw), read by the wall values and the
  /// van Driest damping.
  ReaVec frictionVelocity;
  /// Strain-rate magnitude of the algebraic turbulence models.
  ReaVec strainRate;
  /// Damping function f_mu of the k-epsilon models.
  ReaVec damping;
  /// Blending function F1 of the SST model.
  ReaVec blending;
  /// Gradient products of two turbulence variables (G_c k and G_c omega), one component at a time.
  ReaVec variableGradient[2];

  // Smoothing and discontinuity capturing

  /// G_c x: the gradient products of the field being captured.
  ReaVec capturingGradient[3];
  /// (M x) / m: the mass-weighted neighbourhood mean of a field.
  ReaVec neighbourMean;
  /// Capturing indicator, or the blended field of a smoothing pass.
  ReaVec indicator;
  /// Off-diagonal mass product of the shock indicator.
  ReaVec offDiagonal;
  /// Boundary flux of the velocity, the change and its mass product of the volume correction.
  ReaVec boundaryFlux, volumeChange, massChange;

  // Pseudoconcentration

  /// Sign, residual and pseudo-time step of the reinitialisation, and the gradient of the field.
  ReaVec reinitSign, reinitResidual, reinitStep, reinitGradient[3];
  /// The volume of the positive side of the pseudoconcentration that the reinitialisation keeps:
  /// that of the field the run starts from, less what left the domain since (negative until set).
  double positiveVolume = -1;
  /// True when a restart file gave the fields: two fluids then start from its pressure, not from
  /// the hydrostatic one.
  bool restored = false;

  // Geometry

  /// Volume share of one set's elements at each node (handed to the set), then m_i h_i.
  ReaVec volumeShare;
  /// Wall distance being moved to the first-node distances that the wall laws assume.
  ReaVec wallDistance;
};
