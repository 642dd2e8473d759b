// The grid of what is drawn, and the search for a free place beside a point or in a corner.
#include "plot/placement.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zk::plot {

Occupancy::Occupancy(double width, double height, double cell)
    : cell_(cell),
      columns_(static_cast<int>(std::ceil(width / cell)) + 1),
      rows_(static_cast<int>(std::ceil(height / cell)) + 1),
      marks_(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 0) {}

int Occupancy::Column(double x) const {
  // Clamped before the conversion: a point far outside the picture must not overflow an int.
  return static_cast<int>(std::clamp(std::floor(x / cell_), 0.0, columns_ - 1.0));
}

int Occupancy::Row(double y) const {
  return static_cast<int>(std::clamp(std::floor(y / cell_), 0.0, rows_ - 1.0));
}

void Occupancy::MarkSegment(double x0, double y0, double x1, double y1) {
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  const double length = std::hypot(x1 - x0, y1 - y0);
  // A segment that runs far outside the picture is marked only where it can be seen.
  const double limit = (columns_ + rows_) * cell_ * 4;
  const int steps = static_cast<int>(std::min(length, limit) / (cell_ / 2)) + 1;
  for (int k = 0; k <= steps; ++k) {
    const double f = static_cast<double>(k) / steps;
    const double x = x0 + (x1 - x0) * f;
    const double y = y0 + (y1 - y0) * f;
    if (x < 0 || y < 0 || x > columns_ * cell_ || y > rows_ * cell_) continue;
    marks_[static_cast<std::size_t>(Row(y)) * columns_ + Column(x)] = 1;
  }
}

void Occupancy::MarkBox(const Box& box) {
  for (int r = Row(box.y0); r <= Row(box.y1); ++r) {
    for (int c = Column(box.x0); c <= Column(box.x1); ++c) {
      marks_[static_cast<std::size_t>(r) * columns_ + c] = 1;
    }
  }
}

int Occupancy::Count(const Box& box) const {
  int count = 0;
  for (int r = Row(box.y0); r <= Row(box.y1); ++r) {
    for (int c = Column(box.x0); c <= Column(box.x1); ++c) {
      count += marks_[static_cast<std::size_t>(r) * columns_ + c];
    }
  }
  return count;
}

std::optional<Placed> PlaceBeside(double x, double y, double w, double h, double gap,
                                  const Box& frame, const std::vector<Box>& taken,
                                  const Occupancy& drawn) {
  // Upper right first, as a reader looks for a label; then the other sides.
  constexpr double kDegrees[] = {45,   0,     315,   135,   180,  225,   90,    270,
                                 22.5, 337.5, 157.5, 202.5, 67.5, 112.5, 247.5, 292.5};
  std::optional<Placed> best;
  double bestCost = 0;
  for (int ring = 0; ring < 7; ++ring) {
    const double r = gap * (1 + 1.4 * ring);
    const int directions = ring < 2 ? 8 : 16;
    for (int d = 0; d < directions; ++d) {
      const double a = kDegrees[d] * std::numbers::pi / 180;
      const double px = x + r * std::cos(a);
      const double py = y - r * std::sin(a);
      // The side of the box that faces the point touches the ring.
      const double ah = 0.5 - 0.5 * std::cos(a);
      const double av = 0.5 + 0.5 * std::sin(a);
      const Box box{px - ah * w, py - av * h, px - ah * w + w, py - av * h + h};
      if (!box.Inside(frame)) continue;
      if (std::any_of(taken.begin(), taken.end(), [&](const Box& t) { return t.Overlaps(box); })) {
        continue;
      }
      const double cost = 8.0 * drawn.Count(box) + 3.0 * ring + 0.05 * d;
      if (!best || cost < bestCost) {
        best = Placed{box, ring >= 2};
        bestCost = cost;
      }
    }
    // A free place close by beats a slightly freer one further off.
    if (best && bestCost < 3.0 * (ring + 1)) break;
  }
  return best;
}

Box PlaceLegend(double w, double h, double margin, const Box& frame, const Occupancy& drawn) {
  const double left = frame.x0 + margin;
  const double right = frame.x1 - margin - w;
  const double top = frame.y0 + margin;
  const double bottom = frame.y1 - margin - h;
  const double centreX = (frame.x0 + frame.x1 - w) / 2;
  const double centreY = (frame.y0 + frame.y1 - h) / 2;
  const double places[][2] = {{right, top},   {left, top},       {right, bottom},  {left, bottom},
                              {centreX, top}, {centreX, bottom}, {right, centreY}, {left, centreY}};
  Box best{};
  double bestCost = 0;
  bool have = false;
  for (std::size_t k = 0; k < std::size(places); ++k) {
    const Box box{places[k][0], places[k][1], places[k][0] + w, places[k][1] + h};
    const double cost = drawn.Count(box) + 0.5 * static_cast<double>(k);
    if (!have || cost < bestCost) {
      best = box;
      bestCost = cost;
      have = true;
    }
  }
  return best;
}

}  // namespace zk::plot
