// The state a run starts from: every room's record back to its start, in one place, so that a
// second run in the same process (a test, a fuzz input) is a fresh run.
#include "analysis/analysis.h"
#include "datafile/sample_table.h"
#include "display/small_font.h"
#include "run/run.h"
#include "selection/selection.h"
#include "views/views.h"

namespace zk {

void ResetRunState() {
  ResetSampleTable();
  ResetLoadedSample();
  ResetCurveAnalysis();
  ResetTemperatureRange();
  ResetSelection();
  ResetPlotScale();
  ResetPlotView();
  ResetSmallFont();
  RunInput = RunInputData{};
}

}  // namespace zk
