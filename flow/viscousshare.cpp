// The viscous share of a pressure change, which every flow form that corrects its own pressure
// (Navier-Stokes, Stokes, the fractional step) adds to it, at plain steps and over pseudo-steps.
//
// A pressure change phi answers the continuity's residual r as if the velocity followed it over
// the step T (or a node's pseudo-step) alone: (L_T + L_tau) phi = r, L_T the Laplacian weighted by
// T and L_tau the stabilisation's. The momentum's velocity follows a pressure gradient through
// (M / T + nu L)^-1, which is T m^-1 only while nu T / h^2 is small; where viscosity holds the
// flow the velocity moves far less, the divergence the change was meant to remove stays, and the
// pressure builds up over many iterations (or steps, with one iteration a step). The inverse of the whole coupling is (T L)^-1 + nu M^-1 for the generalised Stokes
// operator, so the pressure takes a share of nu m^-1 r beside phi; the velocity's projection takes
// phi alone (p and the pressure the change is measured from both take the share). On a periodic
// mesh one iteration leaves the error of a pressure mode of wave number k times lambda (1 - chi) /
// (1 + lambda), lambda = nu T k^2, for a share chi nu m^-1 r: chi = 1 removes it. r vanishes as the
// iterations converge, and with it the share, so the converged flow is the step's own.
//
// The residual also holds the stabilisation's -tau L p. Taken explicitly, c = chi nu m^-1 r
// diffuses the pressure by chi nu tau m^-1 L, which overshoots on the modes the stabilisation alone
// holds wherever chi nu tau g > 1, g the largest eigenvalue of m^-1 L (8 / h^2 on a square of right
// triangles): the cavity at viscosity 1, steps of 0.088 s and one iteration a step, whose tau its
// floor raises to 0.009 s, kept a pressure checkerboard that swung by 150 Pa from step to step at
// chi = 0.25, and bounding the share there left the channel at viscosity 10 drifting 10% of its
// centre speed off its exact flow. So the share takes its stabilisation part implicitly: c = S (r'
// - tau L c), S = chi nu m^-1, r' = r - L_tau phi the residual phi leaves beside the stabilisation's
// part, that is (M / (chi nu) + L_tau) c = r', L_tau the Laplacian weighted by tau as the viscous
// term weighs nu. On a mode the stabilisation alone holds, phi and c together remove the error
// whatever tau is; on one the velocity follows, c is chi nu m^-1 r T / (T + tau).
//
// A compressibility (1/c^2) holds the pressure change as the stabilisation does, whatever the
// velocity does: its part a M phi of the residual, a = (1/c^2) / (theta^2 dt), is none of the
// velocity's lag, and it holds the share as it holds the change, (M / (chi nu) + a M + L_tau) c =
// T L phi. On a mode of wave number k (lambda = nu T k^2) the whole change then answers r within
// a / (a + T k^2 / (1 + lambda)) of the coupled system's, where a share of that part as well
// overshot it: examples/acoustic_tube at viscosity 1 (a / (T k^2 / nu) = 5 on its cells) grew its
// change fivefold an iteration and diverged at its first step, as at viscosity 0.1.
#include <cmath>

#include "domain/fluiddomain.h"
#include "flow/stepiteration.h"
#include "foundation/bitvec.h"
#include "solvers/solversetting.h"
#include "solvers/sparsematrix.h"

namespace {

// The share chi of nu m^-1 r that the pressure takes (see above). Less leaves viscous modes to
// later iterations: at 0.75 and 0.5 the 200 regime cases take 33,168 and 34,347 iterations
// (32,515 at 1), and at 0.5 plane Poiseuille flow on 4 x 2 cells of tetrahedra at viscosity 100
// no longer converges its steps of 0.2 s and 1e6 s. Where convection also carries the flow the
// whole share can overshoot: examples/cavity at steps of 1 s, near its steady flow, grows its
// change by about a tenth an iteration until its pseudo-steps take over at the 20th (at 0.5 its
// last steps take 1 to 3 iterations, 25 at 1).
constexpr double kChi = 1;

// No weights: the share's solve returns its largest change, which is not used.
const ReaVec kNone;

// The share's system is solved by conjugate gradients with its diagonal, to this share of its
// right-hand side. It is well conditioned: tau is at most h^2 / (4 nu) (Eval_TauP) but where a
// floor raises it, so chi nu tau m^-1 L, against the identity of M / (chi nu), stays of order 1,
// and a few iterations reach a thousandth. The share vanishes with the residual whatever its
// accuracy, so the converged flow is the same; it need only carry the viscous modes, and the
// pressure's own solver, its factor and its Tolerance, spent more on it than it saves: the 65 x 65
// cavity at Re 100 at steps of 1e6 s takes 3.7% fewer instructions at a thousandth (8.29e9 against
// 8.60e9, 102 iterations each; 5% at a hundredth, 2.7% at 1e-4), and the regime and mesh grids'
// cases hold alike. At a hundredth the last iterations of a step close in on its solution too
// slowly for their tolerance to tell: the 27-node hexahedra's Poiseuille flow at steps of 1e6 s
// settled 2e-6 off its exact parabola (1.2e-8 at a thousandth, 9.6e-9 at 1e-4).
constexpr double kShareTolerance = 1e-3;
// Beyond which an unsolved share stops its solve: well conditioned as it is, it never came near.
constexpr int kShareIterations = 200;

// The largest chi nu tau m^-1 L (bounded by 2 chi nu_i tau_i L_ii / m_i, the rows' Gershgorin
// discs) below which the share's system is its diagonal: one division leaves c within that share
// of the solve's, which leaves a tenth of the viscous modes an iteration removes (the share
// vanishes with the residual whatever its accuracy), and spares the weighted Laplacian and its
// factor. Nearly inviscid flows take it (examples/acoustic_tube: 0.0012, 4% of its time); where
// viscosity or the parameter's floor sets tau they solve (spring_body 0.3, the Re 100 cavity 0.6,
// cavity64 8; a viscous tau, about h^2 / (4 nu), gives 2).
constexpr double kDiagonal = 0.1;

}  // namespace

double FluidDomain::AddViscousShare(ReaVec& prev) {
  ReaVec& p = vars_[Pres];
  const ReaVec& tau = vars_[TauEq];
  ReaVec& phi = Nodal(work_.pressureChange);
  phi.minus(p, prev);
  // The residual the change answered beside the stabilisation's part, r' = L_T phi: over the step
  // dt L phi, over pseudo-steps the Laplacian they weigh (the pressure system's, AssemblePressure).
  ReaVec& r = Nodal(work_.pressureResidual);
  if (const ReaVec* steps = iteration_->Steps().Formed()) {
    PseudoStepMatrix(*steps);
    sys_[kSolve]->mult(phi.GivePointer(), r.GivePointer());
  } else {
    lap_->mult(phi.GivePointer(), r.GivePointer());
    r *= dt_;
  }
  ReaVec& c = Nodal(work_.viscousShare);
  // The compressibility holds the share as it holds the change: its term (1/c^2) M / (theta^2 dt)
  // stands beside the share's own, where the residual r' leaves it out.
  const bool compressible = Sized(vars_[Compress]) && dt_ > 0 && theta_ > 0;
  const ReaVec& g = vars_[Compress];
  const double a = compressible ? 1 / (theta_ * theta_ * dt_) : 0.0;
  // (M / (chi nu) + a M + L_tau) c = r', c = 0 where the pressure is held or the flow inviscid.
  ReaVec& nu = Nodal(work_.viscosity);
  EffectiveViscosity(nu);
  const BitVec& held = conds_[FixPres];
  BitVec& fixed = work_.shareFixed;
  fixed.resize(unsigned(numNodes), 0);
  fixed.unmark();
  ReaVec& diagonal = Nodal(work_.shareDiagonal);
  bool any = false;
  for (unsigned i = 1; i <= unsigned(numNodes); ++i) {
    const bool none = In(held, i) || !(nu(i) > 0);
    if (none) fixed.assign(i, 1);
    any = any || !none;
    diagonal(i) = none ? 0.0 : lumped_(i) / (kChi * nu(i)) + (compressible ? a * g(i) * lumped_(i) : 0.0);
  }
  double change = 0;
  c = 0.0;
  ReaVec& l = Nodal(work_.previousLaplacian);  // the Laplacian's diagonal
  lap_->copy_diagonal(l, 0);
  double dominance = 0;
  for (unsigned i = 1; i <= unsigned(numNodes); ++i)
    if (diagonal(i) > 0) dominance = std::fmax(dominance, 2 * tau(i) * l(i) / diagonal(i));
  if (any && dominance < kDiagonal) {
    for (unsigned i = 1; i <= unsigned(numNodes); ++i)
      if (diagonal(i) > 0) c(i) = r(i) / (diagonal(i) + tau(i) * l(i));
  } else if (any) {
    PseudoStepMatrix(tau);
    sys_[kSolve]->diag_vect_add(diagonal);
    sys_[kSolve]->Fix_Eliminate(fixed, c, r);
    std::unique_ptr<Solver>& share = work_.shareSolver;
    if (!share) share = std::make_unique<Solver>(ConjugateGradient, kShareTolerance, kShareIterations, "Viscous share");
    share->solve(r, c, sys_[kSolve], fixed, kNone, 1, "Pressure Viscous Share");
  }
  for (unsigned i = 1; i <= unsigned(numNodes); ++i) {
    p(i) += c(i);
    prev(i) += c(i);
    change += lumped_(i) * std::fabs(phi(i) + c(i));
  }
  return change;
}
