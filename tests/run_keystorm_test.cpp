// Key storms: whole headless runs, from the index to the end, on the demo file and on random
// files, under thousands of random keys. Every run must end, by an F or by running out of keys,
// with a sane screen and sane state; a fatal error is allowed only where the data calls for it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "analysis/analysis.h"
#include "base/fatal_error.h"
#include "datafile/sample_table.h"
#include "display/headless.h"
#include "display/screen.h"
#include "run/run.h"
#include "selection/selection.h"
#include "support/scripted_run.h"
#include "support/temp_dir.h"
#include "support/watchdog.h"
#include "views/views.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

// One folder for the whole program, removed when it ends.
const fs::path& ScratchDir() {
  static const TempDir dir("zornikat-keystorm-");
  return dir.path();
}

fs::path WriteFile(const std::string& name, const std::string& bytes) {
  const fs::path path = ScratchDir() / name;
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return path;
}

// Letters, arrows, pages and Enter, in two phases. On the list, O and C would close it at the
// first few keys, and S would open the overlay, whose P and F leave the list as well, so they
// are held back until the ticking is done; on the plots, F ends the run
// at once and P runs out of samples, so both are rare: the storm should spend its keys deep in
// the views. rng() % n keeps the keys the same with every standard library.
std::string AnyLetter(std::mt19937& rng, const std::string& except) {
  for (;;) {
    const char c = static_cast<char>('A' + rng() % 26);
    if (except.find(c) != std::string::npos) continue;
    return std::string(1, rng() % 2 ? c : static_cast<char>(c - 'A' + 'a'));
  }
}

std::vector<std::string> RandomKeys(std::mt19937& rng, int count) {
  const std::vector<std::string> moves = {KeyUp, KeyDown, KeyLeft, KeyRight, KeyPgUp, KeyPgDn};
  std::vector<std::string> keys;
  const int listKeys = count / 10;
  for (int i = 0; i < listKeys; ++i) {
    const unsigned p = rng() % 100;
    if (p < 40) {
      keys.push_back(KeyEnter);
    } else if (p < 85) {
      keys.push_back(moves[rng() % moves.size()]);
    } else {
      keys.push_back(AnyLetter(rng, "OCS"));
    }
  }
  keys.push_back(rng() % 2 ? (rng() % 2 ? "O" : "o") : (rng() % 2 ? "C" : "c"));
  for (int i = listKeys + 1; i < count; ++i) {
    const unsigned p = rng() % 10000;
    if (p < 3) {
      keys.push_back(rng() % 2 ? "F" : "f");
    } else if (p < 50) {
      keys.push_back(rng() % 2 ? "P" : "p");
    } else if (p < 150) {
      keys.push_back(rng() % 2 ? "V" : "v");
    } else if (p < 600) {
      keys.push_back(rng() % 2 ? "C" : "c");
    } else if (p < 2500) {
      keys.push_back(AnyLetter(rng, "FPVC"));
    } else if (p < 3000) {
      keys.push_back(KeyEnter);
    } else {
      keys.push_back(moves[rng() % moves.size()]);
    }
  }
  return keys;
}

// A file in the data format with random structure: samples of every size from none to more than
// the derivatives need, blank and other lines, long tags, lower case, awkward numbers.
std::string RandomDataFile(std::mt19937& rng) {
  std::uniform_int_distribution<int> samples(0, 24);
  std::uniform_int_distribution<int> points(0, 90);
  std::uniform_int_distribution<int> percent(0, 99);
  std::uniform_real_distribution<double> step(-2.0, 12.0);
  std::uniform_real_distribution<double> value(-50.0, 400.0);
  std::string text;
  char buffer[96];
  const int count = samples(rng);
  for (int s = 1; s <= count; ++s) {
    const char* tag = percent(rng) < 10 ? "amostra" : (percent(rng) < 10 ? "Amo" : "AMO");
    std::snprintf(buffer, sizeof buffer, "%s,\"AM %d, teste\",LAB,%d,%d,\"nota %d\"\r\n", tag, s, s,
                  percent(rng) % 25, s);
    text += buffer;
    double t = -250.0 + 1100.0 * percent(rng) / 100.0;
    double y = 0;
    const int n = points(rng);
    for (int i = 0; i < n; ++i) {
      const int kind = percent(rng);
      if (kind < 3) {
        text += "\r\n";
      } else if (kind < 5) {
        text += "OBS,linha de comentario\r\n";
      } else if (kind < 7) {
        std::snprintf(buffer, sizeof buffer, "txs , %.3E  %.2f\r\n", t, y);
        text += buffer;
      } else {
        std::snprintf(buffer, sizeof buffer, "TXS,%.1f,%.2f\r\n", t, y);
        text += buffer;
      }
      t += percent(rng) < 5 ? 0.0 : step(rng);
      y += percent(rng) < 3 ? value(rng) * 20 : value(rng) / 10;
    }
    if (percent(rng) < 80) text += "FIM,0\r\n";
  }
  return text;
}

// The screen holds only the colours of its mode, and the state its bounds.
void ExpectSaneState(const std::string& what) {
  const Framebuffer& fb = CurrentFramebuffer();
  if (fb.mode == ScreenMode::kTwoColours || fb.mode == ScreenMode::kSixteenColours) {
    ASSERT_EQ(fb.pixels.size(), static_cast<std::size_t>(fb.width) * fb.height) << what;
    const int limit = fb.mode == ScreenMode::kSixteenColours ? 16 : 2;
    int bad = 0;
    for (const auto colour : fb.pixels) bad += colour >= limit ? 1 : 0;
    EXPECT_EQ(bad, 0) << what << ": pixels outside the palette of mode "
                      << static_cast<int>(fb.mode);
  }
  EXPECT_GE(SampleTable.SampleCount, 0) << what;
  EXPECT_LE(SampleTable.SampleCount, kMaxSamples) << what;
  EXPECT_GE(LoadedSample.N, 0) << what;
  EXPECT_LE(LoadedSample.N, kMaxPoints) << what;
  EXPECT_GE(Selection.CursorSample, 1) << what;
  EXPECT_LE(Selection.CursorSample, kMaxSamples) << what;
}

// How a run ended says what must be true of it: an end (F, or nothing to show) is back on the
// text screen; keys that ran out were all taken; a fatal error is one of the program's messages.
void ExpectSaneEnd(const ScriptedRunResult& result, const std::string& what) {
  if (result.ended) {
    EXPECT_EQ(CurrentFramebuffer().mode, ScreenMode::kText)
        << what << ": ended off the text screen";
  }
  if (result.exhausted) {
    EXPECT_EQ(HeadlessKeysLeft(), 0) << what;
  }
  if (result.fatal) {
    static const std::set<std::string> kMessages = {"Input past end of file", "Overflow",
                                                    "Division by zero", "File not found",
                                                    "Path/File access error"};
    EXPECT_EQ(kMessages.count(result.message), 1u) << what << ": " << result.message;
  }
}

std::string DemoFile() {
  return std::string(ZK_SOURCE_DIR) + "/examples/demo.znk";
}

TEST(KeyStorm, DemoFileSurvivesThousandsOfRandomKeys) {
  int taken_total = 0;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    const std::vector<std::string> keys = RandomKeys(rng, 3000);
    const std::string what = "demo storm, seed " + std::to_string(seed);
    Watchdog watchdog(what, std::chrono::seconds(60));
    const ScriptedRunResult result = RunScripted(DemoFile(), keys);
    // The demo data are well formed and long: no key can make them fail.
    EXPECT_FALSE(result.fatal) << what << ": " << result.message;
    ExpectSaneEnd(result, what);
    const int taken = static_cast<int>(keys.size()) - HeadlessKeysLeft();
    std::printf("%s: %d keys taken, %d beeps, %s\n", what.c_str(), taken, HeadlessBeepCount(),
                result.ended ? "ended" : "keys ran out");
    taken_total += taken;
    ExpectSaneState(what);
  }
  // A storm that ends at its first keys proves little: together they must reach deep.
  EXPECT_GT(taken_total, 6 * 3000 / 3);
}

// Every sample ticked and shown in turn, both modes, with the curvature view on each: the storm
// then spends its keys on the plot screens rather than on the list.
TEST(KeyStorm, DemoFileEverySampleThroughTheCurvatureView) {
  for (const char* mode : {"O", "C"}) {
    std::vector<std::string> keys;
    for (int i = 0; i < 6; ++i) keys.push_back(KeyEnter);
    keys.push_back(mode);
    std::mt19937 rng(mode[0]);
    // Forward, one step back, on to the last sample, where P beeps twice before F.
    for (int sample = 0; sample < 9; ++sample) {
      keys.push_back("c");
      for (int i = 0; i < 40; ++i) {
        const std::vector<std::string> cursor = {KeyLeft, KeyRight, KeyPgUp, KeyPgDn, "c", "x"};
        keys.push_back(cursor[rng() % cursor.size()]);
      }
      keys.push_back(sample == 3 ? "v" : "P");
    }
    keys.push_back("F");
    const std::string what = std::string("demo tour in mode ") + mode;
    Watchdog watchdog(what, std::chrono::seconds(60));
    const ScriptedRunResult result = RunScripted(DemoFile(), keys);
    EXPECT_FALSE(result.fatal) << what << ": " << result.message;
    EXPECT_TRUE(result.ended) << what;
    ExpectSaneEnd(result, what);
    EXPECT_EQ(HeadlessKeysLeft(), 0) << what;
    // P on the last sample beeps; the tour reaches it at least once.
    EXPECT_GE(HeadlessBeepCount(), 1) << what;
    ExpectSaneState(what);
  }
}

TEST(KeyStorm, RandomFilesSurviveRandomKeys) {
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(1000 + seed);
    const fs::path file = WriteFile("storm-" + std::to_string(seed) + ".znk", RandomDataFile(rng));
    const std::vector<std::string> keys = RandomKeys(rng, 2000);
    const std::string what = "random file " + file.string();
    Watchdog watchdog(what, std::chrono::seconds(60));
    const ScriptedRunResult result = RunScripted(file.string(), keys);
    // Such data may end the run, but with one of the program's own messages.
    ExpectSaneEnd(result, what);
    ExpectSaneState(what);
  }
}

TEST(KeyStorm, RandomBytesSurviveRandomKeys) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::mt19937 rng(5000 + seed);
    std::string bytes(static_cast<std::size_t>(rng() % 20000), '\0');
    for (auto& b : bytes) b = static_cast<char>(rng() & 0xFF);
    // Every other file gets record tags at line starts, so the bytes reach into the samples.
    if (seed % 2 == 0) {
      for (std::size_t i = 0; i + 6 < bytes.size(); i += 1 + rng() % 60) {
        bytes.replace(i, 6, rng() % 2 ? "\r\nAMO," : "\r\nTXS,");
      }
    }
    const fs::path file = WriteFile("bytes-" + std::to_string(seed) + ".znk", bytes);
    const std::vector<std::string> keys = RandomKeys(rng, 1000);
    const std::string what = "random bytes " + file.string();
    Watchdog watchdog(what, std::chrono::seconds(60));
    const ScriptedRunResult result = RunScripted(file.string(), keys);
    ExpectSaneEnd(result, what);
    ExpectSaneState(what);
  }
}

// The keys added to the screens and the mouse, in storms of their own: on the list the overlay
// opened, toggled and left again; on the plots the events, the readout, every zoom, and presses
// and releases of any button anywhere, drags across the frame among them.
struct StormItem {
  bool mouse = false;
  std::string key;
  MouseEvent event;
};

std::vector<StormItem> AddedKeyStorm(std::mt19937& rng, int count) {
  const std::vector<std::string> moves = {KeyUp, KeyDown, KeyLeft, KeyRight, KeyPgUp, KeyPgDn};
  const std::vector<std::string> added = {"E", "e", "R", "r", "+", "-", "0", "C", "c"};
  std::vector<StormItem> items;
  auto key = [&](std::string k) { items.push_back({false, std::move(k), {}}); };
  for (int i = 0; i < count / 10; ++i) {
    const unsigned p = rng() % 100;
    if (p < 45) {
      key(KeyEnter);
    } else if (p < 92) {
      key(moves[rng() % moves.size()]);
    } else {
      // The overlay, maybe corrected and back, then the list again.
      key(rng() % 2 ? "S" : "s");
      if (rng() % 2) key("C");
      key(rng() % 2 ? "V" : "v");
    }
  }
  key(rng() % 2 ? "O" : "C");
  for (int i = count / 10; i < count; ++i) {
    const unsigned p = rng() % 10000;
    if (p < 3) {
      key("F");
    } else if (p < 60) {
      key(rng() % 2 ? "P" : "p");
    } else if (p < 150) {
      key("V");
    } else if (p < 3000) {
      key(added[rng() % added.size()]);
    } else if (p < 5000) {
      MouseEvent e;
      e.action = rng() % 2 ? MouseAction::kPress : MouseAction::kRelease;
      const MouseButton buttons[] = {MouseButton::kLeft, MouseButton::kLeft, MouseButton::kRight,
                                     MouseButton::kMiddle};
      e.button = buttons[rng() % 4];
      e.x = static_cast<int>(rng() % 660) - 10;
      e.y = static_cast<int>(rng() % 500) - 10;
      items.push_back({true, {}, e});
    } else {
      key(moves[rng() % moves.size()]);
    }
  }
  return items;
}

ScriptedRunResult RunStorm(const std::string& file, const std::vector<StormItem>& items) {
  return RunWithInput(file, [&items] {
    for (const StormItem& item : items) {
      if (item.mouse) {
        HeadlessAddMouse({item.event});
      } else {
        HeadlessAddKeys({item.key});
      }
    }
  });
}

TEST(KeyStorm, AddedKeysAndTheMouseSurviveStorms) {
  for (unsigned seed = 1; seed <= 24; ++seed) {
    std::mt19937 rng(7000 + seed);
    // The demo file for a third of the storms, random files for the rest.
    const bool demo = seed % 3 == 0;
    const std::string file =
        demo ? DemoFile()
             : WriteFile("added-" + std::to_string(seed) + ".znk", RandomDataFile(rng)).string();
    const std::vector<StormItem> items = AddedKeyStorm(rng, 1500);
    const std::string what = "added keys on " + file + ", seed " + std::to_string(seed);
    Watchdog watchdog(what, std::chrono::seconds(60));
    const ScriptedRunResult result = RunStorm(file, items);
    std::printf("%s: %d of %zu taken, %s\n", what.c_str(),
                static_cast<int>(items.size()) - HeadlessKeysLeft(), items.size(),
                result.ended ? "ended" : (result.fatal ? result.message.c_str() : "ran out"));
    if (demo) {
      EXPECT_FALSE(result.fatal) << what << ": " << result.message;
    }
    ExpectSaneEnd(result, what);
    ExpectSaneState(what);
    // A zoom never leaves the span of the run on screen, nor one too narrow to label.
    if (PlotView.Zoomed) {
      EXPECT_GE(PlotView.ZoomMin, CurveAnalysis.TMin) << what;
      EXPECT_LE(PlotView.ZoomMax, CurveAnalysis.TMax) << what;
      TemperatureLabels labels;
      EXPECT_TRUE(ChooseTemperatureLabels(PlotView.ZoomMin, PlotView.ZoomMax, labels)) << what;
    }
  }
  SetFatalErrorHandler(nullptr);
}

// The demo file is generated: the committed one must be what the generator writes.
TEST(DemoData, IsWhatItsGeneratorWrites) {
  if (std::system("python3 --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  const std::string command =
      "python3 '" + std::string(ZK_SOURCE_DIR) + "/examples/generate_demo.py' --check";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace
}  // namespace zk
