// The line pass: line ends found by memchr over a line, and by bit masks of 64-byte blocks over
// many. The block kernel is line_kernel.h, built here once for the baseline x86-64 (SSE2, or plain
// bytes elsewhere) and once for the processors with 32-byte compares, chosen when the program
// runs.
#include "datafile/line_pass.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZK_WIDE_LINE_PASS 1
#endif

#include "datafile/byte_reader.h"
#include "datafile/fields.h"

namespace zk::datafile_detail {
namespace {

// Bytes [from, to) of one line, passed over, where the pass began outside quotes: a line feed
// among them outside a quoted text is one alone. Only a segment that holds a line feed is looked
// at byte by byte; in a line longer than the buffer, quotes are counted from where its part in
// the buffer begins.
void NoteDroppedLineFeeds(const unsigned char* from, const unsigned char* to) {
  if (Reader.lineFeedEnds || Reader.droppedLineFeedSeen) return;
  const void* lineFeed = std::memchr(from, kLineFeed, static_cast<std::size_t>(to - from));
  if (lineFeed == nullptr) return;
  bool quoted = false;
  for (const unsigned char* p = from; p < to; ++p) {
    if (*p == kQuote) quoted = !quoted;
    if (*p == kLineFeed && !quoted) {
      Reader.droppedLineFeedSeen = true;
      return;
    }
  }
}

// The first bytes of a line that the careful readers must see: those that can begin a header tag
// and those that are skipped before a tag (a blank, NUL).
constexpr auto kMayBeginHeaderLine = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = CanBeginHeaderTag(c) || c == kBlank || c == 0;
  return table;
}();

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

// The baseline x86-64: 16-byte compares, and bits counted without the popcnt instruction, which
// it lacks (the library's popcount becomes a call there). Elsewhere a byte at a time.
namespace baseline {

#if defined(__SSE2__)
struct Bytes {
  using Vector = __m128i;
  static constexpr int kWidth = 16;
  static Vector Zero() { return _mm_setzero_si128(); }
  static Vector Load(const unsigned char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  }
  static Vector Splat(int byte) { return _mm_set1_epi8(static_cast<char>(byte)); }
  static Vector Equal(Vector a, Vector b) { return _mm_cmpeq_epi8(a, b); }
  static Vector Or(Vector a, Vector b) { return _mm_or_si128(a, b); }
  static unsigned MoveMask(Vector v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
};
#else
struct Bytes {
  using Vector = unsigned char;
  static constexpr int kWidth = 1;
  static Vector Zero() { return 0; }
  static Vector Load(const unsigned char* at) { return *at; }
  static Vector Splat(int byte) { return static_cast<Vector>(byte); }
  static Vector Equal(Vector a, Vector b) { return a == b ? 0xFF : 0; }
  static Vector Or(Vector a, Vector b) { return static_cast<Vector>(a | b); }
  static unsigned MoveMask(Vector v) { return v >> 7; }
};
#endif

inline long long CountBits(std::uint64_t bits) {
  bits -= (bits >> 1) & 0x5555555555555555ULL;
  bits = (bits & 0x3333333333333333ULL) + ((bits >> 2) & 0x3333333333333333ULL);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<long long>((bits * 0x0101010101010101ULL) >> 56);
}

#include "datafile/line_kernel.h"

}  // namespace baseline

#if defined(ZK_WIDE_LINE_PASS)
// 32-byte compares and the popcnt, lzcnt and bmi instructions, on the processors that have them.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,popcnt,lzcnt,bmi"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,popcnt,lzcnt,bmi")
#endif
namespace wide {

struct Bytes {
  using Vector = __m256i;
  static constexpr int kWidth = 32;
  static Vector Zero() { return _mm256_setzero_si256(); }
  static Vector Load(const unsigned char* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  }
  static Vector Splat(int byte) { return _mm256_set1_epi8(static_cast<char>(byte)); }
  static Vector Equal(Vector a, Vector b) { return _mm256_cmpeq_epi8(a, b); }
  static Vector Or(Vector a, Vector b) { return _mm256_or_si256(a, b); }
  static unsigned MoveMask(Vector v) { return static_cast<unsigned>(_mm256_movemask_epi8(v)); }
};

inline long long CountBits(std::uint64_t bits) {
  return __builtin_popcountll(bits);
}

#include "datafile/line_kernel.h"

}  // namespace wide
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

void PassOverWholeBlocks(BlockPass& pass, long long limit, bool stopBeforeHeaders,
                         bool carriageReturns, int lineEnd, const unsigned char* end) {
#if defined(ZK_WIDE_LINE_PASS)
  static const bool haveWide = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
           __builtin_cpu_supports("bmi");
  }();
  if (haveWide && Shortcuts.wide) {
    wide::PassOverWholeBlocks(pass, limit, stopBeforeHeaders, carriageReturns, lineEnd, end);
    return;
  }
#endif
  baseline::PassOverWholeBlocks(pass, limit, stopBeforeHeaders, carriageReturns, lineEnd, end);
}

}  // namespace

void PassOverLine() {
  for (;;) {
    if (Reader.pos >= Reader.len && !FillBuffer()) break;
    unsigned char* const start = Buffer + Reader.pos;
    const std::size_t count = Reader.len - Reader.pos;
    auto* hit = static_cast<unsigned char*>(std::memchr(start, Reader.lineEnd, count));
    if (!Reader.lineFeedEnds && !Reader.droppedLineFeedSeen) {
      NoteDroppedLineFeeds(start, hit == nullptr ? Buffer + Reader.len : hit);
    }
    if (hit == nullptr) {
      Reader.afterLoneLineFeed = Buffer[Reader.len - 1] == Reader.droppedLineFeed;
      Reader.pos = Reader.len;
      continue;
    }
    Reader.afterLoneLineFeed =
        hit > start ? hit[-1] == Reader.droppedLineFeed : Reader.afterLoneLineFeed;
    Reader.pos = static_cast<std::size_t>(hit - Buffer);
    if (IsLineEnd(Reader.lineEnd)) {
      ConsumeLineEnd();
      return;
    }
    Advance();
  }
  Reader.lineOpen = false;
}

void PassOverRestOfLine() {
  if (Reader.lineOpen && Peek() != kNoCharacter) PassOverLine();
  Reader.lineOpen = false;
}

// Blocks in which nothing needs a look go by whole: their line ends counted, the first bytes of
// the lines that begin in them tested at once. A block with more in it is walked line by line.
long long PassOverWholeLines(long long limit, bool stopBeforeHeaders) {
  if (!Shortcuts.any || Reader.afterLoneLineFeed || Reader.pos >= Reader.len || limit <= 0)
    return 0;
  const unsigned char* const end = Buffer + Reader.len;
  const bool carriageReturns = !Reader.lineFeedEnds;
  const int lineEnd = Reader.lineEnd;
  const auto stopsAt = [&](const unsigned char* start) {
    return (stopBeforeHeaders && kMayBeginHeaderLine[*start]) ||
           (carriageReturns && *start == kLineFeed);
  };
  const unsigned char* line = Buffer + Reader.pos;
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
    baseline::LineEndMasks(baseline::Block(block), lineEnd, ends, lineFeeds);
    const std::uint64_t inData = LowBits(static_cast<std::size_t>(end - block));
    // A line feed that does not directly follow a carriage return is a lone one.
    std::uint64_t lone = 0;
    if (carriageReturns) {
      const std::uint64_t afterReturn =
          (ends << 1) | (block > Buffer && block[-1] == kCarriageReturn ? 1 : 0);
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
        } else if (!Reader.noMoreData) {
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
    Reader.pos = static_cast<std::size_t>(line - Buffer);
    Reader.afterLoneLineFeed = false;
    Reader.lineOpen = false;
  }
  return passed;
}

}  // namespace zk::datafile_detail
