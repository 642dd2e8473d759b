// A lone temperature far from both points beside it: a sensor's glitch rather than the sample's
// temperature, which cannot leave its neighbours and come back within one point.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "base/statistics.h"
#include "instrument/instrument.h"

namespace zk::instrument {

bool IsTemperatureSpike(std::span<const double> T, std::span<const double> t, std::size_t at) {
  const std::size_t n = T.size();
  if (at == 0 || at + 1 >= n) return false;
  const bool timed = t.size() == n;
  const double a = T[at] - T[at - 1], b = T[at] - T[at + 1];
  if (!((a > 0 && b > 0) || (a < 0 && b < 0))) return false;
  const double jump = std::min(std::fabs(a), std::fabs(b));
  if (jump <= kSpikeFloor) return false;
  // The neighbours' own trend: the steps between the other points (per point, and per second
  // where there is time), and the step the two neighbours make between them.
  std::vector<double> steps, rates, second;
  for (std::size_t j = 0; j + 1 < n; ++j) {
    if (j + 1 == at || j == at) continue;
    const double d = std::fabs(T[j + 1] - T[j]);
    steps.push_back(d);
    if (timed && t[j + 1] > t[j]) rates.push_back(d / (t[j + 1] - t[j]));
  }
  if (steps.size() < 2) return false;
  // Their noise, from second differences that do not hold the point.
  for (std::size_t j = 1; j + 1 < n; ++j) {
    if (j + 1 >= at && j <= at + 1) continue;
    second.push_back(std::fabs(T[j + 1] - 2 * T[j] + T[j - 1]));
  }
  double step = std::max(Median(std::move(steps)), std::fabs(T[at + 1] - T[at - 1]) / 2);
  if (timed && !rates.empty()) {
    step =
        std::max(step, Median(std::move(rates)) * std::max(t[at] - t[at - 1], t[at + 1] - t[at]));
  }
  const double noise = second.empty() ? 0 : 1.4826 * Median(std::move(second)) / std::sqrt(6.0);
  const double allowed = std::max({kSpikeFloor, kSpikeNoise * noise, kSpikeStep * step});
  return jump > allowed;
}

}  // namespace zk::instrument
