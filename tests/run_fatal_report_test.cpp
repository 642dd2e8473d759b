// The fatal error report that the viewer installs: its text on standard output, the end of the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "base/fatal_error.h"
#include "display/backend.h"
#include "display/headless.h"
#include "display/screen.h"
#include "run/run.h"
#include "support/fatal_errors.h"
#include "support/temp_dir.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FatalReportDeathTest, TheReportEndsTheRunWithStatus1) {
  const TempDir temp("zk-fatal-report-");
  const std::string path = (temp.path() / "report.txt").string();
  EXPECT_EXIT(
      {
        InstallFatalErrorReport();
        if (std::freopen(path.c_str(), "w", stdout) == nullptr) std::abort();
        FatalError("Input past end of file");
      },
      ::testing::ExitedWithCode(1), "");
  const std::string report = ReadFile(path);
  fs::remove(path);
  const std::string head = "\nInput past end of file in module ZORNIKAT at address ";
  ASSERT_EQ(report.size(), head.size() + 10) << report;
  EXPECT_EQ(report.substr(0, head.size()), head);
  EXPECT_TRUE(HasLocationForm(report.substr(head.size(), 9))) << report;
  EXPECT_EQ(report.back(), '\n');
}

// A backend that stands for an open window: keys typed ahead are in the buffer, a key is pressed
// in the window once the report waits, and what the window shows then is written to a file.
class WindowStandIn final : public DisplayBackend {
 public:
  WindowStandIn(std::string evidence, bool failWhileWaiting)
      : evidence_(std::move(evidence)), failWhileWaiting_(failWhileWaiting) {}
  void ModeChanged() override {}
  void DrawingTick() override {}
  void PumpInput() override {
    // The screen failing under the report, as a window that went away would.
    // A report that waits again after that would come back here: status 3 tells so at once.
    if (failWhileWaiting_ && emptyPolls_ > 0) {
      if (++failures_ > 1) std::_Exit(3);
      FatalError("Illegal function call");
    }
    if (emptyPolls_ == 3) PushKey("k");
  }
  void EmptyPoll() override { ++emptyPolls_; }
  void KeyTaken() override {
    ++keysTaken_;
    if (emptyPolls_ < 3) return;
    const Framebuffer& fb = CurrentFramebuffer();
    std::FILE* out = std::fopen(evidence_.c_str(), "wb");
    if (out == nullptr) std::abort();
    std::fprintf(out, "%d %d\n", keysTaken_, static_cast<int>(fb.mode));
    std::fwrite(fb.pixels.data(), 1, fb.pixels.size(), out);
    std::fclose(out);
  }
  float Clock() override { return 0; }
  void Beep() override {}
  bool WindowOpen() const override { return true; }
  void SetTitle(std::string_view) override {}

 private:
  std::string evidence_;
  bool failWhileWaiting_;
  int emptyPolls_ = 0;
  int keysTaken_ = 0;
  int failures_ = 0;
};

void ReportInTheWindow(const std::string& out, const std::string& evidence, bool fail) {
  InstallFatalErrorReport();
  InstallBackend(std::make_unique<WindowStandIn>(evidence, fail));
  SetScreenMode(ScreenMode::kSixteenColours);
  // Typed ahead before the failure: these must not count as the answer to the report.
  PushKey("a");
  PushKey("b");
  if (std::freopen(out.c_str(), "w", stdout) == nullptr) std::abort();
  FatalError("Overflow");
}

TEST(FatalReportDeathTest, InTheWindowTheReportIsShownAndWaitsForAKeyFromIt) {
  const TempDir temp("zk-window-report-");
  const std::string out = (temp.path() / "report.txt").string();
  const std::string evidence = (temp.path() / "shown.bin").string();
  fs::remove(evidence);
  EXPECT_EXIT(ReportInTheWindow(out, evidence, false), ::testing::ExitedWithCode(1), "");
  const std::string report = ReadFile(out);
  const std::string shown = ReadFile(evidence);
  fs::remove(out);
  fs::remove(evidence);
  // Standard output is no terminal: the report without the prompt.
  const std::string head = "\nOverflow in module ZORNIKAT at address ";
  ASSERT_EQ(report.size(), head.size() + 10) << report;
  EXPECT_EQ(report.substr(0, head.size()), head);
  // The two keys typed ahead were discarded, and the third, pressed while the report waited,
  // ended it.
  ASSERT_EQ(shown.substr(0, 5), "3 12\n");
  // The window showed the report and the prompt below what was on the screen.
  UseHeadlessBackend();
  SetScreenMode(ScreenMode::kSixteenColours);
  PrintText("", true);
  PrintText(report.substr(1, report.size() - 2), true);
  PrintText("", true);
  PrintText("Hit any key to return to system", false);
  const Framebuffer& expected = CurrentFramebuffer();
  ASSERT_EQ(shown.size() - 5, expected.pixels.size());
  EXPECT_TRUE(std::equal(expected.pixels.begin(), expected.pixels.end(), shown.begin() + 5));
}

TEST(FatalReportDeathTest, AFailureDuringTheReportEndsTheRunWithoutASecondReport) {
  const TempDir temp("zk-nested-report-");
  const std::string out = (temp.path() / "report.txt").string();
  EXPECT_EXIT(ReportInTheWindow(out, "/dev/null", true), ::testing::ExitedWithCode(1), "");
  const std::string report = ReadFile(out);
  fs::remove(out);
  // The second failure is written out, but it neither shows in the window nor waits again.
  const std::string first = "\nOverflow in module ZORNIKAT at address ";
  const std::string second = "\nIllegal function call in module ZORNIKAT at address ";
  ASSERT_EQ(report.size(), first.size() + 10 + second.size() + 10) << report;
  EXPECT_EQ(report.substr(0, first.size()), first);
  EXPECT_TRUE(HasLocationForm(report.substr(first.size(), 9))) << report;
  EXPECT_EQ(report.substr(first.size() + 9, 1 + second.size()), "\n" + second);
  EXPECT_TRUE(HasLocationForm(report.substr(first.size() + 10 + second.size(), 9))) << report;
  EXPECT_EQ(report.back(), '\n');
}

}  // namespace
}  // namespace zk
