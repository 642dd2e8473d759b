// What the views share: pixel coordinates through the plot scale, and command letters.
#pragma once

#include <string>

#include "base/arith.h"
#include "display/screen.h"
#include "views/views.h"

namespace zk {

// The pixel column of a temperature and the pixel row of a value: product first, then the sum,
// stored as a single.
inline Single Column(Single t) {
  return Store(X(t) * X(PlotScale.XScale) + X(PlotScale.XOffset));
}
inline Single Row(Single v) {
  return Store(X(v) * X(PlotScale.YScale) + X(PlotScale.YOffset));
}
// A coordinate moved by whole pixels, for marks and squares around a point.
inline Single Shift(Single p, int by) {
  return Store(X(p) + X(by));
}

// While it lives, the curves of a zoomed plot are cut at the frame's columns; on the run's span
// they are drawn where they fall, as they always were.
class ZoomClip {
 public:
  ZoomClip() {
    if (PlotView.Zoomed) SetColumnClip(static_cast<int>(FrameLeft), static_cast<int>(FrameRight));
  }
  ~ZoomClip() { ClearColumnClip(); }
  ZoomClip(const ZoomClip&) = delete;
  ZoomClip& operator=(const ZoomClip&) = delete;
};

// A command letter, in either case, as the whole key text.
inline bool IsLetter(const std::string& key, char upper) {
  return key.size() == 1 && (key[0] == upper || key[0] == upper - 'A' + 'a');
}

}  // namespace zk
