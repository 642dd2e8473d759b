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

namespace {

// The fall from the top at `first` °C: the last crossing of kTopBand below it from point `top`
// on, before the first crossing of 3 kTopBand (a thermocouple wandering across the band's edge
// during a hold would otherwise put the start inside the hold), drawn back to `first`.
std::optional<double> FallStart(const CoolingCurve& curve, double first, std::size_t top,
                                std::size_t begin) {
  const std::optional<double> b = TimeAtTemperature(curve, first - 3 * kTopBand, top);
  if (!b) return std::nullopt;
  std::optional<double> a;
  const std::size_t n = std::min(curve.T.size(), curve.t.size());
  const double edge = first - kTopBand;
  for (std::size_t j = top; j + 1 < n && curve.t[j] < *b; ++j) {
    const double lo = std::min(curve.T[j], curve.T[j + 1]);
    const double hi = std::max(curve.T[j], curve.T[j + 1]);
    if (edge < lo || edge > hi) continue;
    const double at = lo == hi ? curve.t[j]
                               : curve.t[j] + (edge - curve.T[j]) / (curve.T[j + 1] - curve.T[j]) *
                                                  (curve.t[j + 1] - curve.t[j]);
    if (at <= *b) a = at;
  }
  if (!a || !(*b > *a)) return std::nullopt;
  // The fall from a to b took 2 kTopBand degrees; the top lies kTopBand before a.
  return std::clamp(*a - (*b - *a) / 2, curve.t[begin], *a);
}

}  // namespace

double CoolingStart(const CoolingCurve& curve, std::size_t top, std::size_t begin) {
  if (const std::optional<double> t = FallStart(curve, curve.T[0], top, begin)) return *t;
  if (begin > 0) {
    // The branch's first point came before a gap and stands above all that follows it (the
    // heating's last point, before the hold): the top is the highest point after the gap.
    double first = curve.T[begin];
    std::size_t j = begin + 1;
    for (; j < curve.T.size() && curve.T[j] >= first - 3 * kTopBand; ++j) {
      first = std::max(first, curve.T[j]);
    }
    std::size_t end = begin;
    while (end + 1 < curve.T.size() && curve.T[end + 1] >= first - kTopBand) ++end;
    if (const std::optional<double> t = FallStart(curve, first, end, begin)) return *t;
  }
  return curve.t[top];
}

double TimeGapLimit(const std::vector<double>& t) {
  std::vector<double> steps;
  for (std::size_t j = 1; j < t.size(); ++j) {
    if (t[j] > t[j - 1]) steps.push_back(t[j] - t[j - 1]);
  }
  if (steps.empty()) return HUGE_VAL;
  std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
  return kTimeGapFactor * steps[steps.size() / 2];
}

std::size_t TimesBegin(const CoolingCurve& curve) {
  const std::size_t n = std::min(curve.T.size(), curve.t.size());
  const double limit = TimeGapLimit(curve.t);
  std::size_t begin = 0;
  for (std::size_t j = 1; j < n && curve.T[j] >= curve.T[0] - 3 * kTopBand; ++j) {
    if (curve.t[j] - curve.t[j - 1] > limit) begin = j;
  }
  return begin;
}

CctTimes ComputeCctTimes(const CoolingCurve& curve, std::optional<double> start,
                         std::optional<double> mid, std::optional<double> finish, T0Choice t0) {
  CctTimes times;
  const std::size_t n = curve.T.size();
  if (n == 0 || curve.t.size() != n) return times;
  // The top is looked for where the times run on: a point before a hold the import left out
  // (or a bin that averaged points from both sides of it) carries no time of the cooling's.
  const std::size_t begin = TimesBegin(curve);
  times.top = begin;
  while (times.top + 1 < n && curve.T[times.top + 1] >= curve.T[0] - kTopBand) ++times.top;
  times.t0 = t0.temperature ? TimeAtTemperature(curve, *t0.temperature, times.top)
                            : std::optional<double>(CoolingStart(curve, times.top, begin));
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
  // As the rates of a CCT series are named: 0.3, 1, 25 °C/s; from 99.5 on two figures would
  // round up into an exponent.
  if (rate >= 99.5) {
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
