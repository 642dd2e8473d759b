// The run's data: the sample table, the header and points of the sample on screen, and the
// plotting mode chosen on the selection screen. Plain globals that live for the whole run.
#pragma once

#include <string>

#include "base/arith.h"

namespace zk {

// Tables and point arrays have indices 0 to 960; index 0 is never used for a sample or a point.
inline constexpr int kTableSize = 961;
inline constexpr int kMaxSamples = 960;
inline constexpr int kMaxPoints = 960;

// The file name as completed from the command line (".ZNK" appended when it holds no point).
inline std::string DataFileName;

// SampleTable: samples numbered from 1 in file order.
inline int SampleCount = 0;
inline int HeaderLine[kTableSize] = {};       // line number, from 1, of each sample's header
inline std::string SampleName[kTableSize];  // second field of the header line, as read
inline int Selected[kTableSize] = {};         // 1 when ticked on the selection screen

// SampleHeader: the six fields of the header line of the sample last loaded.
struct SampleHeaderFields {
  std::string Tag;
  std::string SampleName;
  std::string ThirdField;
  Single FourthField = 0;
  Single HeatingRate = 0;
  std::string HeaderNote;
};
inline SampleHeaderFields SampleHeader;

// CurveData as loaded: N points, T and Y from index 1.
inline int N = 0;
inline Single T[kTableSize] = {};
inline Single Y[kTableSize] = {};

// The key that closed the selection screen ("O", "o", "C" or "c"), and what it means.
enum class ViewModes { Original, Corrected };
inline std::string ModeKey;
inline ViewModes ViewMode = ViewModes::Original;

}  // namespace zk
