// The field syntax, read a byte at a time as the format describes it: the scanners of a text and
// a number, and the field readers of a line kind over them.
#include "datafile/fields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <system_error>

#include "base/fatal_error.h"
#include "base/text.h"
#include "datafile/byte_reader.h"
#include "datafile/datafile.h"

namespace zk::datafile_detail {

void SkipBlanks() {
  for (int c = Peek(); c == kBlank || c == kTab || IsDropped(c); c = Peek()) {
    if (c == kBlank || c == kTab) {
      Advance();
    } else {
      Drop(c);
    }
  }
}

void SkipBlanksBeforeText() {
  for (int c = Peek(); c == kBlank || IsDropped(c); c = Peek()) {
    if (c == kBlank) {
      Advance();
    } else {
      Drop(c);
    }
  }
}

namespace {

// A field ends at the end of the file, at a comma (consumed) or at a line end (consumed with a
// line feed directly after it). False for any other character, which is left unread.
bool EndOfField(int c) {
  if (c == kNoCharacter) {
    Reader.lineOpen = false;
    return true;
  }
  if (c == kComma) {
    Advance();
    Reader.lineOpen = true;
    return true;
  }
  if (IsLineEnd(c)) {
    ConsumeLineEnd();
    return true;
  }
  return false;
}

}  // namespace

std::string ScanTextField() {
  TextKept text;
  if (Peek() == kQuote) {
    Advance();
    for (;;) {
      const int c = Peek();
      if (c == kNoCharacter) {
        Reader.lineOpen = false;
        return std::string(text.View());
      }
      if (c == kQuote) {
        Advance();
        // Then a comma is consumed, a line end is consumed, and any other character (a tab, for
        // one) begins the next field of the same line.
        SkipBlanksBeforeText();
        if (!EndOfField(Peek())) Reader.lineOpen = true;
        return std::string(text.View());
      }
      if (IsLineEnd(c)) {
        ConsumeLineEnd();
        return std::string(text.View());
      }
      // Inside quotes only NUL is dropped: a stray line feed belongs to the text.
      if (c != 0) text.Keep(c);
      Advance();
    }
  }
  for (;;) {
    const int c = Peek();
    if (EndOfField(c)) break;
    if (IsDropped(c)) {
      Drop(c);
      continue;
    }
    text.Keep(c);
    Advance();
  }
  std::string_view view = text.View();
  view.remove_prefix(std::min(view.find_first_not_of(static_cast<char>(kTab)), view.size()));
  while (!view.empty() && view.back() == kBlank) view.remove_suffix(1);
  return std::string(view);
}

namespace {

// The number syntax, fed one character at a time as the field streams by: sign, digits with at
// most one point, an E or D exponent. Tabs are ignored; the first character that cannot continue
// the number ends it. Only the significant digits that decide the double value are kept (the
// rest become a sticky digit), so a field of any length needs no more than this.
class NumberScanner {
 public:
  void Feed(int c) {
    if (c == kTab || state_ == State::kDone) return;
    switch (state_) {
      case State::kSign:
        state_ = State::kInteger;
        if (c == '+' || c == '-') {
          negative_ = c == '-';
          return;
        }
        [[fallthrough]];
      case State::kInteger:
      case State::kFraction:
        if (c >= '0' && c <= '9') {
          started_ = true;
          sawDigit_ = true;
          AddDigit(c - '0');
        } else if (c == '.' && state_ == State::kInteger) {
          started_ = true;
          state_ = State::kFraction;
        } else if (started_ && (c == 'E' || c == 'e' || c == 'D' || c == 'd')) {
          state_ = State::kExponentSign;
        } else {
          state_ = State::kDone;
        }
        return;
      case State::kExponentSign:
        state_ = State::kExponent;
        if (c == '+' || c == '-') {
          exponentNegative_ = c == '-';
          return;
        }
        [[fallthrough]];
      case State::kExponent:
        if (c >= '0' && c <= '9') {
          if (exponent_ < kExponentLimit) exponent_ = exponent_ * 10 + (c - '0');
        } else {
          state_ = State::kDone;
        }
        return;
      case State::kDone:
        return;
    }
  }

  // The value formed in double precision, before it is rounded to single precision.
  double DoubleValue() {
    if (digitCount_ == 0) return 0;
    std::size_t count = digitCount_;
    long long scale = scale_;
    if (sticky_) {
      digits_[count++] = '1';
      --scale;
    }
    const long long power = scale + (exponentNegative_ ? -exponent_ : exponent_);
    const long long magnitude = power + static_cast<long long>(count);  // 10^(m-1) <= v < 10^m
    double value;
    if (magnitude > 400) {
      value = HUGE_VAL;
    } else if (magnitude < -400) {
      value = 0;
    } else {
      char text[kMaxDigits + 32];
      std::memcpy(text, digits_, count);
      const auto [end, ec] = std::to_chars(text + count + 1, text + sizeof text, power);
      text[count] = 'e';
      (void)ec;
      const auto result = std::from_chars(text, end, value);
      if (result.ec == std::errc::result_out_of_range) value = magnitude > 0 ? HUGE_VAL : 0.0;
    }
    return negative_ ? -value : value;
  }

  Single Value() { return StoreNumber(DoubleValue()); }

  // Whether the text began with a number at all: with digits, after a sign and a point.
  bool HasDigits() const { return sawDigit_; }

  // Whether Value() would end the run with "Overflow".
  bool WouldOverflow() {
    const double value = DoubleValue();
    return std::isnan(value) || std::fabs(static_cast<Extended>(value)) >= kSingleOverflowEdge;
  }

 private:
  enum class State { kSign, kInteger, kFraction, kExponentSign, kExponent, kDone };
  // More than the 767 significant digits that can decide the rounding of a double.
  static constexpr std::size_t kMaxDigits = 800;
  static constexpr long long kExponentLimit = 100000000;

  void AddDigit(int d) {
    if (digitCount_ == 0 && d == 0) {
      if (state_ == State::kFraction) --scale_;
      return;
    }
    if (digitCount_ < kMaxDigits) {
      digits_[digitCount_++] = static_cast<char>('0' + d);
      if (state_ == State::kFraction) --scale_;
      return;
    }
    if (d != 0) sticky_ = true;
    if (state_ == State::kInteger) ++scale_;
  }

  State state_ = State::kSign;
  bool negative_ = false;
  bool started_ = false;
  bool sawDigit_ = false;
  bool sticky_ = false;
  bool exponentNegative_ = false;
  char digits_[kMaxDigits + 1] = {};
  std::size_t digitCount_ = 0;
  long long scale_ = 0;  // the value is digits_ times 10^(scale_ + exponent)
  long long exponent_ = 0;
};

// Feeds a number field to the scanner, with the blanks before it already skipped and a character
// present.
void ScanNumber(NumberScanner& number) {
  for (;;) {
    const int c = Peek();
    if (EndOfField(c)) break;
    if (c == kBlank) {
      // After a blank, further blanks are skipped; then a comma or a line end is consumed, and
      // any other character begins the next field.
      SkipBlanks();
      if (!EndOfField(Peek())) Reader.lineOpen = true;
      break;
    }
    if (IsDropped(c)) {
      Drop(c);
      continue;
    }
    number.Feed(c);
    Advance();
  }
}

}  // namespace

Single ScanNumberField() {
  NumberScanner number;
  ScanNumber(number);
  if (Reader.lineFeedEndsAssumed && number.WouldOverflow()) ConfirmLineFeedEnds();
  return number.Value();
}

Single StoreNumber(double value) {
  const Single stored = Store(static_cast<Extended>(value));
  return stored == 0 ? 0.0f : stored;
}

std::string NextText() {
  if (!Reader.lineOpen) return {};
  SkipBlanksBeforeText();
  if (Peek() == kNoCharacter) {
    Reader.lineOpen = false;
    return {};
  }
  return ScanTextField();
}

Single NextNumber() {
  if (!Reader.lineOpen) return 0;
  SkipBlanks();
  if (Peek() == kNoCharacter) {
    Reader.lineOpen = false;
    return 0;
  }
  return ScanNumberField();
}

bool NextTime(double& seconds) {
  if (!Reader.lineOpen) return false;
  SkipBlanks();
  if (Peek() == kNoCharacter) {
    Reader.lineOpen = false;
    return false;
  }
  NumberScanner number;
  ScanNumber(number);
  if (!number.HasDigits()) return false;
  const double value = number.DoubleValue();
  if (!std::isfinite(value)) return false;
  seconds = StoreTime(value);
  return true;
}

std::string ReadTag() {
  SkipBlanksBeforeText();
  if (Peek() == kNoCharacter) {
    Reader.lineOpen = false;
    return {};
  }
  return ScanTextField();
}

bool LineMayBeHeader() {
  SkipBlanksBeforeText();
  const int c = Peek();
  return c == kNoCharacter || CanBeginHeaderTag(c) || IsLineEnd(c);
}

bool TagBeginsWith(const std::string& tag, std::string_view three) {
  return SameIgnoringCase(std::string_view(tag).substr(0, 3), three);
}

}  // namespace zk::datafile_detail
