// The pseudo-steps of a fluid domain's iterations: each node's own time step, over which an
// iteration moves it where the plain segregated iteration does not reach the step's solution.
#pragma once

#include "foundation/reavec.h"

class FluidDomain;

/// Node-by-node pseudo-steps T_i of a step's iterations. While they are on, node i's momentum
/// takes m_i (1 / T_i - 1 / dt) / theta (u_i - u~_i) more, u~ the iterate less the divergence the
/// last pressure change takes out of it, and the pressure and its projection act over T_i: each
/// iteration is then a step of T_i towards the step's solution, and once the iterations converge
/// (u = u~) the step's own equations hold, whatever the T_i were.
class PseudoSteps {
 public:
  // Each bound below was swept, the others at their values, over the 200 regime cases (the cavity
  // and the channel at viscosities 1 to 0.001, steps of 0.01 s to 1e6 s, 1 and 50 or 100
  // iterations, in each flow form; none falls short at these values) and 205 others (triangles and
  // quadrilaterals of 3 to 9 nodes, tetrahedra and hexahedra, graded and warped meshes: cavity,
  // Poiseuille, Taylor-Couette, backward step, cylinder, fluid at rest; 57 fall short at these
  // values, most by their discretisation). "Iterations" are those of every step of every case.

  /// A node's pseudo-step is at most this many times the time the flow takes to cross its
  /// elements by the largest speed at the node and its neighbours...
  // At 3, 6, 9, 12 and 18 the same cases fall short and the iterations differ by under 1% (30,640
  // to 30,678 regime, 66,703 to 67,106 other). No value takes the fewest everywhere: the 129 x 129
  // cavity at Re 1000, steps of 1e6 s, takes 829 iterations at 5, 535 at 9, 393 at 18; the 60 x 8
  // backward step at steps of 1e6 s 83 at 3, 176 at 9 (Re 100) and 219 at 6, 266 at 9, 358 at 18
  // (Re 400); Taylor-Couette at nu 0.01 164 at 3, 91 at 9, 109 at 18; the coarse cylinder 139 at 3,
  // 99 at 9, 90 at 18. 9 lies between: none of these takes over 2.2 times its fewest there.
  static constexpr double kElementCrossings = 9;
  /// ...and this many times the time its viscosity takes to cross them, h^2 / nu, where
  /// viscosity carries the flow's momentum across them faster than its largest speed U does (cell
  /// Peclet number U h / nu below 1, and Stokes flow, which carries nothing)...
  // Beyond it the velocity follows a pressure change the less the longer the pseudo-step, which
  // the pressure's viscous share corrects only in part (at the walls and a held pressure). At 0.5
  // a Taylor-Couette spin-up (nu 1, steps of 1e6 s, 40 iterations) converges 26 of its 30 steps; at
  // 1 and 2 no further case falls short; at 3 the 6 x 6 9-node cavity at viscosity 0.5 under the
  // fractional step, steps of 1e6 s, converges 26 of its 30 (27 at 2), and the Stokes channels on
  // 6-node triangles and 9-node quadrilaterals take 164 and 152 iterations where they take 118
  // and 150 at 2, 229 and 209 at 9 (one iteration a step, their first step iterated). 2 is the
  // largest at which every case that converged still converges.
  static constexpr double kViscousCrossings = 2;
  /// Where the largest speed crosses an element faster than viscosity does (Peclet above 1), the
  /// viscous bound relaxes to the convective multiple kElementCrossings, as c = kViscousCrossings
  /// + (kElementCrossings - kViscousCrossings) Pe^k / (1 + Pe^k) with this k: there convection
  /// sets the flow's time, and the slow parts of a fast flow (a vortex's core, a corner's eddies)
  /// settle in that time, not in their own viscous one.
  // With the viscous bound at 2 everywhere the 129 x 129 cavity at Re 1000 at steps of 1e6 s took
  // 535 iterations (Pe 7.8), the 97 x 97 one at Re 200 and 400 566 and 415 (Pe 2.1, 4.2), the 65
  // x 65 one at Re 100 287 (Pe 1.6) and the 256 x 32 Taylor-Couette annulus at Re 100 509 (Pe 3);
  // at 9 everywhere 265, 191, 167, 96 and 206, where the 6 x 6 9-node cavity at viscosity 0.5 (Pe
  // 0.17) under the fractional step converges 26 of its 30 steps. Over k 1, 2 and 4 with the
  // switch at Pe 1 (and at 0.5 and 2 for k 2 and 4), those cavities and the annulus take 262, 211,
  // 174, 115 and 227 at k 1 (the 9-node cavity 26 steps), 263, 203, 169, 107, 214 at k 2 and 265,
  // 189, 167, 102, 209 at k 4 (27 steps each); the switch at 0.5 lets the 9-node cavity fall short,
  // at 2 the cavities at Pe 1.6 and 2.1 take 132 and 233. The regime cases and the 936 of the
  // meshes grid all hold at k 4. A smooth switch keeps a node's bound from jumping between
  // iterations as the largest speed moves.
  static constexpr int kPecletPower = 4;
  /// ...and this many times 1 / (theta N), N the buoyancy frequency sqrt(g |grad b|) at the node
  /// (FluidDomain::BuoyancyFrequency)...
  // An iteration solves the velocity with the buoyancy of the temperature before it and the
  // temperature with the velocity just solved: across a buoyant fluid's layers that is the
  // symplectic Euler step theta T of an oscillator of frequency N, stable below N theta T = 2 and
  // the better damped the further below. De Vahl Davis's cavity (20 x 20 quadrilaterals and
  // triangles, Ra 1e3 to 1e6, steps of 1e-3 to 1e6 thermal times, 100 iterations) at 0.5, 0.75,
  // 1, 1.5 and 2 took 6,793, 5,530, 5,783, 7,781 and 25,719 iterations over its 32 Backward
  // Euler runs of a thermal time and longer (48, 35, 40, 55 and 235 steps at their limit; at 2
  // four runs never steady) and 20,214, 19,390, 19,632, 20,914 and 25,131 over the 32 shorter
  // (26, 18, 17, 21, 64 steps at their limit); Crank-Nicolson's long steps, whose ends swing about
  // the steady flow, take 2-3% fewer at 1.5 and 2 than at 1. 1 keeps half the margin to 2.
  static constexpr double kBuoyantSwings = 1;
  /// ...and at most this share of the time the flow takes to cross the domain.
  // At 0.4 the Navier-Stokes cavity at nu 0.001, steps of 1 s, converges 20 of 30 steps, and the
  // 60 x 8 backward step at Re 400, steps of 1e6 s, none of 5; at 1 that step, six regime cavities
  // (nu 0.01 and 0.001, steps of 1 s and 1e6 s) and the 8 x 8 9-node and graded 16 x 16 cavities
  // at Re 100 (steps of 1 s, 10 s, 1e6 s and their steady flow at 1e-8) fall short. Iterations at
  // 0.1, 0.2, 0.4, 1: 32,205, 30,655, 30,118, 39,519 regime and 62,956, 66,716, 72,427, 89,792
  // other, where at 0.1 the Stokes cavity at nu 0.001, steps of 1e6 s, converged 23 of 30 steps;
  // Stokes flow no longer takes this bound, and with it 0.1 keeps every case at 32,918 regime
  // iterations (32,229 at 0.2) and 62,956 other: neither takes fewer everywhere, and 0.2 stays.
  static constexpr double kDomainShare = 0.2;

  /// The multiple of its viscous time h^2 / nu a node's pseudo-step may reach, for its viscosity
  /// nu and the largest speed of the flow times its element size, uh.
  static double ViscousCrossings(double uh, double nu);
  /// The pseudo-step of each node for the iteration that starts from d's velocity.
  void Update(FluidDomain& d);
  /// T_i of the current iteration (sized once updated).
  const ReaVec& Steps() const { return steps_; }
  /// The time over which an iteration's change is measured: at a step longer than the flow takes
  /// to cross the domain, the crossing time (the flow of such a step has settled when it would
  /// change by less than the tolerance over it); at a shorter step, the longest a pseudo-step may
  /// be (a fifth of the crossing time, or the step).
  double Measure() const { return measure_; }
  /// Records the times a pressure change is formed over now: the pseudo-steps when `on`, else the
  /// step itself (what the projection of that change must take).
  void FormPressure(bool on);
  /// Whether the flow is buoyant (its pseudo-steps bounded by the buoyancy frequency): its
  /// temperature then takes pseudo-steps too (FluidDomain::AddTemperaturePseudoSteps).
  bool Buoyant() const { return buoyant_; }
  /// The temperature's pseudo-steps of a buoyant flow: bounded as the velocity's, but for the
  /// viscous bound (sized once updated with buoyancy).
  const ReaVec& HeatSteps() const { return heat_; }
  /// The pseudo-steps the last pressure change was formed over; null when it was the step.
  const ReaVec* Formed() const { return formed_.length() ? &formed_ : nullptr; }

 private:
  double measure_ = 0;  ///< see Measure()
  bool buoyant_ = false;  ///< see Buoyant()
  ReaVec steps_;        ///< T_i of the current iteration
  ReaVec formed_;       ///< T_i of the last pressure change (empty: the step's dt)
  ReaVec heat_;         ///< see HeatSteps()
};
