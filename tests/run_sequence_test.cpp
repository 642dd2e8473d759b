// Whole runs over fixture files, driven by key scripts on the headless backend: which sample
// stands on screen after the keys, the beeps, and the screen left at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "base/fatal_error.h"
#include "datafile/datafile.h"
#include "datafile/sample_table.h"
#include "display/headless.h"
#include "display/screen.h"
#include "display/small_font.h"
#include "run/run.h"
#include "selection/selection.h"
#include "support/scripted_run.h"
#include "views/views.h"

namespace zk {
namespace {

std::string Fixture(const std::string& name) {
  return std::string(ZK_TEST_DATA) + "/" + name;
}

struct Outcome {
  bool ended = false;  // the sample loop ran out; false: it waits for a key on a plot
  int sample = 0;      // CurrentSample where the plot waits, or after the loop ended
  std::string loaded;  // the name on the header line last read from the file
  int beeps = 0;
  Framebuffer screen;
};

// Runs the sample loop over `file` with the samples `ticked`, typing `keys`. When the keys run
// out while a plot waits, the outcome tells which sample stands on screen.
Outcome RunLoop(const std::string& file, const std::set<int>& ticked,
                const std::vector<std::string>& keys, const std::string& modeKey = "O") {
  UseHeadlessBackend();
  ResetRunState();
  SampleTable.DataFileName = Fixture(file);
  BuildSampleIndex(SampleTable.DataFileName);
  for (int s = 1; s <= SampleTable.SampleCount; ++s)
    SampleTable.Selected[s] = ticked.count(s) ? 1 : 0;
  Selection.ModeKey = modeKey;
  Selection.ViewMode =
      modeKey == "C" || modeKey == "c" ? ViewModes::Corrected : ViewModes::Original;
  HeadlessAddKeys(keys);
  Outcome out;
  try {
    RunSampleLoop();
    out.ended = true;
  } catch (const KeyScriptExhausted&) {
    out.ended = false;
  }
  out.sample = PlotView.CurrentSample;
  out.loaded = LoadedSample.SampleHeader.SampleName;
  out.beeps = HeadlessBeepCount();
  out.screen = CurrentFramebuffer();
  return out;
}

int Count(const Framebuffer& fb, int colour) {
  return static_cast<int>(std::count(fb.pixels.begin(), fb.pixels.end(), colour));
}

class RunSequenceTest : public ::testing::Test {
 protected:
  void SetUp() override { SetFatalErrorHandler(ThrowingFatalErrorHandler); }
  void TearDown() override { SetFatalErrorHandler(nullptr); }
};

TEST_F(RunSequenceTest, ViewCommandsOnThreeSamples) {
  struct Case {
    std::set<int> ticked;
    std::vector<std::string> keys;
    bool ended;
    int sample;  // where the plot waits, or one past the sample count when the loop ended
    std::string loaded;
    int beeps;
  };
  const Case cases[] = {
      // The only ticked sample is the last of the file: P beeps and stays, V shows it again.
      {{3}, {}, false, 3, "amostra 3", 0},
      {{3}, {"P"}, false, 3, "amostra 3", 1},
      {{3}, {"P", "P"}, false, 3, "amostra 3", 2},
      {{3}, {"V"}, false, 3, "amostra 3", 0},
      {{3}, {"P", "F"}, true, 4, "amostra 3", 1},
      // Only unticked samples follow: P runs the loop out without a beep.
      {{1}, {"P"}, true, 4, "amostra 1", 0},
      {{2}, {"P"}, true, 4, "amostra 2", 0},
      // P goes on to the next ticked sample; V back to the nearest earlier one, or stays.
      {{1, 3}, {"P"}, false, 3, "amostra 3", 0},
      {{1, 3}, {"P", "V"}, false, 1, "amostra 1", 0},
      {{1, 3}, {"V"}, false, 1, "amostra 1", 0},
      {{1, 3}, {"P", "P"}, false, 3, "amostra 3", 1},
      {{1, 2, 3}, {"P", "P", "V", "V"}, false, 1, "amostra 1", 0},
      // F ends wherever it is typed.
      {{1, 2, 3}, {"F"}, true, 4, "amostra 1", 0},
      {{1, 2, 3}, {"P", "V", "P", "F"}, true, 4, "amostra 2", 0},
      // Lower case alike; other keys, arrows included, are dropped without a sound.
      {{1, 3}, {"p", "v", "p", "p"}, false, 3, "amostra 3", 1},
      {{1, 3}, {"x", KeyRight, KeyPgUp, "\r", "0", "p"}, false, 3, "amostra 3", 0},
      {{1, 3}, {"f"}, true, 4, "amostra 1", 0},
      // A command that ends the curvature view acts as if typed on the plot.
      {{1, 3}, {"C", KeyRight, "P"}, false, 3, "amostra 3", 0},
      {{1, 3}, {"c", KeyLeft, "p", "C", "p"}, false, 3, "amostra 3", 1},
      {{1, 3}, {"C", "F"}, true, 4, "amostra 1", 0},
  };
  for (const Case& c : cases) {
    std::string keys;
    for (const std::string& k : c.keys) keys += (k.size() == 1 && k[0] >= ' ' ? k : "?") + " ";
    SCOPED_TRACE(::testing::Message() << "ticked " << c.ticked.size() << " from "
                                      << *c.ticked.begin() << ", keys " << keys);
    const Outcome out = RunLoop("views_three.znk", c.ticked, c.keys);
    EXPECT_EQ(out.ended, c.ended);
    EXPECT_EQ(out.sample, c.sample);
    EXPECT_EQ(out.loaded, c.loaded);
    EXPECT_EQ(out.beeps, c.beeps);
  }
}

TEST_F(RunSequenceTest, BackGoesToTheNearestEarlierTickedSample) {
  const std::set<int> ticked = {2, 5, 9};
  EXPECT_EQ(RunLoop("views_ten.znk", ticked, {}).loaded, "am02");
  EXPECT_EQ(RunLoop("views_ten.znk", ticked, {"P"}).loaded, "am05");
  EXPECT_EQ(RunLoop("views_ten.znk", ticked, {"P", "P"}).loaded, "am09");
  EXPECT_EQ(RunLoop("views_ten.znk", ticked, {"P", "P", "V"}).loaded, "am05");
  EXPECT_EQ(RunLoop("views_ten.znk", ticked, {"P", "P", "V", "V"}).loaded, "am02");
  const Outcome again = RunLoop("views_ten.znk", ticked, {"P", "P", "V", "V", "V"});
  EXPECT_EQ(again.loaded, "am02");
  EXPECT_EQ(again.sample, 2);
  EXPECT_EQ(LoadedSample.N, 22);
  // After 9 only sample 10 follows, unticked: P ends the run, no beep.
  const Outcome out = RunLoop("views_ten.znk", ticked, {"P", "P", "P"});
  EXPECT_TRUE(out.ended);
  EXPECT_EQ(out.beeps, 0);
  EXPECT_EQ(out.sample, 11);
}

TEST_F(RunSequenceTest, TypedAheadKeysActInOrder) {
  // Every key is in the buffer before the first plot is drawn; each acts on the screen the one
  // before it left.
  const Outcome out = RunLoop("views_ten.znk", {2, 5, 9}, {"P", "C", KeyRight, "v", "P", "P"});
  EXPECT_FALSE(out.ended);
  EXPECT_EQ(out.loaded, "am09");
  EXPECT_EQ(HeadlessKeysLeft(), 0);
  EXPECT_EQ(out.beeps, 0);
}

TEST_F(RunSequenceTest, BackOnTheFirstTickedSampleShowsItAfresh) {
  const Outcome plain = RunLoop("views_three.znk", {2, 3}, {});
  const Outcome curvature = RunLoop("views_three.znk", {2, 3}, {"C", KeyLeft, KeyLeft});
  EXPECT_GT(Count(curvature.screen, 7), 0);
  EXPECT_EQ(Count(plain.screen, 7), 0);
  const Outcome back = RunLoop("views_three.znk", {2, 3}, {"C", KeyLeft, "V"});
  EXPECT_EQ(back.loaded, "amostra 2");
  // The curvature view is gone with the fresh plot.
  EXPECT_EQ(back.screen.pixels, plain.screen.pixels);
}

TEST_F(RunSequenceTest, BeepOnTheLastSampleLeavesTheCurvatureViewStanding) {
  const Outcome out = RunLoop("views_three.znk", {1, 3}, {"P", "C", KeyLeft, "P"});
  EXPECT_EQ(out.beeps, 1);
  EXPECT_EQ(out.loaded, "amostra 3");
  EXPECT_GT(Count(out.screen, 7), 0);
  // A new C draws it again over the same screen, with the cursor back at IMax.
  const Outcome again = RunLoop("views_three.znk", {1, 3}, {"P", "C", KeyLeft, "P", "C", "F"});
  EXPECT_TRUE(again.ended);
  EXPECT_EQ(again.beeps, 1);
  EXPECT_EQ(PlotView.CursorIndex, CurveAnalysis.IMax);
}

TEST_F(RunSequenceTest, SmallAndFlatSamplesNeverEndTheRun) {
  // No points, five points, a straight line, an ordinary curve; a curvature view on each.
  for (const std::string mode : {"O", "C"}) {
    SCOPED_TRACE(mode);
    const Outcome out = RunLoop(
        "views_edge.znk", {1, 2, 3, 4},
        {"C", KeyRight, "P", "C", KeyLeft, "P", "C", KeyPgDn, "P", "C", KeyPgUp, "V", "C", "F"},
        mode);
    EXPECT_TRUE(out.ended);
    EXPECT_EQ(out.loaded, "reta");
    EXPECT_EQ(out.beeps, 0);
  }
}

TEST_F(RunSequenceTest, NoTickedSampleOpensNoPlot) {
  const Outcome out = RunLoop("views_three.znk", {}, {});
  EXPECT_TRUE(out.ended);
  EXPECT_NE(out.screen.mode, ScreenMode::kSixteenColours);
}

TEST_F(RunSequenceTest, TheTypicalRun) {
  // Tick the first and the third sample on the list, plot Corrected; C, arrows, P to the third,
  // P beeps there, F ends and the text screen returns.
  UseHeadlessBackend();
  SampleTable.DataFileName = Fixture("views_three.znk");
  HeadlessAddKeys({KeyEnter, KeyDown, KeyEnter, "C", "C", KeyRight, KeyRight, "P", "P", "F"});
  ASSERT_NO_THROW(RunSequence());
  EXPECT_EQ(SampleTable.SampleCount, 3);
  EXPECT_EQ(SampleTable.Selected[1], 1);
  EXPECT_EQ(SampleTable.Selected[2], 0);
  EXPECT_EQ(SampleTable.Selected[3], 1);
  EXPECT_EQ(Selection.ViewMode, ViewModes::Corrected);
  EXPECT_EQ(LoadedSample.SampleHeader.SampleName, "amostra 3");
  EXPECT_EQ(HeadlessBeepCount(), 1);
  EXPECT_EQ(HeadlessKeysLeft(), 0);
  EXPECT_EQ(CurrentFramebuffer().mode, ScreenMode::kText);
}

// After a run that leaves something in every room (a range, ticks, a Corrected plot, a cursor
// in the curvature view, names in the small font), the reset leaves nothing of it: the next run
// in the same process starts as the program does.
TEST_F(RunSequenceTest, ResetRunStateLeavesNothingOfTheRunBefore) {
  UseHeadlessBackend();
  ResetRunState();
  TemperatureRange = {true, 0, 900};
  SampleTable.DataFileName = Fixture("views_ten.znk");
  HeadlessAddKeys({KeyEnter, KeyEnter, "C", "C", KeyRight});
  EXPECT_THROW(RunSequence(), KeyScriptExhausted);
  ASSERT_GT(LoadedSample.N, 0);
  ASSERT_NE(PlotView.CursorIndex, 0);
  ASSERT_EQ(SmallFont.GlyphsLoaded, 1);

  ResetRunState();
  EXPECT_EQ(SampleTable.DataFileName, "");
  EXPECT_EQ(SampleTable.SampleCount, 0);
  EXPECT_EQ(SampleTable.HeaderLine[1], 0);
  EXPECT_EQ(SampleTable.SampleName[1], "");
  EXPECT_EQ(SampleTable.Selected[1], 0);
  EXPECT_FALSE(SampleTable.IndexedFile.Known);
  EXPECT_EQ(LoadedSample.N, 0);
  EXPECT_EQ(LoadedSample.SampleHeader.SampleName, "");
  EXPECT_EQ(LoadedSample.T[1], 0);
  EXPECT_EQ(LoadedSample.Y[1], 0);
  EXPECT_EQ(CurveAnalysis.IMax, 0);
  EXPECT_EQ(CurveAnalysis.TMin, -200);
  EXPECT_EQ(CurveAnalysis.TMax, 800);
  EXPECT_EQ(CurveAnalysis.TD[1], 0);
  EXPECT_EQ(CurveAnalysis.YC[1], 0);
  EXPECT_EQ(CurveAnalysis.D1[4], 0);
  EXPECT_EQ(CurveAnalysis.D2[7], 0);
  EXPECT_EQ(CurveAnalysis.PeakMean, 0);
  EXPECT_FALSE(TemperatureRange.Given);
  EXPECT_EQ(Selection.ModeKey, "");
  EXPECT_EQ(Selection.ViewMode, ViewModes::Original);
  EXPECT_EQ(Selection.CursorSample, 1);
  EXPECT_EQ(PlotScale.XScale, 0);
  EXPECT_EQ(PlotScale.YOffset, 0);
  EXPECT_EQ(PlotView.CurrentSample, 0);
  EXPECT_EQ(PlotView.CursorIndex, 0);
  EXPECT_EQ(PlotView.ViewKey, "");
  EXPECT_EQ(SmallFont.GlyphsLoaded, 0);
  EXPECT_EQ(SmallFont.TextRow, 1);
  EXPECT_EQ(SmallFont.TextColumn, 1);
}

}  // namespace
}  // namespace zk
