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
};
inline SelectionData Selection;
void ResetSelection();

// Lists the sample names; returns when O or C is pressed, with Selected, ModeKey and ViewMode set.
void ShowSelectionScreen();

}  // namespace zk
