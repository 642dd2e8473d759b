// The plain-line shortcut of the load: data lines, and the time lines after them, that need none
// of the field readers' care, read in one go: the tag, the numbers in the plainest of their
// spellings, the line end. Anything else is left to the field readers, which give the same points.
//
// For sample_load.cpp alone, which includes it: the functions are the load's own, so that the
// compiler sees them whole with it.
#pragma once

#include <fast_float/fast_float.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <type_traits>

#include "base/arith.h"
#include "datafile/byte_reader.h"
#include "datafile/fields.h"

namespace zk::datafile_detail {
namespace {

// The powers of ten that a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline bool IsDigit(unsigned char c) {
  return static_cast<unsigned>(c - '0') < 10;
}

// Past blanks and tabs from p, eight blanks at a time. The data is followed by a NUL (FillBuffer
// puts one there) and by the buffer's spare bytes, so the word read may reach past the data but
// not past the buffer, and it is never taken whole unless it is all blanks.
inline const unsigned char* SkipBlanksAndTabs(const unsigned char* p) {
  if constexpr (std::endian::native == std::endian::little) {
    for (;;) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      const std::uint64_t other = word ^ 0x2020202020202020ULL;
      if (other != 0) {
        p += std::countr_zero(other) / 8;
        break;
      }
      p += sizeof word;
    }
  }
  while (*p == kBlank || *p == kTab) ++p;
  return p;
}

// A plain number at p: an optional sign, digits with at most one point, an optional exponent of
// E and digits, followed by a comma, a blank or the line end. Sets the value the number reader
// would give, a point's single or a time's double, and returns the byte after the number; nullptr
// for anything else, which the field readers then read. The NUL after the data stops every loop
// here.
template <typename Value>
[[gnu::always_inline]] inline const unsigned char* ReadPlainNumber(const unsigned char* q,
                                                                   int lineEnd, Value& value) {
  const bool negative = *q == '-';
  q += *q == '-' || *q == '+';
  const unsigned char* const digits = q;
  std::uint64_t mantissa = 0;
  for (; IsDigit(*q); ++q) mantissa = mantissa * 10 + (*q - '0');
  long count = q - digits;
  long scale = 0;
  if (*q == '.') {
    const unsigned char* const fraction = ++q;
    for (; IsDigit(*q); ++q) mantissa = mantissa * 10 + (*q - '0');
    count += q - fraction;
    scale = -(q - fraction);
  }
  if (count == 0) return nullptr;
  if ((*q | 0x20) == 'e') {
    const unsigned char* e = q + 1;
    const bool down = *e == '-';
    e += *e == '-' || *e == '+';
    const unsigned char* const exponentDigits = e;
    long exponent = 0;
    for (; IsDigit(*e) && e - exponentDigits < 4; ++e) exponent = exponent * 10 + (*e - '0');
    // An E without digits ends the number before it, which then does not fill its field.
    if (e == exponentDigits) return nullptr;
    scale += down ? -exponent : exponent;
    q = e;
  }
  // The number must fill its field: 1.5.3, 1E, 2D5 or 12abc go to the field readers.
  if (*q != kComma && *q != kBlank && *q != lineEnd) return nullptr;
  if (count <= 15 && static_cast<unsigned long>(scale + 22) <= 44) {
    // Fewer than 2^53, times or divided by a power of ten up to 10^22: both operands exact, so
    // the one rounding of the product or quotient is that of the decimal value itself, the
    // correctly rounded double that from_chars and fast_float give. Below 10^37 it is far from
    // "Overflow", and a whole number that is not 0 cannot round to 0 in single precision.
    const double whole = static_cast<double>(mantissa);
    const double parsed =
        scale < 0 ? whole / kExactPowersOfTen[-scale] : whole * kExactPowersOfTen[scale];
    value = mantissa == 0 ? Value{0} : static_cast<Value>(negative ? -parsed : parsed);
    return q;
  }
  double parsed;
  const auto result = fast_float::from_chars(reinterpret_cast<const char*>(digits),
                                             reinterpret_cast<const char*>(q), parsed);
  if (result.ec != std::errc() || result.ptr != reinterpret_cast<const char*>(q)) return nullptr;
  if constexpr (std::is_same_v<Value, Single>) {
    // Far from the end of the single range, where "Overflow" is for the field readers to report.
    if (!(parsed < 1e38)) return nullptr;
    value = StoreNumber(negative ? -parsed : parsed);
  } else {
    // A time too large for a double is none, as the field readers find.
    if (!std::isfinite(parsed)) return nullptr;
    value = StoreTime(negative ? -parsed : parsed);
  }
  return q;
}

// Past the line end at q, and the line feed after a carriage return, which must be in view as
// well; nullptr when it is not.
[[gnu::always_inline]] inline const unsigned char* PastLineEnd(const unsigned char* q,
                                                               const unsigned char* end,
                                                               bool carriageReturns,
                                                               bool moreData) {
  ++q;
  if (carriageReturns) {
    if (q < end) {
      q += *q == kLineFeed;
    } else if (moreData) {
      return nullptr;
    }
  }
  return q;
}

// Data lines, each a TXS tag and two plain numbers, the whole line in the buffer: their points
// into t[0], y[0], t[1]... up to `room` of them. Returns how many; the lines of no other kind
// cost this loop anything.
[[gnu::noinline]] int ReadPlainDataLines(Single* t, Single* y, int room) {
  if (!Shortcuts.any || Reader.afterLoneLineFeed) return 0;
  const unsigned char* p = Buffer + Reader.pos;
  const unsigned char* const end = Buffer + Reader.len;
  const int lineEnd = Reader.lineEnd;
  const bool carriageReturns = lineEnd == kCarriageReturn;
  const bool moreData = !Reader.noMoreData;
  int read = 0;
  for (; read < room; ++read) {
    const unsigned char* q = p;
    while (*q == kBlank) ++q;
    if (end - q < 4 || (q[0] | 0x20) != 't' || (q[1] | 0x20) != 'x' || (q[2] | 0x20) != 's') {
      break;
    }
    q += 3;
    // A longer tag (TXS1, say) is passed over; NUL and line feeds in it are for the field readers.
    while (*q != kComma && *q != 0 && *q != kLineFeed && *q != lineEnd) ++q;
    if (*q != kComma) break;
    ++q;
    Single values[2] = {0, 0};
    bool lineOpen = true;
    for (int k = 0; k < 2 && lineOpen; ++k) {
      q = ReadPlainNumber(SkipBlanksAndTabs(q), lineEnd, values[k]);
      if (q == nullptr) break;
      if (*q == kBlank) {
        // After a blank, blanks and tabs; then a comma, a line end or the next field.
        q = SkipBlanksAndTabs(q);
        if (q >= end || *q == 0 || (*q == kLineFeed && carriageReturns)) {
          q = nullptr;
          break;
        }
        if (*q != kComma && *q != lineEnd) continue;
      }
      if (*q == kComma) {
        ++q;
      } else {
        lineOpen = false;
      }
    }
    if (q == nullptr) break;
    if (lineOpen) {
      // The rest of the line is passed over.
      while (q < end && *q != lineEnd && *q != kLineFeed) ++q;
      if (q >= end || *q != lineEnd) break;
    }
    if ((q = PastLineEnd(q, end, carriageReturns, moreData)) == nullptr) break;
    t[read] = values[0];
    y[read] = values[1];
    p = q;
  }
  if (read > 0) {
    Reader.pos = static_cast<std::size_t>(p - Buffer);
    Reader.lineOpen = false;
  }
  return read;
}

// A time line at the reading position: blanks, the whole tag TEM, a comma, one plain number kept
// in double precision, blanks, the line end. Sets the time and consumes the line; false, with
// nothing consumed, for anything else.
[[gnu::noinline]] bool ReadPlainTimeLine(double& seconds) {
  if (!Shortcuts.any || Reader.afterLoneLineFeed) return false;
  const unsigned char* q = Buffer + Reader.pos;
  const unsigned char* const end = Buffer + Reader.len;
  const int lineEnd = Reader.lineEnd;
  while (*q == kBlank) ++q;
  if (end - q < 4 || (q[0] | 0x20) != 't' || (q[1] | 0x20) != 'e' || (q[2] | 0x20) != 'm' ||
      q[3] != kComma) {
    return false;
  }
  double value;
  q = ReadPlainNumber(SkipBlanksAndTabs(q + 4), lineEnd, value);
  if (q == nullptr) return false;
  if (*q == kBlank) q = SkipBlanksAndTabs(q);
  if (*q != lineEnd ||
      (q = PastLineEnd(q, end, lineEnd == kCarriageReturn, !Reader.noMoreData)) == nullptr) {
    return false;
  }
  seconds = value;
  Reader.pos = static_cast<std::size_t>(q - Buffer);
  Reader.lineOpen = false;
  return true;
}

// Data lines and time lines as the load's field readers would read them, in one go, one after the
// other from a line start: a data line a TXS tag and two plain numbers, a time line the tag TEM
// and one plain number, each line whole in the buffer. Stores up to `room` points in t[0], y[0],
// t[1]...; a time line's time goes to timeSlot, the place of the point that waits for it (the
// last data line's time[k] from then on; nullptr when none waits, and again once it is given).
// Stops, with nothing of it consumed, at the first line that is not such a line.
struct PlainLines {
  int points = 0;  // data lines read
  int times = 0;   // time lines read
};

PlainLines ReadPlainLines(Single* t, Single* y, double* time, int room, double*& timeSlot) {
  PlainLines read;
  for (;;) {
    const int points = ReadPlainDataLines(t + read.points, y + read.points, room - read.points);
    if (points > 0) {
      read.points += points;
      timeSlot = time + read.points - 1;
    }
    double seconds;
    if (timeSlot == nullptr || !ReadPlainTimeLine(seconds)) return read;
    *timeSlot = seconds;
    timeSlot = nullptr;
    ++read.times;
  }
}

}  // namespace
}  // namespace zk::datafile_detail
