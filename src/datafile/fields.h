// The field syntax: texts (quoted or not), numbers (the syntax, and the one rounding to single
// precision), and the field readers of a line kind, which give an empty text or 0 for a field the
// line does not have. For the room's own files only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/arith.h"
#include "datafile/byte_reader.h"

namespace zk::datafile_detail {

// A tag whose first three letters are AMO can only begin, after the blanks a text field skips,
// with the letter A, a quote (a quoted text) or a tab (removed from a text's start).
constexpr bool CanBeginHeaderTag(int c) {
  return c == 'A' || c == 'a' || c == kQuote || c == kTab;
}

// The one place where a number read from the file becomes single precision: too large ends the
// run with "Overflow" (through Store), too small gives 0 or a denormal, never a negative zero.
Single StoreNumber(double value);

// A time as a point keeps it: never a negative zero.
inline double StoreTime(double seconds) {
  return seconds == 0 ? 0.0 : seconds;
}

// The blanks (and tabs) before a number; before a text, and after the closing quote of one, only
// blanks are skipped: a tab there is part of an unquoted text (and removed from its start), so a
// quote after a tab opens no quoted text, and a tab after a closing quote begins the next field.
void SkipBlanks();
void SkipBlanksBeforeText();
// A text field, with the blanks before it already skipped and a character present.
std::string ScanTextField();
// A number field, with the blanks before it already skipped.
Single ScanNumberField();

// A text as it streams by, its first kMaxTextLength bytes kept in a buffer of its own: a field
// costs one copy into its string, and the rest of an over-long one is dropped.
class TextKept {
 public:
  void Keep(int c) {
    if (size_ < kMaxTextLength) bytes_[size_++] = static_cast<char>(c);
  }
  std::string_view View() const { return {bytes_, size_}; }

 private:
  char bytes_[kMaxTextLength];
  std::size_t size_ = 0;
};

// The field readers of a line kind: a field the line no longer has is an empty text or 0.
std::string NextText();
Single NextNumber();
// The number syntax kept in double precision, for a time: false, and no time, for a field the
// line does not have, one that does not begin with a number, and one too large for a double.
bool NextTime(double& seconds);
// The first field of a line; "" for a blank line, also for one of dropped bytes at the file's end.
std::string ReadTag();

// Whether the line ahead can be a header line; any other line is passed over without its tag
// being read.
bool LineMayBeHeader();

// The first three characters of the tag (the whole tag when shorter), in upper case.
bool TagBeginsWith(const std::string& tag, std::string_view three);

}  // namespace zk::datafile_detail
