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

// Every other key, arrows included, is dropped; an empty poll lets the key service nap.
void ReadCommandKey() {
  for (;;) {
    ViewKey = PollKey();
    if (IsCommand(ViewKey)) return;
  }
}

}  // namespace

void WaitViewCommand() {
  for (;;) {
    ReadCommandKey();
    if (IsLetter(ViewKey, 'C')) ShowCurvatureView();
    // On the last sample of the file there is nothing to go on to: the same screen waits again,
    // with a curvature view that was drawn left standing.
    if (IsLetter(ViewKey, 'P') && CurrentSample == SampleCount) {
      Beep();
      continue;
    }
    break;
  }

  if (IsLetter(ViewKey, 'V')) {
    int backTarget = CurrentSample;
    const int limit = CurrentSample - 1;
    for (int j = 1; j <= limit; ++j) {
      if (j < kTableSize && Selected[j] == 1) backTarget = j;
    }
    // The loop's step adds 1 and so lands on the target.
    CurrentSample = backTarget - 1;
  }
  if (IsLetter(ViewKey, 'F')) CurrentSample = SampleCount;
}

}  // namespace zk
