#include "flow/convergencerate.h"

#include <cmath>

void ConvergenceRate::Record(double ratio) {
  ring_[count_ % (kWindow + 1)] = ratio;
  ++count_;
  // A change of 0 (a solve that left its field as it was) sets no level to rise from.
  if (ratio > 0) least_ = std::fmin(least_, ratio);
}

bool ConvergenceRate::Misses(double tolerance, int limit) const {
  if (count_ < 2 * kWindow) return false;
  const double now = Back(0), then = Back(kWindow);
  if (!(now > tolerance)) return false;
  // A span that starts at a change of 0 (an iteration a solve left as it was) has no rate.
  if (!(then > 0)) return false;
  // A ratio that did not fall over the span (or is no number) does not reach the tolerance. One
  // that falls by more than a tenth an iteration is no stall, whatever its extrapolation says:
  // such iterations often end faster than they went.
  const double rate = std::pow(now / then, 1.0 / kWindow);
  if (!(rate < 1)) return true;
  return rate > kSlow && count_ + std::log(tolerance / now) / std::log(rate) > limit;
}

bool ConvergenceRate::TurnsAway() const { return count_ > 0 && !(Back(0) < kLost * least_); }
