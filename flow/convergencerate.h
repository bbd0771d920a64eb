// The rate at which a step's iterations close in on its solution: whether they will reach it
// within their limit, and whether they close in at all.
#pragma once

#include <cmath>

/// The change ratios of a step's latest iterations.
class ConvergenceRate {
 public:
  // Each constant was swept, the others at their values, over the cases described at PseudoSteps
  // (200 regime cases, none falling short at these values, and 205 others, 57 falling short).

  /// The rate is taken over this many iterations, from the second such span of a step on.
  // At 3, 5, 7, 10 and 20 the same cases fall short. It tells at steps near the crossing time,
  // where the plain iteration slows: iterations 28,810, 29,334, 29,620, 30,655, 32,424 regime and
  // 66,011, 66,130, 66,381, 66,716, 68,699 other (the regime cavity at nu 0.01, steps of 1 s, in
  // Backward Euler: 316, 374, 464, 644, 1,196). A shorter span turns sooner to pseudo-steps, which
  // costs where the plain iteration would have converged: the graded cavity at Re 10 takes 306,
  // 251, 248, 248, 248 iterations at steps of 0.1 s and 264, 202, 256, 236, 236 at 1 s. 10 is the
  // shortest at which no case takes more than at 20 (one of 1,878 iterations takes 1 more); 5 costs
  // that cavity 3 iterations at 0.1 s and saves 4% of the regime iterations, under 1% of the
  // others.
  static constexpr int kWindow = 10;
  /// A rate above which the iterations are slow: a tenth less change an iteration, or less.
  // At 0.5, 0.8 and 0.9 every case takes the same iterations: no step of theirs falls at a rate
  // between 0.5 and 0.9 that would miss its limit. At 0.95 the same cases fall short, with 30 more
  // regime and 4 more other iterations, and the 8 x 8 9-node cavity at Re 100, steps of 1 s, ends a
  // step at its limit (637 iterations, 634). 0.9 is the largest that costs nothing, and leaves to
  // the plain iteration every fall of more than a tenth an iteration, which often ends faster than
  // it went.
  static constexpr double kSlow = 0.9;
  /// How many times the largest speed its data can drive (StepIteration::DrivenSpeed) a velocity
  /// that still grows may reach before its iterations are taken to have run away.
  // The bound's terms are each an upper bound of what their drive gives (Bernoulli's for a
  // pressure, the impulse f t for a force, a wall's own speed for a held velocity), and a held
  // inflow squeezed through a narrower passage speeds up by their ratio. Swept over the 200
  // regime cases, the 936 cases of ../shared/regimes/meshes.py, the examples and every run of
  // the model tests, a run that converges reaches at most 7.5 times its bound (a wall falling
  // freely into a channel squeezes its fluid out, BodyRuns.FreeBodyFallsAsTheSchemesOwnDiscreteFall), the others 3
  // (the lid-driven cavities 1.0 to 2.4, examples/cylinder 2.2). The runs that diverge pass it by
  // orders of magnitude within a few iterations of passing 10 (the cubic cavity on 6^3 hexahedra
  // at steps of 1e6 s: 10, 30, 100, 1000 times at its iterations 62, 76, 86, 105; the k-epsilon
  // channel driven by 2.5 times its own speed: 30 and 150 at its third and fourth), but two that
  // stand still after two steps: the cavity's two-set data with y scaled by 1e-3 at 82 times its
  // bound (108 m/s), and unscaled with a symmetry plane at 69. 30 is four times the most a
  // converging run reaches and below where those stand; at 100 both went on with exit 0.
  static constexpr double kRunaway = 30;
  /// How far above the least ratio since the restart a ratio may rise before the iterations are
  /// taken to have turned away from the solution.
  // At 30 and 100 every case takes the same iterations as at 10. At 3 pseudo-steps turn back from
  // steps they would have converged: the 8 x 8 8-node cavity at Re 100, steps of 1 s, takes 2,030
  // iterations (1,740), 3 more steps at their limit; the regime cavity at nu 0.001, steps of 1 s in
  // Crank-Nicolson, 1,021 (922); the 8 x 8 6-node cavity at Re 100 turns back in 17 of 30 steps (1)
  // and ends at 1.388 lid speeds (1.249). 10 turns the viscous channel's runaway back at its first
  // rise (15.5 times its least; 30 and 100 an iteration later).
  static constexpr double kLost = 10;

  /// Forgets the ratios (at a step's first iteration, or when the iteration changes its kind).
  void Restart() { count_ = 0, least_ = HUGE_VAL; }
  /// The ratio of the latest iteration.
  void Record(double ratio);
  /// True when the ratio does not fall over the last kWindow iterations, or falls slowly (kSlow)
  /// at a rate at which it would not reach `tolerance` by iteration `limit`; false before
  /// 2 kWindow ratios.
  bool Misses(double tolerance, int limit) const;
  /// True when the iterations turned away from the solution: the latest ratio is kLost times the
  /// least since the restart or more (or no number).
  bool TurnsAway() const;
  /// True when an iteration that raised the largest speed from `before` to `speed` ran away: past
  /// kRunaway times `driven`, the largest speed the data can drive (or to no number). A flow
  /// the data drive stays within a few times that speed, and one that stands still beyond it, as
  /// a narrow passage may hold it, is not growing; an iteration that diverges grows past it by
  /// orders of magnitude, where a solver then meets a singular matrix or the fields stand still.
  static bool RunsAway(double speed, double before, double driven) {
    return !(speed <= before) && !(speed <= kRunaway * driven);
  }

 private:
  /// The ratio k iterations before the latest (k <= kWindow).
  double Back(int k) const { return ring_[(count_ - 1 - k) % (kWindow + 1)]; }

  double ring_[kWindow + 1] = {};  ///< the latest kWindow + 1 ratios, the oldest at count_ % size
  int count_ = 0;                  ///< ratios recorded since the restart
  double least_ = HUGE_VAL;        ///< the least of them
};
