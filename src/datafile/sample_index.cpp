// The index pass: the whole file read once, the sample table filled with every header's line
// number, byte offset and name, and the file's identity kept for the loads.
#include <climits>
#include <string>

#include "base/fatal_error.h"
#include "datafile/byte_reader.h"
#include "datafile/datafile.h"
#include "datafile/fields.h"
#include "datafile/line_pass.h"

namespace zk {

using namespace datafile_detail;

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
  while (Peek() != kNoCharacter) {
    // Most lines are data lines: they go by in bulk, counted, without a field being read.
    const long long plain = PassOverWholeLines(LLONG_MAX - line, true);
    line += plain;
    if (plain > 0) continue;
    ++line;
    const long long offset = Reader.bufferStart + static_cast<long long>(Reader.pos);
    if (!LineMayBeHeader()) {
      PassOverLine();
      Reader.lineOpen = false;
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

}  // namespace

DataFileNotices BuildSampleIndex(const std::string& fileName) {
  const FatalErrorPlace place("index");
  SampleTable.IndexedFile = IndexedFileData{};
  OpenFile(fileName);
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
      Reader.lineFeedEndsAssumed = false;
      Reader.droppedLineFeedSeen = false;
    }
  }
  const bool lineFeedEnds = Reader.lineFeedEnds;
  const bool loneLineFeeds = Reader.droppedLineFeedSeen && !lineFeedEnds;
  CloseFile();
  SampleTable.IndexedFile = identity;
  SampleTable.IndexedFile.LineFeedEnds = lineFeedEnds;
  DataFileNotices notices;
  if (loneLineFeeds) notices.push_back({DataFileNoticeKind::kLoneLineFeeds, fileName, 0, 0, 0});
  if (dropped > 0) {
    notices.push_back({DataFileNoticeKind::kSamplesLeftOut, fileName, kMaxSamples + dropped, 0, 0});
  }
  return notices;
}

}  // namespace zk
