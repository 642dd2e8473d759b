// The headless backend: no window; keys from a script, a virtual clock, beeps counted, PNG output.
#pragma once

#include <string>
#include <vector>

#include "display/screen.h"

namespace zk {

// Installs the headless backend and starts from a clean state: the text mode, empty key buffer and
// script, no beeps, the virtual clock at startSeconds past midnight.
void UseHeadlessBackend(double startSeconds = 36000.0);

// Appends keys to the script; they enter the key buffer as the program polls.
void HeadlessAddKeys(const std::vector<std::string>& keys);
// Mouse events after the keys and events already in the script, in their order.
void HeadlessAddMouse(const std::vector<MouseEvent>& events);
// A press at (x1, y1) and a release at (x2, y2), pixels of the framebuffer; a click when the
// two are the same.
std::vector<MouseEvent> MouseDrag(int x1, int y1, int x2, int y2,
                                  MouseButton button = MouseButton::kLeft);
// Keys and mouse events left in the script or waiting in the buffers.
int HeadlessKeysLeft();
// Beeps sounded since UseHeadlessBackend.
int HeadlessBeepCount();
void HeadlessSetClock(double secondsSinceMidnight);

// Called at every poll of the keyboard and every reading of the clock: the moments at which a
// window would show a frame. For tests that follow a run frame by frame; nullptr for none.
using HeadlessFrameProbe = void (*)();
void HeadlessSetFrameProbe(HeadlessFrameProbe probe);

// Thrown when the program polls many times after the script has run out, so a test that forgot
// a key fails instead of hanging.
struct KeyScriptExhausted {};

// Writes the current screen as an indexed PNG in the standard VGA colours (two colours in the
// 640x200 mode). False when it cannot be written.
bool SavePng(const std::string& path);

}  // namespace zk
