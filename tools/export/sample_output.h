// The viewer's numbers of the sample just shown, as zornikat-export writes them: the CSV of its
// curves (--csv) and the summary (--summary), as key=value lines or as cells of --sample all.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/arith.h"

namespace exporttool {

// What an error line names after the message: the data file while it is read, the sample being
// worked on afterwards.
struct Subjects {
  std::string file;
  std::string sample;
};

// i,T,Y,TD,YC,D1,D2 for every point, and t where the file gives every point a time.
std::string CsvText();

// t8/5, the seconds from 800 to 500 degrees on cooling, and the mean cooling rate between them.
struct CoolingTimes {
  double t85 = 0;
  double rate = 0;
};

// The summary's values, as the analysis of the sample left them.
struct Summary {
  std::string name;
  zk::Single rate = 0;
  std::string note;
  int N = 0;
  int IMax = 0;
  zk::Single TMin = 0;
  zk::Single TMax = 0;
  zk::Single YMin = 0;
  zk::Single YMax = 0;
  zk::Single D2Min = 0;
  zk::Single D2Max = 0;
  std::optional<CoolingTimes> cooling;
};
Summary SampleSummary(int sample);

using KeyValues = std::vector<std::pair<std::string, std::string>>;
// The summary's keys with their values written out: names and notes as one line of UTF-8, each
// number as the shortest text that reads back as the same single.
KeyValues SummaryPairs(const Summary& summary);
// key=value lines.
std::string KeyLines(const KeyValues& pairs);

}  // namespace exporttool
