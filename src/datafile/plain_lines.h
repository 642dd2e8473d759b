// The plain-line shortcut of the load: data lines that need none of the field readers' care,
// read in one go. For the room's own files only.
#pragma once

#include "base/arith.h"

namespace zk::datafile_detail {

// Data lines and time lines as the load's field readers would read them, in one go, one after the
// other from a line start: a data line a TXS tag and two plain numbers, a time line the tag TEM
// and one plain number, each line whole in the buffer. Stores up to `room` points in t[0], y[0],
// t[1]...; a time line's time goes to timeSlot, the place of the point that waits for it (the
// last data line's time[k] from then on; nullptr when none waits, and again once it is given).
// Stops, with nothing of it consumed, at the first line that is not such a line.
struct PlainLines {
  int points = 0;    // data lines read
  int times = 0;     // time lines read
  bool any = false;  // whether any line was
};
PlainLines ReadPlainLines(Single* t, Single* y, double* time, int room, double*& timeSlot);

}  // namespace zk::datafile_detail
