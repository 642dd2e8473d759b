// The plain-line shortcut of the load: data lines that need none of the field readers' care,
// read in one go. For the room's own files only.
#pragma once

#include "base/arith.h"

namespace zk::datafile_detail {

// Data lines as the load's field readers would read them, in one go, one after the other from a
// line start: each a TXS tag and two plain numbers, the whole line in the buffer. Stores their
// points in t[0], y[0], t[1]... up to `room` of them and returns how many; stops, with nothing
// of it consumed, at the first line that is not such a line.
int ReadPlainDataLines(Single* t, Single* y, int room);

}  // namespace zk::datafile_detail
