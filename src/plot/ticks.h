// The numbers along an axis: round ticks (1, 2 or 5 times a power of ten) on a linear axis, the
// decades of a logarithmic one, and the text of every tick label.
#pragma once

#include <string>
#include <vector>

namespace zk::plot {

struct Ticks {
  double low = 0;  // the axis' ends
  double high = 1;
  std::vector<double> major;        // labelled, within [low, high], ascending
  std::vector<std::string> labels;  // one per major tick
  std::vector<double> minor;        // unlabelled: the 2 to 9 of each decade of a log axis
};

// The smallest of 1, 2 and 5 times a power of ten that cuts span into at most `most` steps.
double RoundStep(double span, int most);

// A linear axis over the data's [low, high] with about `most` steps. With roundOut the ends move
// out to the round numbers just outside the data; otherwise they stay and the ticks are those
// inside. An empty or one-valued span is widened around its value; low and high may come in
// either order.
Ticks LinearTicks(double low, double high, int most, bool roundOut);

// A logarithmic axis over the positive [low, high]: a tick at every decade, labelled, and minor
// ticks between. With roundOut the ends move out to decades. When more than `most` decades would
// be labelled, every second (or third...) is.
Ticks LogTicks(double low, double high, int most, bool roundOut);

// The label of a tick at value on an axis whose ticks are `step` apart: as many decimals as the
// step needs, a true minus sign, never "-0".
std::string TickLabel(double value, double step);

// 10 to the power e as an axis labels it: 0.1, 1, 10, 100 and 1000 in full, 10⁴ and 10⁻² beyond.
std::string DecadeLabel(int e);

}  // namespace zk::plot
