// When a step's iteration turns to pseudo-steps and back: the rate test on the ratios of its
// iterations.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "flow/convergencerate.h"

namespace olvu_test {
namespace {

// A step's ratios, iteration k from 1, over at most `iterations` iterations, and the first
// iteration at which the test asked of the rate holds (0: none).
struct Ratios {
  const char* what;
  std::function<double(int)> ratio;
  int iterations;
  int first;
};

void ExpectFirstAt(const Ratios& c, const std::function<bool(const ConvergenceRate&)>& test) {
  SCOPED_TRACE(c.what);
  ConvergenceRate rate;
  rate.Restart();
  int first = 0;
  for (int k = 1; k <= c.iterations && !first; ++k) {
    rate.Record(c.ratio(k));
    if (test(rate)) first = k;
  }
  EXPECT_EQ(first, c.first);
}

TEST(ConvergenceRate, APlainIterationTurnsToPseudoStepsOnlyWhereItStalls) {
  // The velocity ratios of a step's iterations, against a tolerance of 1e-4 and Max_Iterations
  // 100: a step that converges as examples/cavity's first (66 iterations, 0.9 an iteration at
  // first), one whose change stalls or grows, one that falls too slowly to meet its tolerance
  // within its limit, one that falls fast but would meet it a little late at that rate (such
  // iterations often end faster than they went), one too short to judge, and one whose change
  // was exactly 0 ten iterations back (a solve that left its field as it was), which has no rate.
  const Ratios cases[] = {
      {"converging", [](int k) { return 0.15 * std::pow(0.88, k); }, 66, 0},
      {"standing", [](int) { return 0.4; }, 40, 20},
      {"growing", [](int k) { return 1e-3 * std::pow(1.01, k); }, 40, 20},
      {"slow", [](int k) { return 0.01 * std::pow(0.97, k); }, 60, 20},
      {"fast, if late", [](int k) { return 100 * std::pow(0.88, k); }, 40, 0},
      {"short", [](int) { return 0.4; }, 19, 0},
      {"from a change of 0", [](int k) { return k == 10 ? 0.0 : 0.01 * std::pow(0.97, k); }, 20, 0},
  };
  for (const Ratios& c : cases) ExpectFirstAt(c, [](const ConvergenceRate& r) { return r.Misses(1e-4, 100); });
}

TEST(ConvergenceRate, PseudoStepsGoBackWhereTheyTurnAway) {
  // The ratios of iterations over pseudo-steps: they go back to the plain iteration when their
  // change rises to ten times the least it reached (a run that diverges: the viscous channel's
  // 0.038, 0.019, 0.295, 2.2, 4.5, 9.8, and one that rises from above 1 without falling first,
  // at its 18th, where its speed's runaway past what its data drive, ConvergenceRate::RunsAway,
  // does not turn it back sooner), or is no number. A slow fall, a start above 1 that falls (a
  // step from rest), a bump of half again inside a fall (the fractional step at steps of 1 s), a
  // level that stands and a change of 0 do not turn them back.
  const Ratios cases[] = {
      {"slow fall", [](int k) { return 0.01 * std::pow(0.99, k); }, 100, 0},
      {"from rest", [](int k) { return 5 * std::pow(0.7, k); }, 60, 0},
      {"a bump", [](int k) { return (k >= 20 && k <= 24 ? 1.5 : 1.0) * 3e-4 * std::pow(0.96, k); }, 60, 0},
      {"standing", [](int) { return 0.2; }, 60, 0},
      {"a change of 0", [](int k) { return k == 5 ? 0.0 : 0.1 * std::pow(0.9, k); }, 40, 0},
      {"the viscous channel", [](int k) { return std::vector<double>{0.038, 0.019, 0.295, 2.2, 4.5, 9.8}[k - 1]; }, 6, 3},
      {"running away above 1", [](int k) { return k < 4 ? 2.0 : 2.0 + k; }, 30, 18},
      {"no number", [](int k) { return k < 12 ? 0.1 * std::pow(0.9, k) : std::nan(""); }, 30, 12},
  };
  for (const Ratios& c : cases) ExpectFirstAt(c, [](const ConvergenceRate& r) { return r.TurnsAway(); });
}

}  // namespace
}  // namespace olvu_test
