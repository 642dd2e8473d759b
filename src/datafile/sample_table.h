// The run's data as the file gives it: the sample table of the file named on the command line,
// and the header and points of the sample last loaded. Plain structs that live for the whole run,
// each with one reset; the fields keep the program's own names.
#pragma once

#include <bit>
#include <string>

#include "base/arith.h"

namespace zk {

// Tables and point arrays have indices 0 to 960; index 0 is never used for a sample or a point.
inline constexpr int kTableSize = 961;
inline constexpr int kMaxSamples = 960;
inline constexpr int kMaxPoints = 960;

// The file as the index pass found it when it opened it. A load that finds the same file (same
// device, inode, size, modification and status-change times to the nanosecond) may go straight
// to a header's offset; any other file is read from its beginning, by line numbers.
struct IndexedFileData {
  bool Known = false;
  unsigned long long Device = 0;
  unsigned long long Inode = 0;
  long long Size = 0;
  long long ModifiedSeconds = 0;
  long long ModifiedNanoseconds = 0;
  long long ChangedSeconds = 0;
  long long ChangedNanoseconds = 0;
  // The file holds no carriage return (up to its end or its first Ctrl-Z), so its lines end at
  // line feeds; otherwise at carriage returns, as the format has it.
  bool LineFeedEnds = false;
};

// The file and its index: samples numbered from 1 in file order.
struct SampleTableData {
  // The file name as completed from the command line.
  std::string DataFileName;
  int SampleCount = 0;
  int HeaderLine[kTableSize] = {};          // line number, from 1, of each sample's header
  long long HeaderOffset[kTableSize] = {};  // byte offset in the file of that line's first byte
  std::string SampleName[kTableSize];       // second field of the header line, as read
  int Selected[kTableSize] = {};            // 1 when ticked on the selection screen
  IndexedFileData IndexedFile;
};
inline SampleTableData SampleTable;
// As at the start of a run: no file, no sample.
void ResetSampleTable();

// The six fields of a header line.
struct SampleHeaderFields {
  std::string Tag;
  std::string SampleName;
  std::string ThirdField;
  Single FourthField = 0;
  Single HeatingRate = 0;
  std::string HeaderNote;
};

// A point without a time: a NaN of all bits set, so that an array of them is one memset.
inline constexpr double kNoTime = std::bit_cast<double>(~0ULL);

// The sample last loaded: its header line and its N points, T and Y from index 1.
struct LoadedSampleData {
  SampleHeaderFields SampleHeader;
  int N = 0;
  Single T[kTableSize] = {};
  Single Y[kTableSize] = {};
  // The time of each point in seconds, when the file gives it: the TEM line after the point's
  // data line (blank lines between), read in double precision; kNoTime for a point without one,
  // and above N. HasTimes when every point 1 to N has a time. Nothing the viewer computes or draws
  // reads them.
  double Time[kTableSize] = {};
  bool HasTimes = false;
};
inline LoadedSampleData LoadedSample;
// As at the start of a run: no points, every element 0, no time.
void ResetLoadedSample();

}  // namespace zk
