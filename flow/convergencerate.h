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
  /// Iterations in a row whose ratio rose above 1 that show an iteration running away.
  // At 2, 3 and 5 every case takes the same iterations: kLost turns back the runaways they meet
  // first, which fell before they rose (the viscous channel's 0.038, 0.019, 0.295, 2.2, 4.5, 9.8 at
  // its third). This catches a change that grows from above 1 without falling first (2, 2, 2, 6, 7,
  // 8, ... at the sixth, by kLost alone at the 18th), while a step from rest starts above 1 and
  // falls; three rises in a row are a trend where one or two may be a bump.
  static constexpr int kRising = 3;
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
  /// least since the restart or more (or no number), or each of the last kRising ratios rose,
  /// above 1.
  bool TurnsAway() const;

 private:
  /// The ratio k iterations before the latest (k <= kWindow).
  double Back(int k) const { return ring_[(count_ - 1 - k) % (kWindow + 1)]; }

  double ring_[kWindow + 1] = {};  ///< the latest kWindow + 1 ratios, the oldest at count_ % size
  int count_ = 0;                  ///< ratios recorded since the restart
  double least_ = HUGE_VAL;        ///< the least of them
};
