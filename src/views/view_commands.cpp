// The commands of the plot screen: C for the curvature view, P for the next ticked sample, V for
// the previous one, F to end. They steer the sample loop only through CurrentSample.
#include <string>

#include "datafile/sample_table.h"
#include "display/screen.h"
#include "views/plot_coordinates.h"
#include "views/views.h"

namespace zk {
namespace {

bool IsCommand(const std::string& key) {
  return IsLetter(key, 'C') || IsLetter(key, 'P') || IsLetter(key, 'V') || IsLetter(key, 'F');
}

// The added keys and the mouse act on the plot at once; every other key, arrows included, is
// dropped. An empty poll lets the key service nap.
void ReadCommandKey() {
  for (;;) {
    PlotView.ViewKey = PollKey();
    if (IsCommand(PlotView.ViewKey)) return;
    TakeAddedKey(PlotView.ViewKey);
    TakeMouseEvents();
  }
}

}  // namespace

void WaitViewCommand() {
  auto& v = PlotView;
  for (;;) {
    ReadCommandKey();
    if (IsLetter(v.ViewKey, 'C')) ShowCurvatureView();
    // On the last sample of the file there is nothing to go on to: the same screen waits again,
    // with a curvature view that was drawn left standing.
    if (IsLetter(v.ViewKey, 'P') && v.CurrentSample == SampleTable.SampleCount) {
      Beep();
      continue;
    }
    break;
  }

  if (IsLetter(v.ViewKey, 'V')) {
    int backTarget = v.CurrentSample;
    const int limit = v.CurrentSample - 1;
    for (int j = 1; j <= limit; ++j) {
      if (j < kTableSize && SampleTable.Selected[j] == 1) backTarget = j;
    }
    // The loop's step adds 1 and so lands on the target.
    v.CurrentSample = backTarget - 1;
  }
  if (IsLetter(v.ViewKey, 'F')) v.CurrentSample = SampleTable.SampleCount;
}

}  // namespace zk
