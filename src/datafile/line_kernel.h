// The line pass's kernel, written once and built once per instruction set: line_pass.cpp
// includes it inside each set's namespace, after that set's Bytes (a vector of bytes: Zero, Load,
// Splat, Equal, Or, MoveMask) and CountBits, and, for a set the program is not built for, inside
// a region that compiles it for that set. No include guard: each inclusion is another build of
// the same code.

// The vectors of one block.
inline constexpr int kParts = static_cast<int>(kBlockSize) / Bytes::kWidth;

// 64 bytes of the buffer, loaded once for every mask taken of them.
struct Block {
  explicit Block(const unsigned char* at) {
    for (int k = 0; k < kParts; ++k) part[k] = Bytes::Load(at + k * Bytes::kWidth);
  }
  Bytes::Vector part[kParts];
};

// The one mask of the line pass: bit i set where byte i of the block, with the bits of `fold`
// set in it, is one of the values.
template <typename... Values>
[[gnu::always_inline]] inline std::uint64_t Mask(const Block& block, int fold, Values... values) {
  std::uint64_t bits = 0;
  for (int k = 0; k < kParts; ++k) {
    const Bytes::Vector bytes =
        fold == 0 ? block.part[k] : Bytes::Or(block.part[k], Bytes::Splat(fold));
    Bytes::Vector found = Bytes::Zero();
    ((found = Bytes::Or(found, Bytes::Equal(bytes, Bytes::Splat(values)))), ...);
    bits |= static_cast<std::uint64_t>(Bytes::MoveMask(found)) << (k * Bytes::kWidth);
  }
  return bits;
}

// Bit i set where byte i is the line end, and where it is a line feed.
[[gnu::always_inline]] inline void LineEndMasks(const Block& block, int lineEnd,
                                                std::uint64_t& ends, std::uint64_t& lineFeeds) {
  ends = Mask(block, 0, lineEnd);
  lineFeeds = lineEnd == kLineFeed ? ends : Mask(block, 0, kLineFeed);
}

// The first bytes of the lines that begin here, tested at once: A and a, blank and NUL, the
// quote, the tab, each pair one value with bit 5 set (0x02 and ')' come with them, and only send
// a block to the walk line by line).
[[gnu::always_inline]] inline std::uint64_t MayBeginHeader(const Block& block) {
  return Mask(block, 0x20, 'a', kBlank, kQuote, kTab | 0x20);
}

// The blocks that go by whole: from pass.block, while the byte after the block is in the data
// too, the line ends counted, the lines that begin in the block tested on their first bytes.
// Stops at a block with a lone line feed, with a line that may be a header, or with more lines
// than the limit, which PassOverWholeLines then walks line by line.
void PassOverWholeBlocks(BlockPass& pass, long long limit, bool stopBeforeHeaders,
                         bool carriageReturns, int lineEnd, const unsigned char* end) {
  const unsigned char* at = pass.block;
  // Whether the byte before the block ended a line (at the first block: the line before the
  // current one), and whether it was a carriage return.
  std::uint64_t endBefore = at > Buffer && (at[-1] == lineEnd || at[-1] == kLineFeed) ? 1 : 0;
  std::uint64_t returnBefore = at > Buffer && at[-1] == kCarriageReturn ? 1 : 0;
  const int usual = kMayBeginHeaderLine[*pass.line] ? -1 : *pass.line;
  while (at + kBlockSize < end) {
    const Block block(at);
    std::uint64_t ends;
    std::uint64_t lineFeeds;
    LineEndMasks(block, lineEnd, ends, lineFeeds);
    std::uint64_t starts = (ends << 1) | endBefore;
    if (carriageReturns) {
      // A line feed that does not directly follow a carriage return is a lone one.
      if ((lineFeeds & ~((ends << 1) | returnBefore)) != 0) break;
      starts = (starts & ~lineFeeds) | (lineFeeds << 1);
    }
    const long long count = CountBits(ends);
    if (pass.passed + count > limit) break;
    if (stopBeforeHeaders) {
      // Most lines begin as the first one did (TXS): only the others need the full test.
      const std::uint64_t unusual = usual < 0 ? starts : starts & ~Mask(block, 0, usual);
      if (unusual != 0 && (unusual & MayBeginHeader(block)) != 0) break;
    }
    if (ends != 0) {
      pass.passed += count;
      pass.line = at + (63 - __builtin_clzll(ends)) + 1;
      if (carriageReturns && *pass.line == kLineFeed) ++pass.line;
    }
    endBefore = (ends | lineFeeds) >> 63;
    returnBefore = ends >> 63;
    at += kBlockSize;
  }
  pass.block = at;
}
