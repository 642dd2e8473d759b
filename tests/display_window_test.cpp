// The real window, driven from tests/display_window_e2e.sh under Xvfb: it shows known pictures,
// takes keys typed with xdotool, idles while its CPU time is measured, and ends on SIGINT. The
// script reads the phases from standard output ("READY ..."). Without a display the test is
// skipped.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/backend.h"
#include "display/screen.h"

namespace zk {
namespace {

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

std::string Printable(const std::string& key) {
  if (key.size() == 2 && key[0] == '\0') return "0+" + std::to_string(static_cast<int>(key[1]));
  if (key.size() == 1 && static_cast<unsigned char>(key[0]) < 32)
    return "^" + std::to_string(static_cast<int>(key[0]));
  return key;
}

// Polls as the selection screen does, with a mark drawn and erased on every pass, until "n";
// returns the keys seen before it.
std::vector<std::string> WaitForNext(float markX, float markY, float colour) {
  std::vector<std::string> keys;
  for (;;) {
    DrawLine(markX, markY, markX + 9, markY + 9, colour, 0xFFFF, LineKind::kFilledBox);
    DrawLine(markX, markY, markX + 9, markY + 9, 0, 0xFFFF, LineKind::kFilledBox);
    const std::string key = PollKey();
    if (key == "n") return keys;
    if (!key.empty()) keys.push_back(key);
  }
}

TEST(DisplayWindow, ShowsPicturesTakesKeysAndIdlesCheaply) {
  const char* mode = std::getenv("ZK_WINDOW_TEST");
  if (std::getenv("DISPLAY") == nullptr || mode == nullptr || std::string(mode) != "1")
    GTEST_SKIP() << "run by tests/display_window_e2e.sh under Xvfb";
  UseWindowBackend();
  SetWindowTitle("ZORNIKAT - WINDOW.ZNK");
  // Sixteen-colour picture: a blue ground and the sixteen colours as bars.
  SetScreenMode(ScreenMode::kSixteenColours);
  DrawLine(0, 0, 639, 479, 1, 0xFFFF, LineKind::kFilledBox);
  for (int c = 0; c < 16; ++c)
    DrawLine(c * 40, 100, c * 40 + 39, 379, c, 0xFFFF, LineKind::kFilledBox);
  SetTextCursor(2, 2);
  PrintText("ZORNIKAT \x18\x19", false);
  EXPECT_TRUE(WindowIsOpen());
  Say("READY 12");
  std::string typed;
  for (const std::string& key : WaitForNext(600, 20, 14)) typed += Printable(key) + " ";
  Say("KEYS " + typed);
  // Two-colour picture: white ground, a black box over rows 50 to 149 and columns 160 to 479.
  SetScreenMode(ScreenMode::kTwoColours);
  DrawLine(0, 0, 639, 199, 1, 0xFFFF, LineKind::kFilledBox);
  DrawLine(160, 50, 479, 149, 0, 0xFFFF, LineKind::kFilledBox);
  // The beep goes to the sound device and does not hold the program up: the measurement reports
  // how long the call took, against the quarter second its tone lasts.
  const auto beepStart = std::chrono::steady_clock::now();
  Beep();
  char beepLine[64];
  std::snprintf(
      beepLine, sizeof beepLine, "BEEP RETURNED %.1f ms (tone 250 ms)",
      std::chrono::duration<double>(std::chrono::steady_clock::now() - beepStart).count() * 1000);
  Say(beepLine);
  Say("READY 2");
  WaitForNext(600, 10, 1);
  // Idle: the two ways the program waits. The selection screen polls in a loop that draws and
  // erases its cursor; the curvature view watches the clock between polls.
  UseWindowBackend();
  SetScreenMode(ScreenMode::kSixteenColours);
  for (const bool watchClock : {false, true}) {
    const double cpuStart = CpuSeconds();
    const long long framesStart = FramesCollected;
    const long long pixelsStart = PixelsRescanned;
    const auto wallStart = std::chrono::steady_clock::now();
    double wall = 0;
    while (wall < 2.0) {
      if (watchClock) {
        EXPECT_EQ(PollKey(), "");
        const float t0 = ClockSeconds();
        while (ClockSeconds() - t0 < 0.1f && ClockSeconds() >= t0) {
        }
      } else {
        for (int i = 0; i < 5; ++i) SetPixel(100 + i, 100, 15);
        for (int i = 0; i < 5; ++i) ResetPixel(100 + i, 100);
        EXPECT_EQ(PollKey(), "");
      }
      wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    }
    const double share = (CpuSeconds() - cpuStart) / wall;
    char line[64];
    std::snprintf(line, sizeof line, "IDLE CPU %s %.2f%%", watchClock ? "clock" : "polling",
                  share * 100);
    // A figure for the measurement to report, not a limit: the machine may be shared.
    Say(line);
    // A count, which the machine does not change: the pixels each frame looked at again.
    const long long frames = FramesCollected - framesStart;
    std::snprintf(line, sizeof line, "IDLE RESCANNED %s %lld pixels a frame in %lld frames",
                  watchClock ? "clock" : "polling",
                  frames > 0 ? (PixelsRescanned - pixelsStart) / frames : -1, frames);
    Say(line);
  }
  // Ctrl+C (SIGINT from the script) ends the run through QuitRequest and closes the window.
  Say("READY QUIT");
  bool quit = false;
  try {
    for (;;) WaitForNext(300, 300, 15);
  } catch (const QuitRequest&) {
    quit = true;
  }
  EXPECT_TRUE(quit);
  EXPECT_FALSE(WindowIsOpen());
  SetScreenMode(ScreenMode::kText);
  Say("DONE");
}

// The script points DISPLAY at a display that does not exist: the run must end with one line on
// standard error and status 1.
TEST(DisplayWindow, WithoutADisplayEndsWithOneLine) {
  const char* mode = std::getenv("ZK_WINDOW_TEST");
  if (mode == nullptr || std::string(mode) != "nodisplay")
    GTEST_SKIP() << "run by display_window_e2e.sh";
  UseWindowBackend();
  SetScreenMode(ScreenMode::kSixteenColours);
  ADD_FAILURE() << "a window opened without a display";
}

// On the text screen there is no window to close: Ctrl+C ends the run at once, status 0.
TEST(DisplayWindow, CtrlCOnTheTextScreenEndsTheRun) {
  const char* mode = std::getenv("ZK_WINDOW_TEST");
  if (mode == nullptr || std::string(mode) != "textctrlc")
    GTEST_SKIP() << "run by display_window_e2e.sh";
  UseWindowBackend();
  SetWindowTitle("ZORNIKAT - TEXT.ZNK");
  Say("READY TEXT");
  for (;;) PollKey();
}

}  // namespace
}  // namespace zk
