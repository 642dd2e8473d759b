// The list screen on which samples are ticked and the plotting mode is chosen.
#pragma once

#include <string>

namespace zk {

// Original: the curves as measured; Corrected: with the baseline removed.
enum class ViewModes { Original, Corrected };

// The list screen's state and its result: the page and the cursor, and the key that closed the
// screen ("O", "o", "C" or "c") with what it means, kept for the whole run.
struct SelectionData {
  int PageFirst = 1;
  int CursorSample = 1;
  std::string ModeKey;
  ViewModes ViewMode = ViewModes::Original;
  // F in the overlay of key S: the run ends without a plot.
  bool EndRun = false;
};
inline SelectionData Selection;
void ResetSelection();

// Lists the sample names; returns when O or C is pressed, with Selected, ModeKey and ViewMode set.
// S shows the ticked samples overlaid, through ShowOverlayHook, when one is installed.
void ShowSelectionScreen();

// How the overlay of the ticked samples closes: V back to the list, P on to the plots of the
// ticked samples in the mode the overlay showed last, F the end of the run.
enum class OverlayExit { kBackToList, kShowSamples, kEndRun };
struct OverlayResult {
  OverlayExit exit = OverlayExit::kBackToList;
  bool corrected = false;
};
// Installed by the program: the overlay is drawn by the plot views, above this room.
using OverlayShower = OverlayResult (*)();
inline OverlayShower ShowOverlayHook = nullptr;

}  // namespace zk
