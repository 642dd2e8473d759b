// Inside the plot room: where the legend and the labels go. What is drawn is marked on a coarse
// grid over the picture; a label or legend takes the nearest place that covers the least of it
// and no other label.
#pragma once

#include <optional>
#include <vector>

#include "plot/canvas.h"

namespace zk::plot {

class Occupancy {
 public:
  Occupancy(double width, double height, double cell);

  // A line from (x0, y0) to (x1, y1), in picture units, and a filled box.
  void MarkSegment(double x0, double y0, double x1, double y1);
  void MarkBox(const Box& box);
  // The marked cells under a box.
  int Count(const Box& box) const;

 private:
  int Column(double x) const;
  int Row(double y) const;

  double cell_;
  int columns_;
  int rows_;
  std::vector<unsigned char> marks_;
};

// Where a box of size w x h goes beside the point (x, y) at a distance of about `gap`: the place
// of least cost inside `frame` that overlaps none of `taken`. Empty when none is free.
struct Placed {
  Box box;
  bool far = false;  // so far from the point that a leader line should show what it belongs to
};
std::optional<Placed> PlaceBeside(double x, double y, double w, double h, double gap,
                                  const Box& frame, const std::vector<Box>& taken,
                                  const Occupancy& drawn);

// The corner or edge of the frame where a box of w x h covers the least; margin inside it.
Box PlaceLegend(double w, double h, double margin, const Box& frame, const Occupancy& drawn);

}  // namespace zk::plot
