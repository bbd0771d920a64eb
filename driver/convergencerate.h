// The rate at which a step's iterations close in on its solution, and whether they will reach it
// within their limit.
#pragma once

/// The velocity change ratios of a step's latest iterations.
class ConvergenceRate {
 public:
  /// The rate is taken over this many iterations, from the second such span of a step on.
  static constexpr int kWindow = 10;
  /// A rate above which the iterations are slow: a tenth less change an iteration, or less.
  static constexpr double kSlow = 0.9;

  /// Forgets the ratios (at a step's first iteration).
  void Restart() { count_ = 0; }
  /// The ratio of the latest iteration.
  void Record(double ratio);
  /// True when the ratio does not fall over the last kWindow iterations, or falls slowly (kSlow)
  /// at a rate at which it would not reach `tolerance` by iteration `limit`; false before
  /// 2 kWindow ratios.
  bool Misses(double tolerance, int limit) const;

 private:
  double ring_[kWindow + 1] = {};  ///< the latest kWindow + 1 ratios, the oldest at count_ % size
  int count_ = 0;                  ///< ratios recorded since the restart
};
