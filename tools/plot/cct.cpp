// The times of the CCT diagram: the top, crossings in point order, t8/5 and the rate.
#include "cct.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace plottool {

std::size_t TopEnd(const std::vector<double>& T) {
  if (T.empty()) return 0;
  std::size_t end = 0;
  while (end + 1 < T.size() && T[end + 1] >= T[0] - kTopBand) ++end;
  return end;
}

std::optional<double> TimeAtTemperature(const CoolingCurve& curve, double temperature,
                                        std::size_t from) {
  const std::size_t n = std::min(curve.T.size(), curve.t.size());
  for (std::size_t j = from; j + 1 < n; ++j) {
    const double a = curve.T[j];
    const double b = curve.T[j + 1];
    if (temperature < std::min(a, b) || temperature > std::max(a, b)) continue;
    if (a == b) return curve.t[j];
    const double f = (temperature - a) / (b - a);
    return curve.t[j] + f * (curve.t[j + 1] - curve.t[j]);
  }
  // A branch of one point reaches only its own temperature.
  if (n == 1 && from == 0 && curve.T[0] == temperature) return curve.t[0];
  return std::nullopt;
}

double CoolingStart(const CoolingCurve& curve, std::size_t top) {
  const double first = curve.T[0];
  const std::optional<double> a = TimeAtTemperature(curve, first - kTopBand, top);
  const std::optional<double> b = TimeAtTemperature(curve, first - 3 * kTopBand, top);
  if (!a || !b || !(*b > *a)) return curve.t[top];
  // The fall from a to b took 2 kTopBand degrees; the top lies kTopBand before a.
  return std::clamp(*a - (*b - *a) / 2, curve.t[0], *a);
}

CctTimes ComputeCctTimes(const CoolingCurve& curve, std::optional<double> start,
                         std::optional<double> mid, std::optional<double> finish, T0Choice t0) {
  CctTimes times;
  const std::size_t n = curve.T.size();
  if (n == 0 || curve.t.size() != n) return times;
  times.top = TopEnd(curve.T);
  times.t0 = t0.temperature ? TimeAtTemperature(curve, *t0.temperature, times.top)
                            : std::optional<double>(CoolingStart(curve, times.top));
  const std::optional<double> t800 = TimeAtTemperature(curve, kRateHigh, times.top);
  if (t800) {
    // The first 500 after the 800, so that a branch that wanders back above 800 is not cut
    // short.
    std::size_t after = times.top;
    while (after + 1 < n && curve.t[after + 1] <= *t800) ++after;
    const std::optional<double> t500 = TimeAtTemperature(curve, kRateLow, after);
    if (t500 && *t500 > *t800) {
      times.t8_5 = *t500 - *t800;
      times.rate = (kRateHigh - kRateLow) / *times.t8_5;
    }
  }
  if (!times.t0) return times;
  auto since = [&](std::optional<double> temperature) -> std::optional<double> {
    if (!temperature) return std::nullopt;
    const std::optional<double> at = TimeAtTemperature(curve, *temperature, times.top);
    if (!at) return std::nullopt;
    return *at - *times.t0;
  };
  times.start = since(start);
  times.mid = since(mid);
  times.finish = since(finish);
  return times;
}

std::optional<double> MeanRate(const CoolingCurve& curve, std::size_t top) {
  const std::size_t n = std::min(curve.T.size(), curve.t.size());
  if (top + 1 >= n) return std::nullopt;
  const double dt = curve.t[n - 1] - curve.t[top];
  if (!(dt > 0)) return std::nullopt;
  return (curve.T[top] - curve.T[n - 1]) / dt;
}

std::string RateLabel(double rate) {
  char text[64];
  if (!std::isfinite(rate) || rate <= 0) return "";
  // As the rates of a CCT series are named: 0.3, 1, 25 °C/s.
  if (rate >= 100) {
    std::snprintf(text, sizeof text, "%.0f", rate);
  } else if (rate >= 1e-4) {
    std::snprintf(text, sizeof text, "%.2g", rate);
  } else {
    std::snprintf(text, sizeof text, "%.1e", rate);
  }
  return std::string(text) +
         " \xC2\xB0"
         "C/s";
}

}  // namespace plottool
