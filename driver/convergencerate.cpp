#include "driver/convergencerate.h"

#include <cmath>

void ConvergenceRate::Record(double ratio) {
  ring_[count_ % (kWindow + 1)] = ratio;
  ++count_;
}

bool ConvergenceRate::Misses(double tolerance, int limit) const {
  if (count_ < 2 * kWindow) return false;
  const double now = ring_[(count_ - 1) % (kWindow + 1)], then = ring_[count_ % (kWindow + 1)];
  if (!(now > tolerance)) return false;
  // A ratio that did not fall over the span (or is no number) does not reach the tolerance. One
  // that falls by more than a tenth an iteration is no stall, whatever its extrapolation says:
  // such iterations often end faster than they went.
  const double rate = std::pow(now / then, 1.0 / kWindow);
  if (!(rate < 1)) return true;
  return rate > kSlow && count_ + std::log(tolerance / now) / std::log(rate) > limit;
}
