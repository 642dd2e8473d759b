// The branches of a sample, values read off a branch, straight-line fits and the mean and
// technical expansion coefficients.
#include <algorithm>
#include <cmath>

#include "methods/methods.h"

namespace zk::methods {

SampleBranches SplitBranches(std::span<const float> T, std::span<const float> Y) {
  SampleBranches split;
  split.heating.heating = true;
  split.cooling.heating = false;
  const std::size_t n = std::min(T.size(), Y.size());
  if (n == 0) return split;
  // The first point of the highest raw temperature, as a dilatometrist reads the run's top.
  std::size_t top = 0;
  for (std::size_t j = 1; j < n; ++j) {
    if (T[j] > T[top]) top = j;
  }
  split.IMax = static_cast<int>(top) + 1;
  split.heating.first = 1;
  split.cooling.first = split.IMax;
  for (std::size_t j = 0; j < n; ++j) {
    if (j <= top) {
      split.heating.T.push_back(T[j]);
      split.heating.Y.push_back(Y[j]);
    }
    if (j >= top) {
      split.cooling.T.push_back(T[j]);
      split.cooling.Y.push_back(Y[j]);
    }
  }
  return split;
}

std::optional<FitWindow> FitLine(const Branch& branch, Range range) {
  // Centred on the window's mean temperature, so that the sums do not lose the slope to
  // cancellation at high temperatures.
  int count = 0;
  double meanT = 0;
  double meanY = 0;
  for (std::size_t j = 0; j < branch.size(); ++j) {
    if (branch.T[j] < range.low || branch.T[j] > range.high) continue;
    ++count;
    meanT += branch.T[j];
    meanY += branch.Y[j];
  }
  if (count < kMinFitPoints) return std::nullopt;
  meanT /= count;
  meanY /= count;
  double stt = 0;
  double sty = 0;
  for (std::size_t j = 0; j < branch.size(); ++j) {
    if (branch.T[j] < range.low || branch.T[j] > range.high) continue;
    const double dt = branch.T[j] - meanT;
    stt += dt * dt;
    sty += dt * (branch.Y[j] - meanY);
  }
  if (!(stt > 0)) return std::nullopt;
  FitWindow fit;
  fit.range = range;
  fit.points = count;
  fit.line.slope = sty / stt;
  fit.line.intercept = meanY - fit.line.slope * meanT;
  double squares = 0;
  for (std::size_t j = 0; j < branch.size(); ++j) {
    if (branch.T[j] < range.low || branch.T[j] > range.high) continue;
    const double r = branch.Y[j] - fit.line.At(branch.T[j]);
    squares += r * r;
  }
  fit.rms = std::sqrt(squares / count);
  return fit;
}

std::optional<double> YAt(const Branch& branch, double t) {
  const std::size_t n = branch.size();
  if (n == 1 && branch.T[0] == t) return branch.Y[0];
  for (std::size_t j = 0; j + 1 < n; ++j) {
    const double ta = branch.T[j];
    const double tb = branch.T[j + 1];
    if (t < std::min(ta, tb) || t > std::max(ta, tb)) continue;
    if (ta == tb) return branch.Y[j];
    const double u = (t - ta) / (tb - ta);
    return branch.Y[j] + u * (branch.Y[j + 1] - branch.Y[j]);
  }
  return std::nullopt;
}

std::optional<double> MeanCte(const Branch& branch, Range range) {
  if (!(range.low < range.high)) return std::nullopt;
  const std::optional<double> low = YAt(branch, range.low);
  const std::optional<double> high = YAt(branch, range.high);
  if (!low || !high) return std::nullopt;
  return (*high - *low) / (range.high - range.low);
}

std::optional<double> TechnicalCte(const Branch& branch, double t0, double t) {
  if (branch.size() == 0 || t == t0) return std::nullopt;
  const std::optional<double> y = YAt(branch, t);
  if (!y) return std::nullopt;
  std::optional<double> y0 = YAt(branch, t0);
  const double firstT = branch.T[0];
  if (!y0 && t0 < firstT && firstT - t0 <= kMaxExtrapolation) {
    // A run seldom starts exactly at the reference temperature: the branch's first degrees are
    // continued down to it along their own line.
    const double lowest = *std::min_element(branch.T.begin(), branch.T.end());
    if (const std::optional<FitWindow> start = FitLine(branch, {lowest, firstT + kCteWidth})) {
      y0 = start->line.At(t0);
    }
  }
  if (!y0) return std::nullopt;
  return (*y - *y0) / (t - t0);
}

}  // namespace zk::methods
