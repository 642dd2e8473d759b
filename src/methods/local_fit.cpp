// Derivatives in temperature from least-squares parabolas over windows in °C: the second
// derivative that finds a transformation and the instantaneous expansion coefficient.
//
// A window holds the points around a point, in point order, whose temperature lies within half
// the width of its own. A window in degrees holds more points where the run is sampled densely and
// fewer where it is not, so the derivative describes the same stretch of curve at any spacing; a
// parabola rather than a line keeps the slope of a curved stretch unbiased at its centre.
#include <algorithm>
#include <cmath>
#include <limits>

#include "methods/methods.h"
#include "methods/region.h"

namespace zk::methods {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Parabola {
  double slope = kNaN;      // dY/dT at the centre
  double curvature = kNaN;  // d2Y/dT2
  int points = 0;
  double reachBelow = 0;  // the farthest temperature distance among the points before the centre
  double reachAbove = 0;  // and after it
  double span = 0;        // highest minus lowest temperature of the window
};

// The parabola through the window around point i (half width h). Temperatures are scaled to h
// and values taken relative to the centre, so the normal equations stay well conditioned.
Parabola FitParabola(const Branch& branch, std::size_t i, double h) {
  const double ti = branch.T[i];
  const double yi = branch.Y[i];
  const double scale = 1 / h;
  double s[5] = {0, 0, 0, 0, 0};
  double r[3] = {0, 0, 0};
  Parabola fit;
  double lowest = ti;
  double highest = ti;
  auto add = [&](std::size_t j) {
    const double u = (branch.T[j] - ti) * scale;
    const double v = branch.Y[j] - yi;
    const double u2 = u * u;
    s[0] += 1;
    s[1] += u;
    s[2] += u2;
    s[3] += u2 * u;
    s[4] += u2 * u2;
    r[0] += v;
    r[1] += u * v;
    r[2] += u2 * v;
    ++fit.points;
    lowest = std::min(lowest, branch.T[j]);
    highest = std::max(highest, branch.T[j]);
  };
  add(i);
  for (std::size_t j = i; j-- > 0;) {
    const double d = std::fabs(branch.T[j] - ti);
    if (d > h) break;
    fit.reachBelow = std::max(fit.reachBelow, d);
    add(j);
  }
  for (std::size_t j = i + 1; j < branch.size(); ++j) {
    const double d = std::fabs(branch.T[j] - ti);
    if (d > h) break;
    fit.reachAbove = std::max(fit.reachAbove, d);
    add(j);
  }
  fit.span = highest - lowest;
  // Cramer's rule on the symmetric 3x3 system.
  const double a = s[0], b = s[1], c = s[2], d = s[3], e = s[4];
  const double det = a * (c * e - d * d) - b * (b * e - c * d) + c * (b * d - c * c);
  if (!(std::fabs(det) > 1e-12 * a * a * a) || fit.points < 4) return fit;
  const double det1 =
      a * (r[1] * e - d * r[2]) - r[0] * (b * e - c * d) + c * (b * r[2] - c * r[1]);
  const double det2 =
      a * (c * r[2] - d * r[1]) - b * (b * r[2] - c * r[1]) + r[0] * (b * d - c * c);
  fit.slope = det1 / det / h;
  fit.curvature = 2 * det2 / det / (h * h);
  return fit;
}

}  // namespace

void detail::LocalDerivatives(const Branch& branch, double width, std::vector<double>& slope,
                              std::vector<double>& curvature, std::vector<int>* points) {
  const double h = width / 2;
  slope.assign(branch.size(), kNaN);
  curvature.assign(branch.size(), kNaN);
  if (points) points->assign(branch.size(), 0);
  for (std::size_t i = 0; i < branch.size(); ++i) {
    const Parabola fit = FitParabola(branch, i, h);
    if (points) (*points)[i] = fit.points;
    if (fit.points >= 4 && fit.span >= h / 2) slope[i] = fit.slope;
    if (fit.points >= 5 && fit.reachBelow >= h / 2 && fit.reachAbove >= h / 2) {
      curvature[i] = fit.curvature;
    }
  }
}

void detail::BroadDerivatives(const Branch& branch, double width, std::vector<double>& slope,
                              std::vector<double>& curvature, std::vector<int>& points) {
  const std::size_t n = branch.size();
  const double direction = n > 1 && branch.T.back() < branch.T.front() ? -1 : 1;
  for (std::size_t j = 1; j < n; ++j) {
    if (direction * (branch.T[j] - branch.T[j - 1]) < 0) {
      LocalDerivatives(branch, width, slope, curvature, &points);
      return;
    }
  }
  // Where the temperature runs one way, the points within h of each form one run that moves on
  // with it, and the sums over it come from running sums: in temperatures taken relative to the
  // branch's middle and scaled to its range, then moved to each point (the binomial expansion of
  // (u - ui)^k), so that the differences keep their digits.
  const double h = width / 2;
  slope.assign(n, kNaN);
  curvature.assign(n, kNaN);
  points.assign(n, 0);
  if (n == 0) return;
  const double tc = (branch.T.front() + branch.T.back()) / 2;
  const double range = std::max(std::fabs(branch.T.back() - branch.T.front()) / 2, h);
  std::vector<double> su[5], sy[3];
  for (auto& v : su) v.assign(n + 1, 0);
  for (auto& v : sy) v.assign(n + 1, 0);
  const double yc = branch.Y[n / 2];
  for (std::size_t j = 0; j < n; ++j) {
    const double u = (branch.T[j] - tc) / range;
    const double y = branch.Y[j] - yc;
    double p = 1;
    for (int k = 0; k < 5; ++k) {
      su[k][j + 1] = su[k][j] + p;
      if (k < 3) sy[k][j + 1] = sy[k][j] + y * p;
      p *= u;
    }
  }
  const double binomial[5][5] = {
      {1, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 2, 1, 0, 0}, {1, 3, 3, 1, 0}, {1, 4, 6, 4, 1}};
  std::size_t lo = 0, hi = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double ti = branch.T[i];
    while (std::fabs(branch.T[lo] - ti) > h) ++lo;
    if (hi < i) hi = i;
    while (hi + 1 < n && std::fabs(branch.T[hi + 1] - ti) <= h) ++hi;
    const double ui = (ti - tc) / range;
    double S[5], R[3];
    for (int k = 0; k < 5; ++k) {
      S[k] = 0;
      double power = 1;  // (-ui)^(k - m), m from k down to 0
      for (int m = k; m >= 0; --m) {
        S[k] += binomial[k][m] * power * (su[m][hi + 1] - su[m][lo]);
        power *= -ui;
      }
    }
    const double yi = branch.Y[i] - yc;
    for (int k = 0; k < 3; ++k) {
      R[k] = 0;
      double power = 1;
      for (int m = k; m >= 0; --m) {
        R[k] += binomial[k][m] * power * (sy[m][hi + 1] - sy[m][lo]);
        power *= -ui;
      }
      R[k] -= yi * S[k];
    }
    // To temperatures relative to the point in units of h, as FitParabola takes them.
    const double f = range / h;
    double fk = 1;
    for (int k = 0; k < 5; ++k) {
      S[k] *= fk;
      if (k < 3) R[k] *= fk;
      fk *= f;
    }
    const int count = static_cast<int>(hi - lo + 1);
    points[i] = count;
    const double reachBelow = std::fabs(branch.T[lo] - ti);
    const double reachAbove = std::fabs(branch.T[hi] - ti);
    const double span = std::fabs(branch.T[hi] - branch.T[lo]);
    const double a = S[0], b = S[1], c = S[2], d = S[3], e = S[4];
    const double det = a * (c * e - d * d) - b * (b * e - c * d) + c * (b * d - c * c);
    if (!(std::fabs(det) > 1e-12 * a * a * a) || count < 4) continue;
    const double det1 =
        a * (R[1] * e - d * R[2]) - R[0] * (b * e - c * d) + c * (b * R[2] - c * R[1]);
    const double det2 =
        a * (c * R[2] - d * R[1]) - b * (b * R[2] - c * R[1]) + R[0] * (b * d - c * c);
    if (span >= h / 2) slope[i] = det1 / det / h;
    if (count >= 5 && reachBelow >= h / 2 && reachAbove >= h / 2) {
      curvature[i] = 2 * det2 / det / (h * h);
    }
  }
}

std::vector<double> SmoothedSecondDerivative(const Branch& branch, double width) {
  const double h = width / 2;
  std::vector<double> d2(branch.size(), kNaN);
  for (std::size_t i = 0; i < branch.size(); ++i) {
    const Parabola fit = FitParabola(branch, i, h);
    // One-sided windows near the ends of a branch are left out: the curve turns there, and a
    // parabola fitted to one side is many times noisier than one centred on its point.
    if (fit.points >= 5 && fit.reachBelow >= h / 2 && fit.reachAbove >= h / 2) {
      d2[i] = fit.curvature;
    }
  }
  return d2;
}

std::vector<double> InstantaneousCte(const Branch& branch, double width) {
  const double h = width / 2;
  std::vector<double> alpha(branch.size(), kNaN);
  for (std::size_t i = 0; i < branch.size(); ++i) {
    const Parabola fit = FitParabola(branch, i, h);
    if (fit.points >= 4 && fit.span >= h / 2) alpha[i] = fit.slope;
  }
  return alpha;
}

}  // namespace zk::methods
