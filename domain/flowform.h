// How each flow form of a fluid domain iterates a step, in one place: what its momentum holds, how
// its pressure is formed, when its velocity is projected and whether its iterations may go on in
// pseudo-steps. The domain's solves read it instead of testing the keywords that chose it.
#pragma once

/// The flow form of a fluid domain, chosen once from its definition card.
struct FlowForm {
  enum class Kind {
    None,           ///< no velocity and pressure solved
    NavierStokes,   ///< "Solve_NavierStokes"
    Stokes,         ///< "Solve_Stokes"
    Fractional,     ///< "Solve_NStoFractionalStep"
    TwoFluids,      ///< either Navier-Stokes form with "Solve_Pseudoconcentration"
  };
  Kind kind = Kind::None;
  /// The momentum holds the convective matrix and the streamline terms formed from it.
  bool convection = false;
  /// The pressure is stabilised by the flow's own viscous parameter, not the convective one.
  bool viscousTau = false;
  /// Every iteration ends with the velocity's projection (the fractional step's three stages);
  /// otherwise the step's end projects it once its iterations have converged.
  bool projectsEachIteration = false;
  /// The pressure is found whole in every iteration ("SplitPressure"): its change answers no
  /// residual, and takes no viscous share.
  bool splitPressure = false;
  /// Each node's own density weighs the pressure and its projection, and the momentum's weight is
  /// lumped as the pressure carries it (flow/twofluid.h).
  bool densityWeighted = false;
  /// The pressure change takes its viscous share (flow/viscousshare.cpp).
  bool viscousShare = false;
  /// A step whose plain iteration cannot reach its solution may iterate in pseudo-steps
  /// (flow/stepiteration.h); two fluids follow their interface in time and never do.
  bool pseudoSteps = false;

  /// The form of a domain that solves `velocity` and `pressure` by the keywords given.
  static FlowForm Of(bool velocity, bool pressure, bool stokes, bool fractional, bool split, bool twoFluids) {
    FlowForm f;
    f.convection = !stokes;
    f.viscousTau = stokes;
    if (!velocity || !pressure) return f;
    f.kind = twoFluids ? Kind::TwoFluids : stokes ? Kind::Stokes : fractional ? Kind::Fractional : Kind::NavierStokes;
    f.projectsEachIteration = fractional;
    f.splitPressure = fractional && split;
    f.densityWeighted = twoFluids;
    f.viscousShare = !twoFluids && !f.splitPressure;
    f.pseudoSteps = !twoFluids;
    return f;
  }
};
