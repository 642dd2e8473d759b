// PLACEHOLDER until the display services are built.
#include "display/headless.h"
#include "display/screen.h"

namespace zk {
namespace {
// Default-constructed and touched by nothing else here, because the drawing calls below have empty
// bodies. It sits at namespace scope so that the reference CurrentFramebuffer returns stays valid.
Framebuffer fb;
}
void SetScreenMode(int) {}
void HideKeyLabels() {}
void ClearScreen() {}
void SetTextCursor(int, int) {}
void PrintText(std::string_view, bool) {}
void PrintNumber(float) {}
void PrintFormatted(std::string_view, float) {}
std::string FormatPlainNumber(float) { return {}; }
std::string FormatTemplate(std::string_view, float) { return {}; }
void SetPixel(float, float, float) {}
void ResetPixel(float, float) {}
void DrawLine(float, float, float, float, float, std::uint16_t, int) {}
// An empty string means that no key is waiting, so a caller looping until a key comes does not get
// out of its loop.
std::string PollKey() { return {}; }
float ClockSeconds() { return 0; }
void Beep() {}
bool WindowIsOpen() { return false; }
const Framebuffer& CurrentFramebuffer() { return fb; }
int PixelAt(int, int) { return 0; }
void UseHeadlessBackend(double) {}
void HeadlessAddKeys(const std::vector<std::string>&) {}
int HeadlessKeysLeft() { return 0; }
int HeadlessBeepCount() { return 0; }
void HeadlessSetClock(double) {}
bool SavePng(const std::string&) { return false; }
}  // namespace zk
