// The keys and the mouse added to the plot screens, in whole runs on the headless backend: E
// against the methods' own numbers, R's line against the point's values, zoom by drags, + - 0
// and a right click against the frame --range draws, the overlay of S with its colours and
// legend; and each of them leaves the screen as it found it when pressed again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "base/fatal_error.h"
#include "datafile/datafile.h"
#include "datafile/sample_table.h"
#include "display/headless.h"
#include "display/screen.h"
#include "display/vga_font.h"
#include "methods/methods.h"
#include "run/run.h"
#include "selection/selection.h"
#include "support/scripted_run.h"
#include "support/temp_dir.h"
#include "views/views.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

std::string Fixture(const std::string& name) {
  return std::string(ZK_TEST_DATA) + "/" + name;
}
const std::string kMethods = Fixture("methods/methods.znk");

// One item of what the user does: a key, or mouse events.
struct Input {
  std::string key;
  std::vector<MouseEvent> mouse;
};
Input K(std::string key) {
  return {std::move(key), {}};
}
Input Drag(int x1, int x2, int y = 200) {
  return {"", MouseDrag(x1, y, x2, y)};
}
Input RightClick() {
  return {"", MouseDrag(300, 200, 300, 200, MouseButton::kRight)};
}

void AddInputs(const std::vector<Input>& inputs) {
  for (const Input& in : inputs) {
    if (in.mouse.empty()) {
      HeadlessAddKeys({in.key});
    } else {
      HeadlessAddMouse(in.mouse);
    }
  }
}

struct Shown {
  bool ended = false;
  Framebuffer fb;
};

// The sample loop over `file` with `ticked`, the inputs typed on the plots; the screen where the
// inputs ran out (or the run ended).
Shown RunPlots(const std::string& file, const std::set<int>& ticked,
               const std::vector<Input>& inputs, bool corrected = false,
               const TemperatureRangeData& range = {}) {
  UseHeadlessBackend();
  ResetRunState();
  TemperatureRange = range;
  SampleTable.DataFileName = file;
  BuildSampleIndex(SampleTable.DataFileName);
  for (int s = 1; s <= SampleTable.SampleCount; ++s) SampleTable.Selected[s] = ticked.count(s);
  Selection.ModeKey = corrected ? "C" : "O";
  Selection.ViewMode = corrected ? ViewModes::Corrected : ViewModes::Original;
  AddInputs(inputs);
  Shown out;
  try {
    RunSampleLoop();
    out.ended = true;
  } catch (const KeyScriptExhausted&) {
  }
  out.fb = CurrentFramebuffer();
  return out;
}

int Px(const Framebuffer& fb, int x, int y) {
  if (x < 0 || y < 0 || x >= fb.width || y >= fb.height) return -1;
  return fb.pixels[static_cast<std::size_t>(y) * fb.width + x];
}

int ColumnOf(double t) {
  const Single x =
      static_cast<Single>(static_cast<Extended>(t) * X(PlotScale.XScale) + X(PlotScale.XOffset));
  return static_cast<int>(std::nearbyint(x));
}
int RowOf(double v) {
  const Single y =
      static_cast<Single>(static_cast<Extended>(v) * X(PlotScale.YScale) + X(PlotScale.YOffset));
  return static_cast<int>(std::nearbyint(y));
}

std::string Fixed(double v, int decimals) {
  char text[64];
  const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, decimals);
  return std::string(text, r.ptr);
}

// Whether the 8x8 glyphs of `text` stand at (x, y) in `colour`, and nothing else lit in their
// cells: the pixels of the glyphs' strokes and the rest black.
bool GlyphsAt(const Framebuffer& fb, int x, int y, const std::string& text, int colour) {
  for (std::size_t k = 0; k < text.size(); ++k) {
    const auto code = static_cast<unsigned char>(text[k]);
    for (int r = 0; r < 8; ++r) {
      for (int c = 0; c < 8; ++c) {
        const bool on = (VgaFont8[code][r] & (0x80 >> c)) != 0;
        const int got = Px(fb, x + static_cast<int>(k) * 8 + c, y + r);
        if (got != (on ? colour : 0)) return false;
      }
    }
  }
  return true;
}

// The methods on the sample loaded now, as zornikat-export --events finds them.
struct Expected {
  methods::SampleBranches branches;
  methods::BranchEvents heating;
  methods::BranchEvents cooling;
};
Expected MethodsOnLoadedSample() {
  const std::size_t n = static_cast<std::size_t>(LoadedSample.N);
  Expected e;
  e.branches =
      methods::SplitBranches(std::span<const float>(LoadedSample.T + 1, n),
                             std::span<const float>(LoadedSample.Y + 1, n), CurveAnalysis.IMax);
  e.heating = methods::FindEvents(e.branches.heating, {}, &e.branches.cooling);
  e.cooling = methods::FindEvents(e.branches.cooling, {});
  return e;
}

class AddedKeys : public ::testing::Test {
 protected:
  void SetUp() override { SetFatalErrorHandler(ThrowingFatalErrorHandler); }
  void TearDown() override { SetFatalErrorHandler(nullptr); }
};

// ---- E ----

TEST_F(AddedKeys, EventsMarkTheMethodsTemperaturesAndDrawTheirLinesAndNumbers) {
  const Shown plain = RunPlots(kMethods, {1}, {});
  const Shown events = RunPlots(kMethods, {1}, {K("E")});
  const Expected want = MethodsOnLoadedSample();
  ASSERT_EQ(want.heating.status, methods::Status::kOk);
  ASSERT_EQ(want.cooling.status, methods::Status::kOk);
  ASSERT_TRUE(want.heating.start && want.heating.mid && want.heating.finish);
  ASSERT_TRUE(want.cooling.start && want.cooling.mid && want.cooling.finish);

  // Heating's marks hang from the top of the frame, cooling's stand on its bottom, yellow.
  for (const double t : {*want.heating.start, *want.heating.mid, *want.heating.finish}) {
    EXPECT_EQ(Px(events.fb, ColumnOf(t), 33), 14) << "heating mark at " << t;
  }
  for (const double t : {*want.cooling.start, *want.cooling.mid, *want.cooling.finish}) {
    EXPECT_EQ(Px(events.fb, ColumnOf(t), 439), 14) << "cooling mark at " << t;
  }
  // The numbers in the text row under the frame, one decimal, start / mid / finish.
  const std::string heating = "Ac " + Fixed(*want.heating.start, 1) + " / " +
                              Fixed(*want.heating.mid, 1) + " / " + Fixed(*want.heating.finish, 1);
  const std::string cooling = "cool " + Fixed(*want.cooling.start, 1) + " / " +
                              Fixed(*want.cooling.mid, 1) + " / " + Fixed(*want.cooling.finish, 1);
  EXPECT_EQ(heating, "Ac 724.6 / 760.0 / 795.4");
  EXPECT_TRUE(GlyphsAt(events.fb, 0, 464, heating, 14));
  EXPECT_TRUE(GlyphsAt(events.fb, 0, 472, cooling, 14));
  // The fitted lines run through their windows in light green, one pixel thin.
  for (const methods::BranchEvents* e : {&want.heating, &want.cooling}) {
    for (const auto& window : {e->low, e->high}) {
      ASSERT_TRUE(window);
      const double t = (window->range.low + window->range.high) / 2;
      if (t > 800) continue;  // beyond the frame
      const int x = ColumnOf(t);
      const int y = RowOf(window->line.At(t));
      EXPECT_TRUE(Px(events.fb, x, y - 1) == 10 || Px(events.fb, x, y) == 10 ||
                  Px(events.fb, x, y + 1) == 10)
          << "line through " << window->range.low << ":" << window->range.high;
    }
  }
  // Nothing else changed: every pixel E set is a mark's, a number's or a line's.
  int changed = 0;
  for (std::size_t i = 0; i < plain.fb.pixels.size(); ++i) {
    if (plain.fb.pixels[i] == events.fb.pixels[i]) continue;
    ++changed;
    const int c = events.fb.pixels[i];
    EXPECT_TRUE(c == 14 || c == 10) << "pixel " << i % 640 << "," << i / 640 << " is " << c;
  }
  EXPECT_GT(changed, 500);
  // Pressed again, the plot is as it was.
  EXPECT_EQ(RunPlots(kMethods, {1}, {K("E"), K("e")}).fb.pixels, plain.fb.pixels);
}

TEST_F(AddedKeys, EventsStayOnForLaterSamplesAndNameTheStatusElsewhere) {
  // Sample 2 is a straight line, sample 3 a parabola that ends at its highest temperature.
  const Shown line = RunPlots(kMethods, {1, 2, 3}, {K("E"), K("P")});
  EXPECT_EQ(LoadedSample.SampleHeader.SampleName, "LINE");
  EXPECT_TRUE(GlyphsAt(line.fb, 0, 464, "Ac none", 14));
  EXPECT_TRUE(GlyphsAt(line.fb, 0, 472, "cool none", 14));
  EXPECT_EQ(std::count(line.fb.pixels.begin(), line.fb.pixels.end(), 10), 0);
  const Shown quad = RunPlots(kMethods, {1, 2, 3}, {K("E"), K("P"), K("P")});
  EXPECT_EQ(LoadedSample.SampleHeader.SampleName, "QUAD");
  // A cooling branch of one point is none at all: one line of numbers.
  EXPECT_TRUE(GlyphsAt(quad.fb, 0, 464, "Ac none", 14));
  EXPECT_TRUE(GlyphsAt(quad.fb, 0, 472, "         ", 0));
  // E again on a later sample turns them off for the rest.
  const Shown off = RunPlots(kMethods, {1, 2, 4}, {K("E"), K("P"), K("E"), K("P")});
  EXPECT_EQ(LoadedSample.SampleHeader.SampleName, "STEP TO 990");
  EXPECT_EQ(std::count(off.fb.pixels.begin(), off.fb.pixels.end(), 14), 0);
  const Shown on = RunPlots(kMethods, {1, 2, 4}, {K("E"), K("P"), K("P")});
  EXPECT_GT(std::count(on.fb.pixels.begin(), on.fb.pixels.end(), 14), 100);
}

TEST_F(AddedKeys, EventsInTheCurvatureViewKeepTheCursorsReadout) {
  const Shown plain = RunPlots(kMethods, {1}, {K("C"), K("x")});
  const Shown events = RunPlots(kMethods, {1}, {K("C"), K("E"), K("x")});
  // The numbers end before the readout's column 28; the readout is the one of the plain view.
  EXPECT_TRUE(GlyphsAt(events.fb, 0, 464, "Ac 724.6 / 760.0 / 795.4", 14));
  for (int y = 464; y < 480; ++y) {
    for (int x = 27 * 8; x < 640; ++x) ASSERT_EQ(Px(events.fb, x, y), Px(plain.fb, x, y));
  }
  // The D2 curve stays under them: its light grey is still there.
  EXPECT_GT(std::count(events.fb.pixels.begin(), events.fb.pixels.end(), 7), 100);
}

// ---- R ----

// The keys that take the curvature cursor from IMax to point i, one cycle each.
std::vector<Input> CursorTo(int from, int i) {
  std::vector<Input> keys;
  for (; from - i >= 10; from -= 10) keys.push_back(K(KeyPgDn));
  for (; from > i; --from) keys.push_back(K(KeyLeft));
  return keys;
}

TEST_F(AddedKeys, SteadyReadoutShowsThePointsNumbers) {
  // Find the point of the STEP sample's heating nearest 760 degrees, inside its transformation.
  RunPlots(kMethods, {1}, {});
  const Expected want = MethodsOnLoadedSample();
  const int iMax = CurveAnalysis.IMax;
  int i = 1;
  for (int j = 1; j <= iMax; ++j) {
    if (std::fabs(LoadedSample.T[j] - 760) < std::fabs(LoadedSample.T[i] - 760)) i = j;
  }
  std::vector<Input> keys = {K("C"), K("R")};
  for (const Input& k : CursorTo(iMax, i)) keys.push_back(k);
  keys.push_back(K("x"));
  const Shown shown = RunPlots(kMethods, {1}, keys);
  ASSERT_EQ(PlotView.CursorIndex, i);
  const double fraction = want.heating.fraction[static_cast<std::size_t>(i - 1)];
  ASSERT_TRUE(std::isfinite(fraction));
  char d2[32];
  std::snprintf(d2, sizeof d2, "%.3G", static_cast<double>(CurveAnalysis.D2[i]));
  const std::string text = "T " + Fixed(LoadedSample.T[i], 1) + "\xF8" + "C  Y " +
                           Fixed(LoadedSample.Y[i], 2) + "  D1 " + Fixed(CurveAnalysis.D1[i], 2) +
                           " 1E-6/K  D2 " + d2 + "  f " + Fixed(fraction, 2);
  EXPECT_TRUE(GlyphsAt(shown.fb, 0, 17, text, 15)) << text;
  // The blinking readout and its pace are those of the view without R: the same readout row,
  // and the clock read as often.
  const float clockWith = ClockSeconds();
  keys[1] = K("x");
  const Shown without = RunPlots(kMethods, {1}, keys);
  EXPECT_EQ(ClockSeconds(), clockWith);
  for (int y = 448; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) ASSERT_EQ(Px(shown.fb, x, y), Px(without.fb, x, y));
  }
  // R again takes the line away; on the plot R does nothing.
  keys[1] = K("R");
  keys.push_back(K("r"));
  keys.push_back(K("x"));
  const Shown off = RunPlots(kMethods, {1}, keys);
  for (int x = 0; x < 640; ++x) EXPECT_EQ(Px(off.fb, x, 20), 0);
  EXPECT_EQ(RunPlots(kMethods, {1}, {K("R")}).fb.pixels, RunPlots(kMethods, {1}, {}).fb.pixels);
}

TEST_F(AddedKeys, SteadyReadoutInCorrectedModeGivesTheCoefficientOfTheValuesAsMeasured) {
  const Shown original = RunPlots(kMethods, {2}, {K("C"), K("R"), K("x")});
  const int i = PlotView.CursorIndex;
  const Single d1 = CurveAnalysis.D1[i];
  const Shown corrected = RunPlots(kMethods, {2}, {K("C"), K("R"), K("x")}, true);
  ASSERT_EQ(PlotView.CursorIndex, i);
  // The straight line's slope is its expansion, whatever the baseline took away.
  const std::string coefficient = "D1 " + Fixed(d1, 2) + " 1E-6/K";
  auto holds = [&](const Framebuffer& fb) {
    for (int column = 0; column + coefficient.size() <= 80; ++column) {
      if (GlyphsAt(fb, column * 8, 17, coefficient, 15)) return true;
    }
    return false;
  };
  EXPECT_TRUE(holds(original.fb));
  EXPECT_TRUE(holds(corrected.fb));
  EXPECT_NE(CurveAnalysis.D1[i], d1);
}

TEST_F(AddedKeys, SteadyReadoutGivesThePointsTimeWhereTheFileHasTimes) {
  const TempDir temp("zk-times-");
  const fs::path& dir = temp.path();
  std::string text = "AMO,\"com tempo\",L,1,10,n\r\n";
  std::string without = text;
  for (int j = 1; j <= 40; ++j) {
    const std::string line = "TXS," + std::to_string(20 * j) + "," + std::to_string(j * j) + "\r\n";
    text += line + "TEM," + std::to_string(6 * j) + ".25\r\n";
    without += line;
  }
  std::ofstream(dir / "times.znk", std::ios::binary) << text;
  std::ofstream(dir / "plain.znk", std::ios::binary) << without;
  const std::vector<Input> keys = {K("C"), K("R"), K(KeyLeft), K(KeyLeft), K("x")};
  const Shown timed = RunPlots((dir / "times.znk").string(), {1}, keys);
  const int i = PlotView.CursorIndex;
  ASSERT_EQ(i, 38);
  ASSERT_TRUE(LoadedSample.HasTimes);
  const std::string time = "t " + Fixed(6 * i + 0.25, 1) + " s";
  EXPECT_TRUE(GlyphsAt(timed.fb, 0, 17, "T " + Fixed(20 * i, 1), 15));
  auto holds = [&](const Framebuffer& fb) {
    for (int column = 0; column + time.size() <= 80; ++column) {
      if (GlyphsAt(fb, column * 8, 17, time, 15)) return true;
    }
    return false;
  };
  EXPECT_TRUE(holds(timed.fb));
  // Without times the line ends before; every other pixel of the screen is the same.
  const Shown plain = RunPlots((dir / "plain.znk").string(), {1}, keys);
  EXPECT_FALSE(holds(plain.fb));
  int differ = 0;
  for (std::size_t k = 0; k < plain.fb.pixels.size(); ++k) {
    if (plain.fb.pixels[k] == timed.fb.pixels[k]) continue;
    ++differ;
    EXPECT_TRUE(k / 640 >= 17 && k / 640 < 25) << "pixel " << k % 640 << "," << k / 640;
  }
  EXPECT_GT(differ, 0);
}

// ---- Zoom ----

// The same sample with --range low:high, the frame by the same rule: equal wherever the zoomed
// plot draws. Beside the frame the zoom cuts its curves, where --range lets them run.
void ExpectSameAsRange(const Framebuffer& zoomed, Single low, Single high, bool curvature) {
  TemperatureRangeData range;
  range.Given = true;
  range.RangeMin = low;
  range.RangeMax = high;
  const Shown reference = RunPlots(
      kMethods, {1}, curvature ? std::vector<Input>{K("C")} : std::vector<Input>{}, false, range);
  int beside = 0;
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      const bool besideFrame = (x < 12 || x > 620) && y >= 16 && y < 448;
      if (besideFrame) {
        beside += Px(zoomed, x, y) != 0;
        continue;
      }
      ASSERT_EQ(Px(zoomed, x, y), Px(reference.fb, x, y)) << "at " << x << "," << y;
    }
  }
  EXPECT_EQ(beside, 0);
}

TEST_F(AddedKeys, ADragZoomsToTheSpanItCrosses) {
  const Shown plain = RunPlots(kMethods, {1}, {});
  const PlotScaleData scale = PlotScale;
  const Shown zoomed = RunPlots(kMethods, {1}, {Drag(500, 560)});
  ASSERT_TRUE(PlotView.Zoomed);
  auto at = [&](int x) { return static_cast<Single>((X(x) - X(scale.XOffset)) / X(scale.XScale)); };
  EXPECT_EQ(PlotView.ZoomMin, at(500));
  EXPECT_EQ(PlotView.ZoomMax, at(560));
  ExpectSameAsRange(zoomed.fb, at(500), at(560), false);
  // Right to left alike; a right click, or 0, goes back to the run's span.
  RunPlots(kMethods, {1}, {Drag(560, 500)});
  EXPECT_EQ(PlotView.ZoomMin, at(500));
  EXPECT_EQ(RunPlots(kMethods, {1}, {Drag(500, 560), RightClick()}).fb.pixels, plain.fb.pixels);
  EXPECT_EQ(RunPlots(kMethods, {1}, {Drag(500, 560), K("0")}).fb.pixels, plain.fb.pixels);
  // A drag that ends beside the frame ends at its edge.
  RunPlots(kMethods, {1}, {Drag(300, 639)});
  EXPECT_NEAR(PlotView.ZoomMax, at(620), 1e-3);
  EXPECT_EQ(PlotView.ZoomMin, at(300));
}

TEST_F(AddedKeys, WhatIsNoDragLeavesThePlot) {
  const Shown plain = RunPlots(kMethods, {1}, {});
  const std::vector<std::vector<Input>> cases = {
      {{"", MouseDrag(400, 200, 401, 200)}},  // a click, not a drag
      {{"", MouseDrag(400, 10, 500, 200)}},   // begun above the frame
      {{"", MouseDrag(5, 200, 400, 200)}},    // begun beside it
      {{"", MouseDrag(400, 200, 500, 200, MouseButton::kMiddle)}},
      {RightClick()},
      {K("0")},
      {K("-")},  // already the run's span
  };
  for (const auto& inputs : cases) {
    const Shown shown = RunPlots(kMethods, {1}, inputs);
    EXPECT_FALSE(PlotView.Zoomed);
    EXPECT_EQ(shown.fb.pixels, plain.fb.pixels);
  }
}

TEST_F(AddedKeys, PlusAndMinusHalveAndDoubleTheSpan) {
  struct Case {
    std::vector<Input> keys;
    bool zoomed;
    Single low, high;
  };
  const Case cases[] = {
      {{K("+")}, true, 50, 550},  // around the centre of -200..800
      {{K("+"), K("+")}, true, 175, 425}, {{K("+"), K("+"), K("-")}, true, 50, 550},
      {{K("+"), K("-")}, false, 0, 0},    {{K("+"), K("-"), K("-")}, false, 0, 0},
  };
  for (const Case& c : cases) {
    RunPlots(kMethods, {1}, c.keys);
    EXPECT_EQ(PlotView.Zoomed, c.zoomed);
    if (c.zoomed) {
      EXPECT_EQ(PlotView.ZoomMin, c.low);
      EXPECT_EQ(PlotView.ZoomMax, c.high);
    }
  }
  const Shown plain = RunPlots(kMethods, {1}, {});
  const PlotScaleData scale = PlotScale;
  // Twice a span at the edge of the run's, moved back inside it.
  RunPlots(kMethods, {1}, {Drag(500, 620), K("-")});
  const Extended low = (X(500) - X(scale.XOffset)) / X(scale.XScale);
  EXPECT_EQ(PlotView.ZoomMax, 800);
  EXPECT_NEAR(PlotView.ZoomMin, 800 - 2 * (800 - low), 1e-3);
  const Shown zoomed = RunPlots(kMethods, {1}, {K("+"), K("+")});
  ExpectSameAsRange(zoomed.fb, 175, 425, false);
  EXPECT_EQ(RunPlots(kMethods, {1}, {K("+"), K("+"), K("-"), K("-")}).fb.pixels, plain.fb.pixels);
}

TEST_F(AddedKeys, ZoomInTheCurvatureViewCentresOnTheCursor) {
  RunPlots(kMethods, {1}, {});
  int i = 1;
  for (int j = 1; j <= CurveAnalysis.IMax; ++j) {
    if (std::fabs(CurveAnalysis.TD[j] - 400) < std::fabs(CurveAnalysis.TD[i] - 400)) i = j;
  }
  const Single t = CurveAnalysis.TD[i];
  std::vector<Input> keys = {K("C")};
  for (const Input& k : CursorTo(CurveAnalysis.IMax, i)) keys.push_back(k);
  keys.push_back(K("+"));
  keys.push_back(K("+"));
  const Shown zoomed = RunPlots(kMethods, {1}, keys);
  ASSERT_EQ(PlotView.CursorIndex, i);
  ASSERT_TRUE(PlotView.Zoomed);
  EXPECT_FLOAT_EQ(PlotView.ZoomMin, t - 125);
  EXPECT_FLOAT_EQ(PlotView.ZoomMax, t + 125);
  // The D2 curve drawn again on the new span (the cooling's marks, blue, over the heating's
  // there), and, as on the plot, nothing beside the frame, labels as --range gives them.
  EXPECT_GT(std::count(zoomed.fb.pixels.begin(), zoomed.fb.pixels.end(), 1), 100);
  TemperatureRangeData range{true, PlotView.ZoomMin, PlotView.ZoomMax};
  const Shown reference = RunPlots(kMethods, {1}, {K("C")}, false, range);
  for (int y = 16; y < 448; ++y) {
    for (const int x : {0, 5, 11, 621, 630, 639}) ASSERT_EQ(Px(zoomed.fb, x, y), 0);
  }
  for (int y = 450; y < 464; ++y) {
    for (int x = 0; x < 640; ++x) ASSERT_EQ(Px(zoomed.fb, x, y), Px(reference.fb, x, y));
  }
  // The next sample is shown on the run's span again.
  RunPlots(kMethods, {1, 4}, {K("C"), K("+"), K("P")});
  EXPECT_FALSE(PlotView.Zoomed);
  EXPECT_EQ(LoadedSample.SampleHeader.SampleName, "STEP TO 990");
}

// ---- S ----

struct ListRun {
  ScriptedRunResult result;
  Framebuffer fb;
};
ListRun RunList(const std::string& file, const std::vector<std::string>& keys) {
  ListRun out;
  out.result = RunScripted(file, keys);
  SetFatalErrorHandler(ThrowingFatalErrorHandler);
  out.fb = CurrentFramebuffer();
  return out;
}

constexpr int kOverlayColours[] = {12, 9, 10, 14, 11, 13, 7, 2, 3, 4, 5, 6, 1};

TEST_F(AddedKeys, OverlayDrawsEveryTickedSampleInItsColourWithItsName) {
  const std::string file = Fixture("views_three.znk");
  const ListRun shown = RunList(file, {KeyEnter, KeyEnter, KeyEnter, "S"});
  ASSERT_TRUE(shown.result.exhausted);
  EXPECT_EQ(shown.fb.mode, ScreenMode::kSixteenColours);
  // Each curve in its colour, no other curve colour in the frame.
  std::set<int> colours;
  for (int y = 28; y <= 444; ++y) {
    for (int x = 12; x <= 620; ++x) colours.insert(Px(shown.fb, x, y));
  }
  EXPECT_EQ(colours, (std::set<int>{0, 8, 15, 12, 9, 10}));
  EXPECT_TRUE(GlyphsAt(shown.fb, 0, 464, "amostra 1", 12));
  EXPECT_TRUE(GlyphsAt(shown.fb, 11 * 8, 464, "amostra 2", 9));
  EXPECT_TRUE(GlyphsAt(shown.fb, 22 * 8, 464, "amostra 3", 10));
  // The span that holds them all, labelled as --range labels it: the label row of a plot of
  // the first sample drawn on that span is the overlay's.
  Single low = 1e9, high = -1e9;
  for (int s = 1; s <= 3; ++s) {
    LoadSample(file, s);
    PrepareCurve(false);
    for (int j = 1; j <= LoadedSample.N; ++j) {
      low = std::min(low, CurveAnalysis.TD[j]);
      high = std::max(high, CurveAnalysis.TD[j]);
    }
  }
  TemperatureRangeData range{true, low, high};
  const Shown single = RunPlots(file, {1}, {}, false, range);
  for (int y = 450; y < 464; ++y) {
    for (int x = 0; x < 640; ++x) ASSERT_EQ(Px(shown.fb, x, y), Px(single.fb, x, y));
  }
  // C shows them corrected, C again as measured.
  const ListRun corrected = RunList(file, {KeyEnter, KeyEnter, KeyEnter, "S", "C"});
  EXPECT_NE(corrected.fb.pixels, shown.fb.pixels);
  EXPECT_EQ(RunList(file, {KeyEnter, KeyEnter, KeyEnter, "S", "c", "C"}).fb.pixels,
            shown.fb.pixels);
}

TEST_F(AddedKeys, OverlayClosesAsThePlotsCommandsSay) {
  const std::string file = Fixture("views_three.znk");
  const ListRun plain = RunList(file, {KeyEnter, KeyDown, KeyEnter, "O"});
  // V: back to the list with its ticks; the run then goes on as it would have.
  const ListRun back = RunList(file, {KeyEnter, KeyDown, KeyEnter, "S", "V"});
  EXPECT_EQ(back.fb.mode, ScreenMode::kTwoColours);
  for (const int slot : {0, 2}) {
    EXPECT_EQ(Px(back.fb, 0, slot * 6 + 12 + 1), 1) << "tick of slot " << slot + 1;
  }
  EXPECT_EQ(Px(back.fb, 0, 6 + 12 + 1), 0);
  const ListRun after = RunList(file, {KeyEnter, KeyDown, KeyEnter, "S", "V", "O"});
  EXPECT_EQ(after.fb.pixels, plain.fb.pixels);
  EXPECT_EQ(Selection.ViewMode, ViewModes::Original);
  // P: on to the plots, in the mode the overlay showed last.
  const ListRun next = RunList(file, {KeyEnter, KeyDown, KeyEnter, "S", "p"});
  EXPECT_EQ(next.fb.pixels, plain.fb.pixels);
  const ListRun nextCorrected = RunList(file, {KeyEnter, KeyDown, KeyEnter, "S", "C", "P"});
  EXPECT_EQ(Selection.ViewMode, ViewModes::Corrected);
  EXPECT_EQ(nextCorrected.fb.pixels, RunList(file, {KeyEnter, KeyDown, KeyEnter, "C"}).fb.pixels);
  // F: the end of the run, on the text screen.
  const ListRun end = RunList(file, {KeyEnter, KeyDown, KeyEnter, "S", "f"});
  EXPECT_TRUE(end.result.ended);
  EXPECT_EQ(end.fb.mode, ScreenMode::kText);
}

TEST_F(AddedKeys, OverlayOfMoreSamplesThanColoursTakesThemAgainAndCountsTheRest) {
  const TempDir temp("zk-overlay-");
  const fs::path& dir = temp.path();
  const fs::path path = dir / "many.znk";
  {
    std::ofstream out(path, std::ios::binary);
    for (int s = 1; s <= 15; ++s) {
      out << "AMO,\"amostra n. " << (s < 10 ? "0" : "") << s << "\",L,1,10,n\r\n";
      for (int j = 0; j < 20; ++j) {
        out << "TXS," << 20 + 30 * j << "," << s * 100 + j * (10 + s) << "\r\n";
      }
    }
  }
  std::vector<std::string> keys(15, KeyEnter);
  keys.push_back("S");
  const ListRun shown = RunList(path.string(), keys);
  // Names two blanks apart, five to a line of 80 cells; the second line ends with how many
  // are left out.
  for (int k = 0; k < 10; ++k) {
    const std::string name =
        std::string("amostra n. ") + (k < 9 ? "0" : "") + std::to_string(k + 1);
    EXPECT_TRUE(GlyphsAt(shown.fb, (k % 5) * 15 * 8, 464 + (k / 5) * 8, name, kOverlayColours[k]))
        << name;
  }
  EXPECT_TRUE(GlyphsAt(shown.fb, 75 * 8, 472, "+5", 15));
  // The fourteenth curve has the first one's colour again.
  std::set<int> colours(shown.fb.pixels.begin(), shown.fb.pixels.end());
  for (const int c : kOverlayColours) EXPECT_EQ(colours.count(c), 1u) << c;
}

}  // namespace
}  // namespace zk
