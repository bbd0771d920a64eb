// The rate at which a step's iterations close in on its solution: whether they will reach it
// within their limit, and whether they close in at all.
#pragma once

#include <cmath>

/// The change ratios of a step's latest iterations.
class ConvergenceRate {
 public:
  /// The rate is taken over this many iterations, from the second such span of a step on.
  static constexpr int kWindow = 10;
  /// A rate above which the iterations are slow: a tenth less change an iteration, or less.
  static constexpr double kSlow = 0.9;
  /// Iterations in a row whose ratio rose above 1 that show an iteration running away.
  static constexpr int kRising = 3;
  /// How far above the least ratio since the restart a ratio may rise before the iterations are
  /// taken to have turned away from the solution.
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
