// The resets of the run's data as the file gives it.
#include "datafile/sample_table.h"

#include <algorithm>
#include <iterator>

namespace zk {

void ResetSampleTable() {
  SampleTable = SampleTableData{};
}

void ResetLoadedSample() {
  LoadedSample = LoadedSampleData{};
  std::fill(std::begin(LoadedSample.Time) + 1, std::end(LoadedSample.Time), kNoTime);
}

}  // namespace zk
