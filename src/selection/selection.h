// The list screen on which samples are ticked and the plotting mode is chosen.
#pragma once

namespace zk {

inline int PageFirst = 1;
inline int CursorSample = 1;

// Lists the sample names; returns when O or C is pressed, with Selected, ModeKey and ViewMode set.
void ShowSelectionScreen();

}  // namespace zk
