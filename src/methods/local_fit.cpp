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
                              std::vector<double>& curvature) {
  const double h = width / 2;
  slope.assign(branch.size(), kNaN);
  curvature.assign(branch.size(), kNaN);
  for (std::size_t i = 0; i < branch.size(); ++i) {
    const Parabola fit = FitParabola(branch, i, h);
    if (fit.points >= 4 && fit.span >= h / 2) slope[i] = fit.slope;
    if (fit.points >= 5 && fit.reachBelow >= h / 2 && fit.reachAbove >= h / 2) {
      curvature[i] = fit.curvature;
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
