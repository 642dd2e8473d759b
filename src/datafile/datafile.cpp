// The data file: its field reader, the sample index and the loading of one sample's points.
//
// The reader works through one fixed buffer of 256 KiB, so a pass over the file costs one system
// call per 256 KiB and the memory used does not depend on the file. Texts are kept up to 4096
// bytes; the rest of an over-long field is consumed and dropped, and numbers are scanned as they
// stream by.
//
// Lines are read one at a time: the index and the load read the fields a line kind needs only
// while the line still has fields, give empty texts and zeros for the missing ones, and pass over
// any extra fields. So a short or long line never shifts the reading into the next line, the
// header line numbers are the physical ones, and each data line gives exactly one point.
//
// A quoted text ends at its closing quote or, when the quote is not closed, at the line end (which
// is consumed as the line end): a stray quote can never swallow the following lines, and the index
// (which reads fields) and the load (which passes over whole lines) count the same lines.
//
// Line ends: carriage returns, as the format has it, in any file that holds one; line feeds in a
// file that holds none (as every file written on Linux). The index learns which as it reads: the
// first buffer holds a carriage return, or the pass goes on with line feeds and looks at each
// later buffer as it arrives. A carriage return found further on means that what was read so far
// was read under the wrong rule, and the pass starts again from the beginning; that only happens
// to a file whose first line is longer than the buffer. The load takes the rule from the index,
// with the file's identity; a file that changed since is looked at afresh.
//
// Speed: the index passes over the lines that cannot be header lines 64 bytes at a time, from
// bit masks of their line ends, without reading their fields; a load of an unchanged file goes
// straight to its header's offset, reads only that block, and reads each plain data line in one
// go. Every shortcut gives way to the field readers on anything it does not expect.
#include "datafile/datafile.h"

#include <dirent.h>
#include <fast_float/fast_float.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "base/fatal_error.h"
#include "base/text.h"

namespace zk {
namespace {

constexpr int kCarriageReturn = 13;
constexpr int kLineFeed = 10;
constexpr int kCtrlZ = 26;
constexpr int kBlank = 32;
constexpr int kTab = 9;
constexpr int kComma = ',';
constexpr int kQuote = '"';
constexpr int kNoCharacter = -1;
// Matches no byte: the dropped line feed of a file whose lines end at line feeds.
constexpr int kNoByte = 256;

constexpr std::size_t kBufferSize = 256 * 1024;
// The bulk pass reads whole blocks of 64 bytes, also the last one, which reaches past the data.
constexpr std::size_t kBlockSize = 64;
constexpr std::size_t kMaxTextLength = 4096;

// Thrown by the index's reading when a carriage return turns up after the pass began on the
// assumption that the file has none; caught by the index, which starts again.
struct CarriageReturnFound {};

// The open file and the reading position. A Ctrl-Z ends the file: the buffer is cut before it
// when the chunk holding it is read, so nothing after it is ever seen.
struct ReaderState {
  int fd = -1;
  struct stat opened = {};
  std::size_t pos = 0;
  std::size_t len = 0;
  long long bufferStart = 0;   // offset in the file of buffer[0]
  long long filePosition = 0;  // offset of the next read
  std::size_t nextRead = kBufferSize;
  bool noMoreData = true;
  // The byte consumed last was a line feed that did not belong to a line end; a carriage return
  // directly after such a line feed ends no line.
  bool afterLoneLineFeed = false;
  // The last field read ended at a comma (or before a character left for the next read), so the
  // current line still has fields. False at a line start and at the end of the file.
  bool lineOpen = false;
  // The line-end rule, unknown before the first buffer: lines end at lineEnd, and a
  // droppedLineFeed outside a line end is dropped (the format's rule; kNoByte with line feeds).
  bool ruleKnown = false;
  bool lineFeedEnds = false;
  int lineEnd = kCarriageReturn;
  int droppedLineFeed = kLineFeed;
  // Line feeds end the lines because no carriage return has been read so far (the index only).
  bool lineFeedEndsAssumed = false;
  // A line feed was dropped outside quoted texts: a line feed alone in a carriage return file.
  bool droppedLineFeedSeen = false;
};

ReaderState reader;
unsigned char buffer[kBufferSize + kBlockSize];
long long bytesRead = 0;
bool shortcuts = true;
bool wideShortcuts = true;

void SetLineFeedEnds(bool lineFeeds) {
  reader.ruleKnown = true;
  reader.lineFeedEnds = lineFeeds;
  reader.lineEnd = lineFeeds ? kLineFeed : kCarriageReturn;
  reader.droppedLineFeed = lineFeeds ? kNoByte : kLineFeed;
}

// One pread(2) at the offset, EINTR retried, a failure fatal. The reading position is ours, so a
// seek costs no system call.
std::size_t ReadSome(void* into, std::size_t count, long long offset) {
  ssize_t got;
  do {
    got = ::pread(reader.fd, into, count, offset);
  } while (got < 0 && errno == EINTR);
  if (got < 0) FatalError("Path/File access error");
  bytesRead += got;
  return static_cast<std::size_t>(got);
}

// Whether a carriage return comes in the file from the offset on, before its end or its first
// Ctrl-Z. Reads without moving the reading position.
bool CarriageReturnAhead(long long offset) {
  static unsigned char ahead[64 * 1024];
  for (;;) {
    const std::size_t got = ReadSome(ahead, sizeof ahead, offset);
    if (got == 0) return false;
    const void* ctrlZ = std::memchr(ahead, kCtrlZ, got);
    const std::size_t count =
        ctrlZ == nullptr
            ? got
            : static_cast<std::size_t>(static_cast<const unsigned char*>(ctrlZ) - ahead);
    if (std::memchr(ahead, kCarriageReturn, count) != nullptr) return true;
    if (ctrlZ != nullptr) return false;
    offset += static_cast<long long>(got);
  }
}

bool FillBuffer() {
  if (reader.fd < 0 || reader.noMoreData) return false;
  const std::size_t got = ReadSome(buffer, reader.nextRead, reader.filePosition);
  reader.nextRead = kBufferSize;
  reader.bufferStart = reader.filePosition;
  reader.filePosition += static_cast<long long>(got);
  reader.pos = 0;
  reader.len = got;
  if (got == 0) reader.noMoreData = true;
  if (const void* ctrlZ = std::memchr(buffer, kCtrlZ, reader.len)) {
    reader.len = static_cast<std::size_t>(static_cast<const unsigned char*>(ctrlZ) - buffer);
    reader.noMoreData = true;
  }
  // A byte after the data that no quick reader takes for part of a field or a line end.
  buffer[reader.len] = 0;
  if (!reader.ruleKnown || reader.lineFeedEndsAssumed) {
    const bool carriageReturn = std::memchr(buffer, kCarriageReturn, reader.len) != nullptr;
    if (carriageReturn && reader.lineFeedEndsAssumed) throw CarriageReturnFound{};
    if (!reader.ruleKnown) {
      SetLineFeedEnds(!carriageReturn);
      reader.lineFeedEndsAssumed = !carriageReturn;
    }
    if (reader.noMoreData) reader.lineFeedEndsAssumed = false;
  }
  return reader.len > 0;
}

// Makes the line-end rule certain from the beginning of the file: the first buffer decides, and
// when it holds no carriage return, a look through the rest of the file.
void SettleLineEnds() {
  reader.ruleKnown = false;
  FillBuffer();
  if (reader.lineFeedEndsAssumed) {
    if (CarriageReturnAhead(reader.filePosition)) SetLineFeedEnds(false);
    reader.lineFeedEndsAssumed = false;
  }
}

// Before the index acts on what it read under the assumption that lines end at line feeds (an
// "Overflow" that would end the run), the rest of the file decides whether they do.
void ConfirmLineFeedEnds() {
  if (!reader.lineFeedEndsAssumed) return;
  if (CarriageReturnAhead(reader.filePosition)) throw CarriageReturnFound{};
  reader.lineFeedEndsAssumed = false;
}

// The reading position at the offset of the open file, with nothing read yet.
void Rewind(long long offset) {
  reader.pos = 0;
  reader.len = 0;
  reader.bufferStart = offset;
  reader.filePosition = offset;
  reader.noMoreData = false;
  reader.afterLoneLineFeed = false;
  reader.lineOpen = false;
}

inline int Peek() {
  if (reader.pos < reader.len) return buffer[reader.pos];
  return FillBuffer() ? buffer[reader.pos] : kNoCharacter;
}

// Only after a Peek that returned a character.
inline void Advance() {
  reader.afterLoneLineFeed = buffer[reader.pos] == reader.droppedLineFeed;
  ++reader.pos;
}

inline bool IsLineEnd(int c) {
  return c == reader.lineEnd && !reader.afterLoneLineFeed;
}

// Bytes that fields never see: NUL, a line feed outside a line end, and a carriage return that
// directly follows such a line feed.
inline bool IsDropped(int c) {
  return c == 0 || c == reader.droppedLineFeed ||
         (c == kCarriageReturn && reader.afterLoneLineFeed);
}

// Past a byte that IsDropped, outside quotes.
inline void Drop(int c) {
  if (c == reader.droppedLineFeed) reader.droppedLineFeedSeen = true;
  Advance();
}

// At a line end: consumes it, and a line feed directly after a carriage return.
void ConsumeLineEnd() {
  Advance();
  if (!reader.lineFeedEnds && Peek() == kLineFeed) ++reader.pos;
  reader.afterLoneLineFeed = false;
  reader.lineOpen = false;
}

void SkipBlanks() {
  for (int c = Peek(); c == kBlank || c == kTab || IsDropped(c); c = Peek()) {
    if (c == kBlank || c == kTab) {
      Advance();
    } else {
      Drop(c);
    }
  }
}

// Before a text, and after the closing quote of one, only blanks are skipped: a tab there is part
// of an unquoted text (and removed from its start), so a quote after a tab opens no quoted text,
// and a tab after a closing quote begins the next field.
void SkipBlanksBeforeText() {
  for (int c = Peek(); c == kBlank || IsDropped(c); c = Peek()) {
    if (c == kBlank) {
      Advance();
    } else {
      Drop(c);
    }
  }
}

// A field ends at the end of the file, at a comma (consumed) or at a line end (consumed with a
// line feed directly after it). False for any other character, which is left unread.
bool EndOfField(int c) {
  if (c == kNoCharacter) {
    reader.lineOpen = false;
    return true;
  }
  if (c == kComma) {
    Advance();
    reader.lineOpen = true;
    return true;
  }
  if (IsLineEnd(c)) {
    ConsumeLineEnd();
    return true;
  }
  return false;
}

inline void Keep(std::string& text, int c) {
  if (text.size() < kMaxTextLength) text.push_back(static_cast<char>(c));
}

// A text field, with the blanks before it already skipped and a character present.
std::string ScanTextField() {
  std::string text;
  if (Peek() == kQuote) {
    Advance();
    for (;;) {
      const int c = Peek();
      if (c == kNoCharacter) {
        reader.lineOpen = false;
        return text;
      }
      if (c == kQuote) {
        Advance();
        // Then a comma is consumed, a line end is consumed, and any other character (a tab, for
        // one) begins the next field of the same line.
        SkipBlanksBeforeText();
        if (!EndOfField(Peek())) reader.lineOpen = true;
        return text;
      }
      if (IsLineEnd(c)) {
        ConsumeLineEnd();
        return text;
      }
      // Inside quotes only NUL is dropped: a stray line feed belongs to the text.
      if (c != 0) Keep(text, c);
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
    Keep(text, c);
    Advance();
  }
  text.erase(0, text.find_first_not_of(static_cast<char>(kTab)));
  while (!text.empty() && text.back() == kBlank) text.pop_back();
  return text;
}

// The one place where a number read from the file becomes single precision: too large ends the
// run with "Overflow" (through Store), too small gives 0 or a denormal, never a negative zero.
Single StoreNumber(double value) {
  const Single stored = Store(static_cast<Extended>(value));
  return stored == 0 ? 0.0f : stored;
}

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
  bool sticky_ = false;
  bool exponentNegative_ = false;
  char digits_[kMaxDigits + 1] = {};
  std::size_t digitCount_ = 0;
  long long scale_ = 0;  // the value is digits_ times 10^(scale_ + exponent)
  long long exponent_ = 0;
};

// A number field, with the blanks before it already skipped and a character present.
Single ScanNumberField() {
  NumberScanner number;
  for (;;) {
    const int c = Peek();
    if (EndOfField(c)) break;
    if (c == kBlank) {
      // After a blank, further blanks are skipped; then a comma or a line end is consumed, and
      // any other character begins the next field.
      SkipBlanks();
      if (!EndOfField(Peek())) reader.lineOpen = true;
      break;
    }
    if (IsDropped(c)) {
      Drop(c);
      continue;
    }
    number.Feed(c);
    Advance();
  }
  if (reader.lineFeedEndsAssumed && number.WouldOverflow()) ConfirmLineFeedEnds();
  return number.Value();
}

// Bytes [from, to) of one line, passed over, where the pass began outside quotes: a line feed
// among them outside a quoted text is one alone. Only a segment that holds a line feed is looked
// at byte by byte; in a line longer than the buffer, quotes are counted from where its part in
// the buffer begins.
void NoteDroppedLineFeeds(const unsigned char* from, const unsigned char* to) {
  if (reader.lineFeedEnds || reader.droppedLineFeedSeen) return;
  const void* lineFeed = std::memchr(from, kLineFeed, static_cast<std::size_t>(to - from));
  if (lineFeed == nullptr) return;
  bool quoted = false;
  for (const unsigned char* p = from; p < to; ++p) {
    if (*p == kQuote) quoted = !quoted;
    if (*p == kLineFeed && !quoted) {
      reader.droppedLineFeedSeen = true;
      return;
    }
  }
}

// Passes over the rest of the current line, its line end included, scanning the buffer for line
// ends instead of looking at every byte.
void PassOverLine() {
  for (;;) {
    if (reader.pos >= reader.len && !FillBuffer()) break;
    unsigned char* const start = buffer + reader.pos;
    const std::size_t count = reader.len - reader.pos;
    auto* hit = static_cast<unsigned char*>(std::memchr(start, reader.lineEnd, count));
    if (!reader.lineFeedEnds && !reader.droppedLineFeedSeen) {
      NoteDroppedLineFeeds(start, hit == nullptr ? buffer + reader.len : hit);
    }
    if (hit == nullptr) {
      reader.afterLoneLineFeed = buffer[reader.len - 1] == reader.droppedLineFeed;
      reader.pos = reader.len;
      continue;
    }
    reader.afterLoneLineFeed =
        hit > start ? hit[-1] == reader.droppedLineFeed : reader.afterLoneLineFeed;
    reader.pos = static_cast<std::size_t>(hit - buffer);
    if (IsLineEnd(reader.lineEnd)) {
      ConsumeLineEnd();
      return;
    }
    Advance();
  }
  reader.lineOpen = false;
}

// A tag whose first three letters are AMO can only begin, after the blanks a text field skips,
// with the letter A, a quote (a quoted text) or a tab (removed from a text's start).
constexpr bool CanBeginHeaderTag(int c) {
  return c == 'A' || c == 'a' || c == kQuote || c == kTab;
}

// The first bytes of a line that the careful readers must see: those that can begin a header tag
// and those that are skipped before a tag (a blank, NUL).
constexpr auto kMayBeginHeaderLine = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = CanBeginHeaderTag(c) || c == kBlank || c == 0;
  return table;
}();

// Bit i set where block[i] is the line end, and where it is a line feed.
inline void LineEndMasks(const unsigned char* block, int lineEnd, std::uint64_t& ends,
                         std::uint64_t& lineFeeds) {
#if defined(__SSE2__)
  const __m128i end = _mm_set1_epi8(static_cast<char>(lineEnd));
  const __m128i feed = _mm_set1_epi8(static_cast<char>(kLineFeed));
  const auto* v = reinterpret_cast<const __m128i*>(block);
  const __m128i b0 = _mm_loadu_si128(v);
  const __m128i b1 = _mm_loadu_si128(v + 1);
  const __m128i b2 = _mm_loadu_si128(v + 2);
  const __m128i b3 = _mm_loadu_si128(v + 3);
  const auto bits = [](__m128i m0, __m128i m1, __m128i m2, __m128i m3) {
    const auto word = [](__m128i m) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m)));
    };
    return word(m0) | word(m1) << 16 | word(m2) << 32 | word(m3) << 48;
  };
  ends = bits(_mm_cmpeq_epi8(b0, end), _mm_cmpeq_epi8(b1, end), _mm_cmpeq_epi8(b2, end),
              _mm_cmpeq_epi8(b3, end));
  lineFeeds = lineEnd == kLineFeed ? ends
                                   : bits(_mm_cmpeq_epi8(b0, feed), _mm_cmpeq_epi8(b1, feed),
                                          _mm_cmpeq_epi8(b2, feed), _mm_cmpeq_epi8(b3, feed));
#else
  ends = 0;
  lineFeeds = 0;
  for (std::size_t i = 0; i < kBlockSize; ++i) {
    ends |= static_cast<std::uint64_t>(block[i] == lineEnd) << i;
    lineFeeds |= static_cast<std::uint64_t>(block[i] == kLineFeed) << i;
  }
#endif
}

// The number of bits set, without the popcnt instruction, which the baseline x86-64 lacks (the
// library's popcount becomes a call there).
inline int LineCount(std::uint64_t bits) {
  bits -= (bits >> 1) & 0x5555555555555555ULL;
  bits = (bits & 0x3333333333333333ULL) + ((bits >> 2) & 0x3333333333333333ULL);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<int>((bits * 0x0101010101010101ULL) >> 56);
}

// Bits 0 to n - 1.
inline std::uint64_t LowBits(std::size_t n) {
  return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

// Where a pass over whole blocks stands: the block, the start of the current line (which may lie
// in an earlier block), and the lines passed over.
struct BlockPass {
  const unsigned char* block;
  const unsigned char* line;
  long long passed;
};

// The blocks that go by whole: from pass.block, while the byte after the block is in the data
// too, the line ends counted, the lines that begin in the block tested on their first bytes.
// Stops at a block with a lone line feed, with a line that may be a header, or with more lines
// than the limit, which PassOverWholeLines then walks line by line.
template <typename Masks>
[[gnu::always_inline]] inline void PassOverWholeBlocksWith(BlockPass& pass, long long limit,
                                                           bool stopBeforeHeaders,
                                                           bool carriageReturns, int lineEnd,
                                                           const unsigned char* end) {
  const unsigned char* block = pass.block;
  // Whether the byte before the block ended a line (at the first block: the line before the
  // current one), and whether it was a carriage return.
  std::uint64_t endBefore =
      block > buffer && (block[-1] == lineEnd || block[-1] == kLineFeed) ? 1 : 0;
  std::uint64_t returnBefore = block > buffer && block[-1] == kCarriageReturn ? 1 : 0;
  const int usual = kMayBeginHeaderLine[*pass.line] ? -1 : *pass.line;
  while (block + kBlockSize < end) {
    std::uint64_t ends;
    std::uint64_t lineFeeds;
    Masks::Find(block, lineEnd, ends, lineFeeds);
    std::uint64_t starts = (ends << 1) | endBefore;
    if (carriageReturns) {
      // A line feed that does not directly follow a carriage return is a lone one.
      if ((lineFeeds & ~((ends << 1) | returnBefore)) != 0) break;
      starts = (starts & ~lineFeeds) | (lineFeeds << 1);
    }
    const long long count = Masks::Count(ends);
    if (pass.passed + count > limit) break;
    // The first bytes of the lines that begin here, tested at once: A and a, blank and NUL, the
    // quote, the tab, each pair one value with bit 5 set (0x02 and ')' come with them, and only
    // send a block to the walk line by line).
    if (stopBeforeHeaders) {
      // Most lines begin as the first one did (TXS): only the others need the full test.
      const std::uint64_t unusual = usual < 0 ? starts : starts & ~Masks::Equal(block, usual);
      if (unusual != 0 && (unusual & Masks::MayBeginHeader(block)) != 0) break;
    }
    if (ends != 0) {
      pass.passed += count;
      pass.line = block + (63 - std::countl_zero(ends)) + 1;
      if (carriageReturns && *pass.line == kLineFeed) ++pass.line;
    }
    endBefore = (ends | lineFeeds) >> 63;
    returnBefore = ends >> 63;
    block += kBlockSize;
  }
  pass.block = block;
}

struct PlainMasks {
  static void Find(const unsigned char* block, int lineEnd, std::uint64_t& ends,
                   std::uint64_t& lineFeeds) {
    LineEndMasks(block, lineEnd, ends, lineFeeds);
  }
  static std::uint64_t Equal(const unsigned char* block, int byte) {
    std::uint64_t ends;
    std::uint64_t unused;
    LineEndMasks(block, byte, ends, unused);
    return ends;
  }
  static std::uint64_t MayBeginHeader(const unsigned char* block) {
    std::uint64_t bits = 0;
#if defined(__SSE2__)
    for (int k = 0; k < 4; ++k) {
      const __m128i folded = _mm_or_si128(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * k)), _mm_set1_epi8(0x20));
      const __m128i found =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('a')),
                                    _mm_cmpeq_epi8(folded, _mm_set1_epi8(kBlank))),
                       _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8(kQuote)),
                                    _mm_cmpeq_epi8(folded, _mm_set1_epi8(kTab | 0x20))));
      bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(found)))
              << (16 * k);
    }
#else
    for (std::size_t i = 0; i < kBlockSize; ++i) {
      bits |= static_cast<std::uint64_t>(kMayBeginHeaderLine[block[i]]) << i;
    }
#endif
    return bits;
  }
  static long long Count(std::uint64_t bits) {
    return LineCount(bits);
  }
};

#if defined(__x86_64__) && defined(__GNUC__)
// The same with 32-byte compares and the popcnt instruction, on the processors that have them,
// chosen when the program runs: the baseline x86-64 the program is built for has neither.
struct WideMasks {
  [[gnu::target("avx2")]] static void Find(const unsigned char* block, int lineEnd,
                                           std::uint64_t& ends, std::uint64_t& lineFeeds) {
    const __m256i end = _mm256_set1_epi8(static_cast<char>(lineEnd));
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
    ends = static_cast<std::uint64_t>(
               static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, end)))) |
           static_cast<std::uint64_t>(
               static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, end))))
               << 32;
    if (lineEnd == kLineFeed) {
      lineFeeds = ends;
      return;
    }
    const __m256i feed = _mm256_set1_epi8(static_cast<char>(kLineFeed));
    lineFeeds = static_cast<std::uint64_t>(
                    static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, feed)))) |
                static_cast<std::uint64_t>(
                    static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, feed))))
                    << 32;
  }
  [[gnu::target("avx2")]] static std::uint64_t Equal(const unsigned char* block, int byte) {
    const __m256i value = _mm256_set1_epi8(static_cast<char>(byte));
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32));
    return static_cast<std::uint64_t>(
               static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, value)))) |
           static_cast<std::uint64_t>(
               static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, value))))
               << 32;
  }
  [[gnu::target("avx2")]] static std::uint64_t MayBeginHeader(const unsigned char* block) {
    std::uint64_t bits = 0;
    for (int k = 0; k < 2; ++k) {
      const __m256i folded =
          _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + 32 * k)),
                          _mm256_set1_epi8(0x20));
      const __m256i found = _mm256_or_si256(
          _mm256_or_si256(_mm256_cmpeq_epi8(folded, _mm256_set1_epi8('a')),
                          _mm256_cmpeq_epi8(folded, _mm256_set1_epi8(kBlank))),
          _mm256_or_si256(_mm256_cmpeq_epi8(folded, _mm256_set1_epi8(kQuote)),
                          _mm256_cmpeq_epi8(folded, _mm256_set1_epi8(kTab | 0x20))));
      bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(found)))
              << (32 * k);
    }
    return bits;
  }
  [[gnu::target("popcnt")]] static long long Count(std::uint64_t bits) {
    return __builtin_popcountll(bits);
  }
};

[[gnu::target("avx2,popcnt,lzcnt,bmi")]] void PassOverWholeBlocksWide(
    BlockPass& pass, long long limit, bool stopBeforeHeaders, bool carriageReturns, int lineEnd,
    const unsigned char* end) {
  PassOverWholeBlocksWith<WideMasks>(pass, limit, stopBeforeHeaders, carriageReturns, lineEnd, end);
}
#endif

void PassOverWholeBlocks(BlockPass& pass, long long limit, bool stopBeforeHeaders,
                         bool carriageReturns, int lineEnd, const unsigned char* end) {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool wide = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
           __builtin_cpu_supports("bmi");
  }();
  if (wide && wideShortcuts) {
    PassOverWholeBlocksWide(pass, limit, stopBeforeHeaders, carriageReturns, lineEnd, end);
    return;
  }
#endif
  PassOverWholeBlocksWith<PlainMasks>(pass, limit, stopBeforeHeaders, carriageReturns, lineEnd,
                                      end);
}

// The quick way over whole lines that lie in the buffer, from a line start, up to `limit` of them.
// It stops before a line whose end is not in the buffer (with carriage returns, nor the byte after
// it), before one that holds a line feed outside a line end (the careful readers know what such a
// byte does to its line), and, with `stopBeforeHeaders`, before a line whose first byte may begin
// a header line. Returns how many lines were passed over.
//
// Blocks in which nothing needs a look go by whole: their line ends counted, the first bytes of
// the lines that begin in them tested at once. A block with more in it is walked line by line.
long long PassOverWholeLines(long long limit, bool stopBeforeHeaders) {
  if (!shortcuts || reader.afterLoneLineFeed || reader.pos >= reader.len || limit <= 0) return 0;
  const unsigned char* const end = buffer + reader.len;
  const bool carriageReturns = !reader.lineFeedEnds;
  const int lineEnd = reader.lineEnd;
  const auto stopsAt = [&](const unsigned char* start) {
    return (stopBeforeHeaders && kMayBeginHeaderLine[*start]) ||
           (carriageReturns && *start == kLineFeed);
  };
  const unsigned char* line = buffer + reader.pos;
  if (stopsAt(line)) return 0;
  long long passed = 0;
  bool stopped = false;
  BlockPass pass{line, line, 0};
  while (!stopped && pass.block < end) {
    std::uint64_t ends;
    std::uint64_t lineFeeds;
    PassOverWholeBlocks(pass, limit, stopBeforeHeaders, carriageReturns, lineEnd, end);
    const unsigned char* const block = pass.block;
    line = pass.line;
    passed = pass.passed;
    // The current line may begin where a whole block ended, and has not been looked at then.
    if (block >= end || stopsAt(line)) break;
    // This block line by line, from the current line, which may have begun in an earlier block.
    const std::size_t first = line > block ? static_cast<std::size_t>(line - block) : 0;
    if (first >= kBlockSize) {
      pass.block += kBlockSize;
      continue;
    }
    LineEndMasks(block, lineEnd, ends, lineFeeds);
    const std::uint64_t inData = LowBits(static_cast<std::size_t>(end - block));
    // A line feed that does not directly follow a carriage return is a lone one.
    std::uint64_t lone = 0;
    if (carriageReturns) {
      const std::uint64_t afterReturn =
          (ends << 1) | (block > buffer && block[-1] == kCarriageReturn ? 1 : 0);
      lone = lineFeeds & ~afterReturn & inData & ~LowBits(first);
    }
    ends &= inData & ~LowBits(first);
    while (ends != 0) {
      const std::size_t at = static_cast<std::size_t>(std::countr_zero(ends));
      const unsigned char* next = block + at + 1;
      if ((lone & LowBits(at)) != 0) {
        stopped = true;
        break;
      }
      if (carriageReturns) {
        if (next < end) {
          next += *next == kLineFeed;
        } else if (!reader.noMoreData) {
          stopped = true;
          break;
        }
      }
      ++passed;
      line = next;
      if (passed >= limit || line >= end || stopsAt(line)) {
        stopped = true;
        break;
      }
      const std::uint64_t done = LowBits(static_cast<std::size_t>(line - block));
      ends &= ~done;
      lone &= ~done;
    }
    // The line goes on into the next block: a lone line feed in it stops the pass here.
    if (lone != 0) stopped = true;
    pass = BlockPass{block + kBlockSize, line, passed};
  }
  if (passed > 0) {
    reader.pos = static_cast<std::size_t>(line - buffer);
    reader.afterLoneLineFeed = false;
    reader.lineOpen = false;
  }
  return passed;
}

// The field readers of a line kind: a field the line no longer has is an empty text or 0.
std::string NextText() {
  if (!reader.lineOpen) return {};
  SkipBlanksBeforeText();
  if (Peek() == kNoCharacter) {
    reader.lineOpen = false;
    return {};
  }
  return ScanTextField();
}

Single NextNumber() {
  if (!reader.lineOpen) return 0;
  SkipBlanks();
  if (Peek() == kNoCharacter) {
    reader.lineOpen = false;
    return 0;
  }
  return ScanNumberField();
}

// The first field of a line; "" for a blank line, also for one of dropped bytes at the file's end.
std::string ReadTag() {
  SkipBlanksBeforeText();
  if (Peek() == kNoCharacter) {
    reader.lineOpen = false;
    return {};
  }
  return ScanTextField();
}

// Fields beyond those of the line's kind are passed over.
void PassOverRestOfLine() {
  if (reader.lineOpen && Peek() != kNoCharacter) PassOverLine();
  reader.lineOpen = false;
}

// Whether the line ahead can be a header line; any other line is passed over without its tag
// being read.
bool LineMayBeHeader() {
  SkipBlanksBeforeText();
  const int c = Peek();
  return c == kNoCharacter || CanBeginHeaderTag(c) || IsLineEnd(c);
}

// The first three characters of the tag (the whole tag when shorter), in upper case.
bool TagBeginsWith(const std::string& tag, std::string_view three) {
  return SameIgnoringCase(std::string_view(tag).substr(0, 3), three);
}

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
// would give and returns the byte after the number; nullptr for anything else, which the field
// readers then read. The NUL after the data stops every loop here.
[[gnu::always_inline]] inline const unsigned char* ReadPlainNumber(const unsigned char* q,
                                                                   int lineEnd, Single& value) {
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
    value = mantissa == 0 ? 0.0f : static_cast<Single>(negative ? -parsed : parsed);
    return q;
  }
  double parsed;
  const auto result = fast_float::from_chars(reinterpret_cast<const char*>(digits),
                                             reinterpret_cast<const char*>(q), parsed);
  if (result.ec != std::errc() || result.ptr != reinterpret_cast<const char*>(q)) return nullptr;
  // Far from the end of the single range, where "Overflow" is for the field readers to report.
  if (!(parsed < 1e38)) return nullptr;
  value = StoreNumber(negative ? -parsed : parsed);
  return q;
}

// Data lines as the load's field readers would read them, in one go, one after the other from a
// line start: each a TXS tag and two plain numbers, the whole line in the buffer. Stores their
// points in t[0], y[0], t[1]... up to `room` of them and returns how many; stops, with nothing
// of it consumed, at the first line that is not such a line.
[[gnu::noinline]] int ReadPlainDataLines(Single* t, Single* y, int room) {
  if (!shortcuts || reader.afterLoneLineFeed) return 0;
  const unsigned char* p = buffer + reader.pos;
  const unsigned char* const end = buffer + reader.len;
  const int lineEnd = reader.lineEnd;
  const bool carriageReturns = lineEnd == kCarriageReturn;
  const bool moreData = !reader.noMoreData;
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
    // The line end, and the line feed after a carriage return, which must be in view as well.
    ++q;
    if (carriageReturns) {
      if (q < end) {
        q += *q == kLineFeed;
      } else if (moreData) {
        break;
      }
    }
    t[read] = values[0];
    y[read] = values[1];
    p = q;
  }
  if (read > 0) {
    reader.pos = static_cast<std::size_t>(p - buffer);
    reader.lineOpen = false;
  }
  return read;
}

// The directory entry of dir that the component names: the one spelled as typed, otherwise the
// first in byte order of those equal to it ignoring the case of a to z; "" when none is.
std::string MatchDirectoryEntry(const std::string& dir, const std::string& component) {
  struct stat info;
  const std::string typed = dir + component;
  if (::lstat(typed.c_str(), &info) == 0) return component;
  DIR* listing = ::opendir(dir.empty() ? "." : dir.c_str());
  if (listing == nullptr) return {};
  std::string best;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (SameIgnoringCase(name, component) && (best.empty() || name < best)) best = name;
  }
  ::closedir(listing);
  return best;
}

[[noreturn]] void ReportOpenFailure(int error, const std::string& path) {
  switch (error) {
    case ENOENT: {
      const std::size_t slash = path.find_last_of('/');
      const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
      struct stat info;
      if (::stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) FatalError("File not found");
      FatalError("Path not found");
    }
    case ENOTDIR:
    case ELOOP:
      FatalError("Path not found");
    case ENAMETOOLONG:
    case EINVAL:
      FatalError("Bad file name");
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
      FatalError("Permission denied");
    default:
      FatalError("Path/File access error");
  }
}

void CloseFile() {
  if (reader.fd >= 0) ::close(reader.fd);
  reader = ReaderState{};
}

// True when another program holds a lock that keeps readers out (a POSIX write lock or an
// exclusive flock).
bool LockedByAnotherProgram(int fd) {
  struct flock probe = {};
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  if (::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) return true;
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) return errno == EWOULDBLOCK;
  ::flock(fd, LOCK_UN);
  return false;
}

// Opens the file at its first byte, the line-end rule not yet known.
void OpenFile(const std::string& fileName) {
  CloseFile();
  if (fileName.empty()) FatalError("Bad file name");
  // Non-blocking so that a named pipe given as the data file cannot hang the open; on a regular
  // file, the only kind read further, it changes nothing.
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  // A name that opens as typed is what ResolveFileName would give (every part of it exists as
  // spelled), so the look-up of each part is left for the names that do not.
  int fd = ::open(fileName.c_str(), kFlags);
  if (fd < 0) {
    const std::string path = ResolveFileName(fileName);
    fd = ::open(path.c_str(), kFlags);
    if (fd < 0) ReportOpenFailure(errno, path);
  }
  struct stat info;
  // Only a regular file can be read again from its beginning at every load.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    FatalError("Path/File access error");
  }
  if (LockedByAnotherProgram(fd)) {
    ::close(fd);
    FatalError("Permission denied");
  }
  reader.fd = fd;
  reader.opened = info;
  reader.noMoreData = false;
}

// Device, inode, size, and the modification and status-change times: a write changes the last
// two, and setting the modification time back changes the status-change time.
IndexedFileData IdentityOfOpenFile() {
  IndexedFileData file;
  file.Known = true;
  file.Device = static_cast<unsigned long long>(reader.opened.st_dev);
  file.Inode = static_cast<unsigned long long>(reader.opened.st_ino);
  file.Size = static_cast<long long>(reader.opened.st_size);
  file.ModifiedSeconds = static_cast<long long>(reader.opened.st_mtim.tv_sec);
  file.ModifiedNanoseconds = static_cast<long long>(reader.opened.st_mtim.tv_nsec);
  file.ChangedSeconds = static_cast<long long>(reader.opened.st_ctim.tv_sec);
  file.ChangedNanoseconds = static_cast<long long>(reader.opened.st_ctim.tv_nsec);
  return file;
}

bool SameFile(const IndexedFileData& a, const IndexedFileData& b) {
  return a.Known && b.Known && a.Device == b.Device && a.Inode == b.Inode && a.Size == b.Size &&
         a.ModifiedSeconds == b.ModifiedSeconds && a.ModifiedNanoseconds == b.ModifiedNanoseconds &&
         a.ChangedSeconds == b.ChangedSeconds && a.ChangedNanoseconds == b.ChangedNanoseconds;
}

}  // namespace

namespace DataFileReader {

void Open(const std::string& fileName) {
  OpenFile(fileName);
  SettleLineEnds();
}

std::string ReadTextField() {
  SkipBlanksBeforeText();
  if (Peek() == kNoCharacter) FatalError("Input past end of file");
  return ScanTextField();
}

Single ReadNumberField() {
  SkipBlanks();
  if (Peek() == kNoCharacter) FatalError("Input past end of file");
  return ScanNumberField();
}

std::string ReadLine() {
  if (Peek() == kNoCharacter) FatalError("Input past end of file");
  std::string text;
  for (int c = Peek(); c != kNoCharacter; c = Peek()) {
    if (IsLineEnd(c)) {
      ConsumeLineEnd();
      break;
    }
    Keep(text, c);
    Advance();
  }
  reader.lineOpen = false;
  return text;
}

bool AtEndOfFile() {
  return Peek() == kNoCharacter;
}

void Close() {
  CloseFile();
}

}  // namespace DataFileReader

std::string WithDefaultExtension(std::string_view name) {
  std::string completed(name);
  // Only the file's own name counts: a point in a folder's name (./ensaio, ~/.local/ensaio,
  // lote.3/ensaio) says nothing of the file's extension.
  const std::size_t slash = completed.find_last_of('/');
  const std::size_t own = slash == std::string::npos ? 0 : slash + 1;
  if (completed.find('.', own) == std::string::npos) completed += ".ZNK";
  return completed;
}

std::string CompleteDataFileName(std::string_view argument) {
  const std::size_t first = argument.find_first_not_of(' ');
  return WithDefaultExtension(
      UpperCaseLetters(argument.substr(first == std::string_view::npos ? argument.size() : first)));
}

std::string ResolveFileName(const std::string& name) {
  std::string resolved;
  bool lookUp = true;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = name.find('/', start);
    const std::size_t end = slash == std::string::npos ? name.size() : slash;
    std::string component = name.substr(start, end - start);
    if (lookUp && !component.empty() && component != "." && component != "..") {
      std::string entry = MatchDirectoryEntry(resolved, component);
      // Nothing matches: the rest stays as typed, and the open tells what is missing.
      if (entry.empty()) {
        lookUp = false;
      } else {
        component = std::move(entry);
      }
    }
    resolved += component;
    if (slash == std::string::npos) break;
    resolved += '/';
    start = slash + 1;
  }
  return resolved;
}

void ResetSampleTable() {
  SampleTable = SampleTableData{};
}

void ResetLoadedSample() {
  LoadedSample = LoadedSampleData{};
}

long long DataFileBytesRead() {
  return bytesRead;
}

void UseReaderShortcuts(ReaderShortcuts which) {
  shortcuts = which != ReaderShortcuts::kNone;
  wideShortcuts = which == ReaderShortcuts::kAll;
}

namespace {

// One pass of the index over the open file, from its beginning. Returns how many header lines
// came after the table was full.
long long IndexOpenFile() {
  auto& table = SampleTable;
  table.SampleCount = 0;
  for (int i = 1; i <= kMaxSamples; ++i) {
    table.HeaderLine[i] = 0;
    table.HeaderOffset[i] = 0;
    table.SampleName[i].clear();
    table.Selected[i] = 0;
  }
  long long line = 0;
  long long dropped = 0;
  while (!DataFileReader::AtEndOfFile()) {
    // Most lines are data lines: they go by in bulk, counted, without a field being read.
    const long long plain = PassOverWholeLines(LLONG_MAX - line, true);
    line += plain;
    if (plain > 0) continue;
    ++line;
    const long long offset = reader.bufferStart + static_cast<long long>(reader.pos);
    if (!LineMayBeHeader()) {
      PassOverLine();
      reader.lineOpen = false;
      continue;
    }
    const std::string tag = ReadTag();
    if (TagBeginsWith(tag, "AMO")) {
      if (table.SampleCount < kMaxSamples && line <= INT_MAX) {
        std::string name = NextText();
        NextText();
        NextNumber();
        NextNumber();
        NextText();
        ++table.SampleCount;
        table.HeaderLine[table.SampleCount] = static_cast<int>(line);
        table.HeaderOffset[table.SampleCount] = offset;
        table.Selected[table.SampleCount] = 0;
        table.SampleName[table.SampleCount] = std::move(name);
      } else {
        ++dropped;
      }
    }
    // A blank line has been consumed with its tag; other lines (and data lines) are passed over.
    PassOverRestOfLine();
  }
  return dropped;
}

// For a file the index read and that has not changed since: the reading position at the header
// line of sample s, under the line-end rule the index found, with its tag and name read. False
// when that is not what is there.
bool SeekToIndexedHeader(int s, std::string& tag, std::string& name) {
  const auto& table = SampleTable;
  const IndexedFileData& indexed = table.IndexedFile;
  const long long offset = table.HeaderOffset[s];
  if (!shortcuts || !SameFile(indexed, IdentityOfOpenFile()) || offset < 0 ||
      offset >= indexed.Size) {
    return false;
  }
  SetLineFeedEnds(indexed.LineFeedEnds);
  // From the byte before the header, so that the line end before it is seen; at first no
  // further than the next header and a little beyond, where the block has usually ended.
  const long long from = offset > 0 ? offset - 1 : 0;
  const long long next = s < table.SampleCount && table.HeaderOffset[s + 1] > offset
                             ? table.HeaderOffset[s + 1]
                             : indexed.Size;
  Rewind(from);
  reader.nextRead = static_cast<std::size_t>(std::min<long long>(
      next - from + static_cast<long long>(kBlockSize), static_cast<long long>(kBufferSize)));
  if (!FillBuffer()) return false;
  if (offset > 0) {
    if (buffer[0] != reader.lineEnd && buffer[0] != kLineFeed) return false;
    reader.pos = 1;
  }
  tag = ReadTag();
  if (!TagBeginsWith(tag, "AMO")) return false;
  name = NextText();
  return name == table.SampleName[s];
}

}  // namespace

void BuildSampleIndex() {
  const FatalErrorPlace place("index");
  SampleTable.IndexedFile = IndexedFileData{};
  OpenFile(SampleTable.DataFileName);
  const IndexedFileData identity = IdentityOfOpenFile();
  long long dropped = 0;
  for (;;) {
    try {
      dropped = IndexOpenFile();
      break;
    } catch (const CarriageReturnFound&) {
      // The lines read so far end at carriage returns after all: the file is read again under
      // the format's own rule.
      Rewind(0);
      SetLineFeedEnds(false);
      reader.lineFeedEndsAssumed = false;
      reader.droppedLineFeedSeen = false;
    }
  }
  const bool lineFeedEnds = reader.lineFeedEnds;
  const bool loneLineFeeds = reader.droppedLineFeedSeen && !lineFeedEnds;
  DataFileReader::Close();
  SampleTable.IndexedFile = identity;
  SampleTable.IndexedFile.LineFeedEnds = lineFeedEnds;
  if (loneLineFeeds) {
    std::fprintf(stderr,
                 "ZORNIKAT: %s ends its lines with carriage returns but also holds line feeds "
                 "alone; these end no line, so the text after each is read as part of the line "
                 "before it.\n",
                 SampleTable.DataFileName.c_str());
  }
  if (dropped > 0) {
    std::fprintf(stderr,
                 "ZORNIKAT: %s holds %lld samples; only the first %d are listed, the rest are "
                 "left out.\n",
                 SampleTable.DataFileName.c_str(), kMaxSamples + dropped, kMaxSamples);
  }
}

void LoadSample(int s) {
  const FatalErrorPlace place("load");
  const auto& table = SampleTable;
  auto& loaded = LoadedSample;
  int count = 0;
  long long dropped = 0;
  if (s >= 1 && s <= table.SampleCount) {
    OpenFile(table.DataFileName);
    std::string tag;
    std::string name;
    if (!SeekToIndexedHeader(s, tag, name)) {
      // Another file, or one changed since the index: from its beginning, by line numbers.
      Rewind(0);
      SettleLineEnds();
      for (long long j = 1; j < table.HeaderLine[s]; ++j) {
        const long long passed = PassOverWholeLines(table.HeaderLine[s] - j, false);
        if (passed > 0) {
          j += passed - 1;
          continue;
        }
        if (DataFileReader::AtEndOfFile()) FatalError("Input past end of file");
        PassOverLine();
      }
      // The file has become shorter since it was indexed.
      if (DataFileReader::AtEndOfFile()) FatalError("Input past end of file");
      tag = ReadTag();
      name = NextText();
    }
    loaded.SampleHeader.Tag = std::move(tag);
    loaded.SampleHeader.SampleName = std::move(name);
    loaded.SampleHeader.ThirdField = NextText();
    loaded.SampleHeader.FourthField = NextNumber();
    loaded.SampleHeader.HeatingRate = NextNumber();
    loaded.SampleHeader.HeaderNote = NextText();
    PassOverRestOfLine();
    // The block ends at a line whose whole tag is AMO or FIM, or at the end of the file; a header
    // that is the file's last line thus gives a sample without points.
    while (!DataFileReader::AtEndOfFile()) {
      // Plain data lines straight into the arrays; past their end, only counted.
      Single spareT[64];
      Single spareY[64];
      const bool room = count < kMaxPoints;
      const int plain =
          room ? ReadPlainDataLines(loaded.T + count + 1, loaded.Y + count + 1, kMaxPoints - count)
               : ReadPlainDataLines(spareT, spareY, 64);
      if (plain > 0) {
        if (room) {
          count += plain;
        } else {
          dropped += plain;
        }
        continue;
      }
      const std::string lineTag = ReadTag();
      if (SameIgnoringCase(lineTag, "FIM") || SameIgnoringCase(lineTag, "AMO")) break;
      const bool point = TagBeginsWith(lineTag, "TXS");
      // The numbers of points beyond the arrays are not read.
      Single temperature = 0;
      Single value = 0;
      if (point && count < kMaxPoints) {
        temperature = NextNumber();
        value = NextNumber();
      }
      PassOverRestOfLine();
      if (!point) continue;
      if (count < kMaxPoints) {
        ++count;
        loaded.T[count] = temperature;
        loaded.Y[count] = value;
      } else {
        ++dropped;
      }
    }
    DataFileReader::Close();
  }
  loaded.N = count;
  // Nothing of an earlier, longer sample stays above N.
  for (int i = loaded.N + 1; i <= kMaxPoints; ++i) {
    loaded.T[i] = 0;
    loaded.Y[i] = 0;
  }
  if (dropped > 0) {
    std::fprintf(stderr,
                 "ZORNIKAT: sample %d (header on line %d of %s) has %lld data lines; only the "
                 "first %d are loaded.\n",
                 s, table.HeaderLine[s], table.DataFileName.c_str(), kMaxPoints + dropped,
                 kMaxPoints);
  }
}

}  // namespace zk
