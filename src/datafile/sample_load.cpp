// The sample load: one sample's header and points, straight from its header's offset when the
// file is the one the index read, by line numbers from the beginning of the file otherwise.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "base/fatal_error.h"
#include "base/text.h"
#include "datafile/byte_reader.h"
#include "datafile/datafile.h"
#include "datafile/fields.h"
#include "datafile/line_pass.h"
#include "datafile/plain_lines.h"

namespace zk {

using namespace datafile_detail;

namespace {

// Whether LoadedSample.Time may hold anything but kNoTime above index 0: the times of the last
// load, or the zeros the record starts with. Only the load and ResetLoadedSample (which leaves no
// time) write Time, so after a load without times the next one has nothing to clear.
bool TimesToClear = true;

// For a file the index read and that has not changed since: the reading position at the header
// line of sample s, under the line-end rule the index found, with its tag and name read. False
// when that is not what is there.
bool SeekToIndexedHeader(int s, std::string& tag, std::string& name) {
  const auto& table = SampleTable;
  const IndexedFileData& indexed = table.IndexedFile;
  const long long offset = table.HeaderOffset[s];
  if (!Shortcuts.any || !SameFile(indexed, IdentityOfOpenFile()) || offset < 0 ||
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
  Reader.nextRead = static_cast<std::size_t>(std::min<long long>(
      next - from + static_cast<long long>(kBlockSize), static_cast<long long>(kBufferSize)));
  if (!FillBuffer()) return false;
  if (offset > 0) {
    if (Buffer[0] != Reader.lineEnd && Buffer[0] != kLineFeed) return false;
    Reader.pos = 1;
  }
  tag = ReadTag();
  if (!TagBeginsWith(tag, "AMO")) return false;
  name = NextText();
  return name == table.SampleName[s];
}

}  // namespace

DataFileNotices LoadSample(const std::string& fileName, int s) {
  const FatalErrorPlace place("load");
  const auto& table = SampleTable;
  auto& loaded = LoadedSample;
  int count = 0;
  long long dropped = 0;
  // A point has no time until a time line gives it one; most files give none at all.
  if (TimesToClear) {
    std::memset(loaded.Time + 1, 0xFF, sizeof loaded.Time - sizeof loaded.Time[0]);
    TimesToClear = false;
  }
  loaded.HasTimes = false;
  bool timesGiven = false;
  if (s >= 1 && s <= table.SampleCount) {
    OpenFile(fileName);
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
        if (Peek() == kNoCharacter) FatalError("Input past end of file");
        PassOverLine();
      }
      // The file has become shorter since it was indexed.
      if (Peek() == kNoCharacter) FatalError("Input past end of file");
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
    // The points beyond the arrays are only counted; the spares take what the quick reader reads
    // of them.
    Single spareT[64];
    Single spareY[64];
    double spareTime[64];
    // Where the time of the point before goes, while a time line may still give it: from its data
    // line over blank lines up to the next other line.
    double* timeSlot = nullptr;
    // The block ends at a line whose whole tag is AMO or FIM, or at the end of the file; a header
    // that is the file's last line thus gives a sample without points.
    while (Peek() != kNoCharacter) {
      // Plain data lines and time lines straight into the arrays.
      const bool room = count < kMaxPoints;
      const PlainLines plain =
          room ? ReadPlainLines(loaded.T + count + 1, loaded.Y + count + 1, loaded.Time + count + 1,
                                kMaxPoints - count, timeSlot)
               : ReadPlainLines(spareT, spareY, spareTime, 64, timeSlot);
      if (plain.points > 0 || plain.times > 0) {
        // Set at once: a load that ends in a fatal error must not leave its times behind.
        timesGiven |= plain.times > 0;
        TimesToClear |= timesGiven;
        if (room) {
          count += plain.points;
        } else {
          dropped += plain.points;
        }
        continue;
      }
      const std::string lineTag = ReadTag();
      if (SameIgnoringCase(lineTag, "FIM") || SameIgnoringCase(lineTag, "AMO")) break;
      const bool point = TagBeginsWith(lineTag, "TXS");
      const bool blank = lineTag.empty() && !Reader.lineOpen;
      // The numbers of points beyond the arrays are not read.
      Single temperature = 0;
      Single value = 0;
      if (point && count < kMaxPoints) {
        temperature = NextNumber();
        value = NextNumber();
      }
      if (!point && timeSlot != nullptr && SameIgnoringCase(lineTag, "TEM")) {
        double seconds;
        if (NextTime(seconds)) {
          *timeSlot = seconds;
          timesGiven = true;
          TimesToClear = true;
        }
      }
      PassOverRestOfLine();
      if (!point) {
        if (!blank) timeSlot = nullptr;
        continue;
      }
      if (count < kMaxPoints) {
        ++count;
        loaded.T[count] = temperature;
        loaded.Y[count] = value;
        timeSlot = loaded.Time + count;
      } else {
        ++dropped;
        timeSlot = spareTime;
      }
    }
    CloseFile();
  }
  loaded.N = count;
  // Nothing of an earlier, longer sample stays above N.
  for (int i = loaded.N + 1; i <= kMaxPoints; ++i) {
    loaded.T[i] = 0;
    loaded.Y[i] = 0;
  }
  // Times only when every point has one: a run of partial times is none to compute with.
  bool every = timesGiven && loaded.N > 0;
  for (int i = 1; every && i <= loaded.N; ++i) every = !std::isnan(loaded.Time[i]);
  loaded.HasTimes = every;
  DataFileNotices notices;
  if (dropped > 0) {
    notices.push_back({DataFileNoticeKind::kPointsLeftOut, fileName, kMaxPoints + dropped, s,
                       table.HeaderLine[s]});
  }
  return notices;
}

}  // namespace zk
