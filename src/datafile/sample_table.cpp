// The resets of the run's data as the file gives it.
#include "datafile/sample_table.h"

namespace zk {

void ResetSampleTable() {
  SampleTable = SampleTableData{};
}

void ResetLoadedSample() {
  LoadedSample = LoadedSampleData{};
}

}  // namespace zk
