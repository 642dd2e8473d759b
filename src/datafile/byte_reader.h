// The byte reader under every other part of the room: the open file, its one buffer, the
// line-end rule, and the reading position that the field readers and the quick passes move.
// For the room's own files only; the rest of the program reads through datafile.h.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "datafile/sample_table.h"

namespace zk::datafile_detail {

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
  long long bufferStart = 0;   // offset in the file of Buffer[0]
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

extern ReaderState Reader;
// The data, then a NUL that FillBuffer puts after it, then spare bytes: a block of 64 bytes read
// from any position in the data stays inside the array.
alignas(64) extern unsigned char Buffer[kBufferSize + kBlockSize];

// The quick ways the index and the load may take: any at all, and the 32-byte compares among
// them. All of them unless a test turns them off, to compare the ways.
struct ShortcutsInUse {
  bool any = true;
  bool wide = true;
};
extern ShortcutsInUse Shortcuts;
// Bytes read from data files since the program started.
extern long long BytesRead;

// Lines end at line feeds (true) or at carriage returns, from now on.
void SetLineFeedEnds(bool lineFeeds);
// The next part of the file into the buffer, cut at a Ctrl-Z; false at the end of the file. The
// first buffer of a pass whose rule is not known yet decides it.
bool FillBuffer();
// Makes the line-end rule certain from the beginning of the file: the first buffer decides, and
// when it holds no carriage return, a look through the rest of the file.
void SettleLineEnds();
// Before the index acts on what it read under the assumption that lines end at line feeds (an
// "Overflow" that would end the run), the rest of the file decides whether they do.
void ConfirmLineFeedEnds();
// The reading position at the offset of the open file, with nothing read yet.
void Rewind(long long offset);

// Opens the file at its first byte, the line-end rule not yet known; every failure is fatal.
void OpenFile(const std::string& fileName);
void CloseFile();
// The open file's identity, as the index keeps it for the loads.
IndexedFileData IdentityOfOpenFile();
bool SameFile(const IndexedFileData& a, const IndexedFileData& b);

inline int Peek() {
  if (Reader.pos < Reader.len) return Buffer[Reader.pos];
  return FillBuffer() ? Buffer[Reader.pos] : kNoCharacter;
}

// Only after a Peek that returned a character.
inline void Advance() {
  Reader.afterLoneLineFeed = Buffer[Reader.pos] == Reader.droppedLineFeed;
  ++Reader.pos;
}

inline bool IsLineEnd(int c) {
  return c == Reader.lineEnd && !Reader.afterLoneLineFeed;
}

// Bytes that fields never see: NUL, a line feed outside a line end, and a carriage return that
// directly follows such a line feed.
inline bool IsDropped(int c) {
  return c == 0 || c == Reader.droppedLineFeed ||
         (c == kCarriageReturn && Reader.afterLoneLineFeed);
}

// Past a byte that IsDropped, outside quotes.
inline void Drop(int c) {
  if (c == Reader.droppedLineFeed) Reader.droppedLineFeedSeen = true;
  Advance();
}

// At a line end: consumes it, and a line feed directly after a carriage return.
inline void ConsumeLineEnd() {
  Advance();
  if (!Reader.lineFeedEnds && Peek() == kLineFeed) ++Reader.pos;
  Reader.afterLoneLineFeed = false;
  Reader.lineOpen = false;
}

}  // namespace zk::datafile_detail
