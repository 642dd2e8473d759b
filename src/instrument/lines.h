// The lines of an instrument file and the numbers in them, shared by the reader and the
// blocks of rows read in parallel. Not part of the room's interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "instrument/instrument.h"

namespace zk::instrument {

inline constexpr char kCtrlZ = '\x1A';
// Bytes read at a time; a line must fit with room to spare.
inline constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
static_assert(kBufferBytes > 2 * kMaxLineBytes);

// The lines of a byte source, one after the other, with their numbers. A line ends at CR LF, LF
// or CR; a Ctrl-Z ends the text as it ends a data file.
class LineReader {
 public:
  explicit LineReader(ByteSource& source) : source_(source), buffer_(kBufferBytes) {}

  // The complete lines not handed out yet as one block, which ends at a line end (or at the
  // end of the text), read on when no line is complete; false after the last. The block is valid
  // until the next call, and its lines are counted with AddLines.
  bool NextBlock(std::string_view& block) {
    for (;;) {
      const char* base = buffer_.data();
      std::size_t stop = 0;
      if (const void* lf = memrchr(base + begin_, '\n', end_ - begin_)) {
        // After a line feed a line always begins.
        stop = static_cast<std::size_t>(static_cast<const char*>(lf) - base) + 1;
      } else {
        // After a carriage return too, unless a line feed may still come after it.
        std::size_t upTo = end_;
        while (const void* cr = memrchr(base + begin_, '\r', upTo - begin_)) {
          const auto c = static_cast<std::size_t>(static_cast<const char*>(cr) - base);
          if (c + 1 < end_ || eof_) {
            stop = c + 1;
            break;
          }
          upTo = c;
        }
      }
      if (stop > begin_) {
        block = std::string_view(base + begin_, stop - begin_);
        begin_ = stop;
        lfKnown_ = false;
        return true;
      }
      if (end_ - begin_ > kMaxLineBytes) TooLong(number_ + 1);
      if (eof_) {
        if (begin_ == end_) return false;
        block = std::string_view(base + begin_, end_ - begin_);
        begin_ = end_;
        return true;
      }
      Fill();
    }
  }
  // The lines of a block handed out: the number of the last one.
  int AddLines(int lines) {
    if (lines > std::numeric_limits<int>::max() - number_) {
      throw ImportError("more lines than can be counted");
    }
    return number_ += lines;
  }
  int LinesHandedOut() const { return number_; }

  [[noreturn]] static void TooLong(int line) {
    throw ImportError("line " + std::to_string(line) + " is longer than " +
                      std::to_string(kMaxLineBytes) +
                      " bytes, far longer than any instrument writes: is this the instrument's "
                      "text export?");
  }

  // The next line (valid until the next call) and its number; false after the last.
  bool Next(std::string_view& line, int& number) {
    for (;;) {
      if (!lfKnown_ || lf_ < begin_) {
        const void* lf = std::memchr(buffer_.data() + begin_, '\n', end_ - begin_);
        lf_ = lf != nullptr
                  ? static_cast<std::size_t>(static_cast<const char*>(lf) - buffer_.data())
                  : end_;
        lfKnown_ = true;
      }
      std::size_t stop = lf_;
      if (const void* cr = std::memchr(buffer_.data() + begin_, '\r', stop - begin_)) {
        stop = static_cast<std::size_t>(static_cast<const char*>(cr) - buffer_.data());
      }
      if (stop < end_) {
        std::size_t next = stop + 1;
        if (buffer_[stop] == '\r') {
          // A line feed may follow in the bytes not read yet.
          if (next == end_ && !eof_) {
            Fill();
            continue;
          }
          if (next < end_ && buffer_[next] == '\n') ++next;
        }
        if (stop - begin_ > kMaxLineBytes) TooLong(number_ + 1);
        line = std::string_view(buffer_.data() + begin_, stop - begin_);
        begin_ = next;
        number = Count();
        return true;
      }
      if (end_ - begin_ > kMaxLineBytes) TooLong(number_ + 1);
      if (eof_) {
        if (begin_ == end_) return false;
        line = std::string_view(buffer_.data() + begin_, end_ - begin_);
        begin_ = end_;
        number = Count();
        return true;
      }
      Fill();
    }
  }

 private:
  int Count() {
    if (number_ == std::numeric_limits<int>::max()) {
      throw ImportError("more lines than can be counted");
    }
    return ++number_;
  }

  // The unread bytes to the front, then more after them.
  void Fill() {
    if (begin_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
      lfKnown_ = false;
    }
    const std::size_t before = end_;
    // The first bytes of the text are looked at together, for a byte-order mark.
    while (!eof_ && end_ < buffer_.size() && (end_ == before || (started_ == false && end_ < 3))) {
      const std::size_t n = source_.Read(buffer_.data() + end_, buffer_.size() - end_);
      if (n == 0) {
        eof_ = true;
        break;
      }
      end_ += n;
    }
    if (const void* z = std::memchr(buffer_.data() + before, kCtrlZ, end_ - before)) {
      end_ = static_cast<std::size_t>(static_cast<const char*>(z) - buffer_.data());
      eof_ = true;
    }
    lfKnown_ = false;
    if (!started_) {
      started_ = true;
      const std::string_view head(buffer_.data(), std::min<std::size_t>(end_, 3));
      if (head == "\xEF\xBB\xBF") {
        begin_ = 3;
      } else if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) {
        throw ImportError(
            "the file is UTF-16 text; save it from the instrument's software as UTF-8 or ANSI "
            "(Latin-1) text");
      }
    }
  }

  ByteSource& source_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0, end_ = 0;  // the bytes not yet handed out
  std::size_t lf_ = 0;               // the next line feed at or after begin_, or end_ for none
  bool lfKnown_ = false;
  bool eof_ = false;
  bool started_ = false;
  int number_ = 0;
};

inline char DelimiterChar(Delimiter d) {
  switch (d) {
    case Delimiter::kTab:
      return '\t';
    case Delimiter::kSemicolon:
      return ';';
    case Delimiter::kComma:
      return ',';
    case Delimiter::kBlanks:
      break;
  }
  return ' ';
}

// The fields of a line (fields.cpp): at the delimiter, quoted parts kept whole, each field's
// blanks trimmed; a delimiter at the end of the line closes the last field. At blanks, runs of
// them are one delimiter.
void SplitFields(std::string_view line, Delimiter delimiter, std::vector<std::string_view>& out);
// The same at d, empty fields at the line's ends kept.
void SplitKeepingEmpty(std::string_view line, char d, std::vector<std::string_view>& out);
// A data line read field by field: exactly `columns` numbers, in out.
bool ReadGeneralDataLine(std::string_view line, Delimiter delimiter, char decimalPoint,
                         std::size_t columns, double* out, std::vector<std::string_view>& fields);
// What instrument software writes where a sensor gave no value: NaN, dashes, an empty field,
// a spreadsheet's #N/A, an infinity (1.#INF, as old C libraries print it).
bool MarksAMissingValue(std::string_view field);

// The common case of a data line read in one pass: plain numbers, no quotes or signs that need
// the general path, its fields' numbers in out. Takes no line that the general path would
// refuse; false sends the line there.
bool ReadPlainDataLine(std::string_view line, Delimiter delimiter, char decimalPoint,
                       std::size_t columns, double* out);

// Where the next line of text ends from at: the byte of its line end (text.size() when it has
// none), and in next where the line after it begins. The position of the next line feed is kept
// in lf between calls, so that a text of carriage returns alone is not searched again and again.
inline std::size_t LineEnd(std::string_view text, std::size_t at, std::size_t& next,
                           std::size_t& lf) {
  if (lf < at || lf == std::string_view::npos) {
    const void* p = std::memchr(text.data() + at, '\n', text.size() - at);
    lf = p != nullptr ? static_cast<std::size_t>(static_cast<const char*>(p) - text.data())
                      : text.size();
  }
  std::size_t stop = lf;
  if (const void* cr = std::memchr(text.data() + at, '\r', stop - at)) {
    stop = static_cast<std::size_t>(static_cast<const char*>(cr) - text.data());
  }
  next = stop;
  if (stop < text.size()) {
    ++next;
    if (text[stop] == '\r' && next < text.size() && text[next] == '\n') ++next;
  }
  return stop;
}

// The data lines of a block, read in pieces by several threads: each piece's plain data lines
// as numbers, its other non-blank lines as they are, for the reader to hand on in order.
class RowBlocks {
 public:
  struct Piece {
    std::vector<double> values;             // columns numbers for each plain data line
    std::vector<std::uint32_t> dataLines;   // which line of the piece each one is, from 0
    std::vector<std::uint32_t> otherLines;  // the same for the lines that are no plain data line
    std::vector<std::string_view> others;   // and their text
    std::uint32_t lines = 0;                // lines in the piece
    std::uint32_t tooLong = 0;              // the first line longer than the most, from 1; 0 none
  };

  // threads: how many pieces a block is cut into (1: no thread of its own).
  RowBlocks(std::size_t threads, Delimiter delimiter, char decimalPoint, std::size_t columns);
  ~RowBlocks();
  RowBlocks(const RowBlocks&) = delete;
  RowBlocks& operator=(const RowBlocks&) = delete;

  // Reads the lines of block (which ends at a line end, or is the end of the text).
  void Read(std::string_view block);
  const std::vector<Piece>& Pieces() const;

 private:
  struct Shared;
  std::unique_ptr<Shared> shared_;
};

}  // namespace zk::instrument
