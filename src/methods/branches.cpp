// The branches of a sample, values read off a branch, least-squares fits over a window and the
// mean and technical expansion coefficients.
#include <algorithm>
#include <cmath>

#include "methods/methods.h"

namespace zk::methods {

const char* StatusName(Status status) {
  switch (status) {
    case Status::kOk:
      return "ok";
    case Status::kNone:
      return "none";
    case Status::kIncomplete:
      return "incomplete";
    case Status::kUnclear:
      return "unclear";
  }
  return "none";
}

SampleBranches SplitBranches(std::span<const float> T, std::span<const float> Y, int IMax) {
  SampleBranches split;
  split.heating.heating = true;
  split.cooling.heating = false;
  const std::size_t n = std::min(T.size(), Y.size());
  if (n == 0) return split;
  split.IMax = std::clamp(IMax, 1, static_cast<int>(n));
  const std::size_t top = static_cast<std::size_t>(split.IMax) - 1;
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

namespace {

bool Inside(double t, Range range) {
  return t >= range.low && t <= range.high;
}

// The parabola through the window's points, in temperatures taken relative to their mean and
// scaled to their spread so that the normal equations stay well conditioned at 1000 °C.
std::optional<FitWindow> FitParabola(const Branch& branch, Range range, int count, double meanT,
                                     double spread) {
  double s[5] = {0, 0, 0, 0, 0};
  double r[3] = {0, 0, 0};
  for (std::size_t j = 0; j < branch.size(); ++j) {
    if (!Inside(branch.T[j], range)) continue;
    const double u = (branch.T[j] - meanT) / spread;
    const double u2 = u * u;
    s[0] += 1;
    s[1] += u;
    s[2] += u2;
    s[3] += u2 * u;
    s[4] += u2 * u2;
    r[0] += branch.Y[j];
    r[1] += u * branch.Y[j];
    r[2] += u2 * branch.Y[j];
  }
  const double a = s[0], b = s[1], c = s[2], d = s[3], e = s[4];
  const double det = a * (c * e - d * d) - b * (b * e - c * d) + c * (b * d - c * c);
  // Temperatures on two values only leave the curvature undetermined.
  if (!(std::fabs(det) > 1e-9 * a * a * a)) return std::nullopt;
  const double det0 =
      r[0] * (c * e - d * d) - b * (r[1] * e - d * r[2]) + c * (r[1] * d - c * r[2]);
  const double det1 =
      a * (r[1] * e - d * r[2]) - r[0] * (b * e - c * d) + c * (b * r[2] - c * r[1]);
  const double det2 =
      a * (c * r[2] - d * r[1]) - b * (b * r[2] - c * r[1]) + r[0] * (b * d - c * c);
  FitWindow fit;
  fit.range = range;
  fit.points = count;
  fit.line.center = meanT;
  fit.line.quadratic = det2 / det / (spread * spread);
  fit.line.slope = det1 / det / spread;
  fit.line.intercept = det0 / det - fit.line.slope * meanT;
  return fit;
}

}  // namespace

std::optional<FitWindow> FitLine(const Branch& branch, Range range, Baseline baseline) {
  // Centred on the window's mean temperature, so that the sums do not lose the slope to
  // cancellation at high temperatures.
  int count = 0;
  double meanT = 0;
  double meanY = 0;
  for (std::size_t j = 0; j < branch.size(); ++j) {
    if (!Inside(branch.T[j], range)) continue;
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
    if (!Inside(branch.T[j], range)) continue;
    const double dt = branch.T[j] - meanT;
    stt += dt * dt;
    sty += dt * (branch.Y[j] - meanY);
  }
  if (!(stt > 0)) return std::nullopt;
  std::optional<FitWindow> fit;
  if (baseline == Baseline::kQuadratic) {
    fit = FitParabola(branch, range, count, meanT, std::sqrt(stt / count));
    if (!fit) return std::nullopt;
  } else {
    fit.emplace();
    fit->range = range;
    fit->points = count;
    fit->line.slope = sty / stt;
    fit->line.intercept = meanY - fit->line.slope * meanT;
  }
  double squares = 0;
  for (std::size_t j = 0; j < branch.size(); ++j) {
    if (!Inside(branch.T[j], range)) continue;
    const double r = branch.Y[j] - fit->line.At(branch.T[j]);
    squares += r * r;
  }
  fit->rms = std::sqrt(squares / count);
  return fit;
}

std::optional<double> YAt(const Branch& branch, double t) {
  const std::size_t n = branch.size();
  if (n == 1 && branch.T[0] == t) return branch.Y[0];
  for (std::size_t j = 0; j + 1 < n; ++j) {
    const double ta = branch.T[j];
    const double tb = branch.T[j + 1];
    if (t < std::min(ta, tb) || t > std::max(ta, tb)) continue;
    // Two points at one temperature: the first of them, not 0/0.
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
