// The viewer as a user meets it who never presses a key beyond the list's, the plot's and the
// curvature view's own: whole runs from the command line, followed frame by frame (at every poll
// of the keyboard and every reading of the clock, where a window shows one), against the frames
// the program drew before any key or option was added to it. The recorded frames are in
// tests/data/views_default_frames.txt; ZK_WRITE_FRAMES=1 writes that file again, which is only
// right when a change to the default screens is meant.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/fatal_error.h"
#include "display/headless.h"
#include "display/screen.h"
#include "run/run.h"

namespace zk {
namespace {

const std::string kFramesFile = std::string(ZK_TEST_DATA) + "/views_default_frames.txt";

// FNV-1a over the mode and the pixels, eight pixels a step.
std::uint64_t FrameHash(const Framebuffer& fb) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ static_cast<std::uint64_t>(fb.mode);
  const std::size_t n = fb.pixels.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word = 0;
    for (int k = 0; k < 8; ++k) word |= static_cast<std::uint64_t>(fb.pixels[i + k]) << (8 * k);
    h = (h ^ word) * 0x100000001b3ULL;
  }
  for (; i < n; ++i) h = (h ^ fb.pixels[i]) * 0x100000001b3ULL;
  return h;
}

std::vector<std::uint64_t> Frames;

// A frame is recorded when it differs from the one before: how often the program polls between
// two drawings is no part of what the user sees.
void RecordFrame() {
  const std::uint64_t h = FrameHash(CurrentFramebuffer());
  if (Frames.empty() || Frames.back() != h) Frames.push_back(h);
}

struct Scenario {
  std::string name;
  std::vector<std::string> arguments;  // the command line after the program's name
  std::vector<std::string> keys;
};

std::string Data(const std::string& name) {
  return std::string(ZK_TEST_DATA) + "/" + name;
}
std::string Demo() {
  return std::string(ZK_SOURCE_DIR) + "/examples/demo.znk";
}

std::vector<Scenario> Scenarios() {
  const std::string E = KeyEnter, U = KeyUp, D = KeyDown, L = KeyLeft, R = KeyRight;
  const std::string PU = KeyPgUp, PD = KeyPgDn;
  return {
      // The list's every key, letters it ignores among them; Original plots, the curvature view
      // with its moves, the commands, the beep on the last sample.
      {"demo-original", {Demo()}, {D,   E,   U,   E,   R,   L,   "x", PU,  PD, D,   D,  D,   D,
                                   E,   "q", "O", "X", R,   "C", R,   R,   PD, L,   PU, "c", "z",
                                   "P", "C", L,   L,   "V", "P", "P", "C", PU, "P", "F"}},
      // Every sample Corrected, the curvature view on several, P to the end of the file.
      {"demo-corrected", {Demo()}, {E,   E,  E,  E,   E,   E, "C", "C", R,   "P", "P",
                                    "C", PD, PD, "p", "C", L, "P", "P", "P", "f"}},
      // Keys the curvature view reads and ignores each take one blink of the cursor.
      {"three-typical",
       {Data("views_three.znk")},
       {E, D, E, "C", "C", R, "x", "c", R, "Q", "P", "P", "F"}},
      // No points, five points, a straight line, an ordinary curve.
      {"edge-curvature",
       {Data("views_edge.znk")},
       {E, E, E, E, "C", "C", R, "P", "C", L, "P", "C", PD, "P", "C", PU, "V", "C", "F"}},
      {"ten-back",
       {Data("views_ten.znk")},
       {D, E, D, D, E, D, D, D, E, "o", "P", "P", "V", "V", "V", "C", R, "F"}},
      // A range on the command line, and a run to 1050 degrees in it.
      {"hot-range",
       {"--range", "0:1100", Data("views_hot.znk")},
       {E, E, "O", "C", L, L, "P", "C", R, "F"}},
      {"hot-nominal", {Data("views_hot.znk")}, {E, E, "c", "C", L, "x", "x", "x", "P", "F"}},
  };
}

std::vector<std::uint64_t> RunFrames(const Scenario& s) {
  SetFatalErrorHandler(ThrowingFatalErrorHandler);
  UseHeadlessBackend();
  ResetRunState();
  Frames.clear();
  HeadlessSetFrameProbe(RecordFrame);
  HeadlessAddKeys(s.keys);
  std::vector<std::string> words = {"zornikat"};
  words.insert(words.end(), s.arguments.begin(), s.arguments.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int status = RunProgram(static_cast<int>(words.size()), argv.data());
  RecordFrame();
  HeadlessSetFrameProbe(nullptr);
  SetFatalErrorHandler(nullptr);
  EXPECT_EQ(status, 0) << s.name;
  EXPECT_EQ(HeadlessKeysLeft(), 0) << s.name;
  std::vector<std::uint64_t> out = Frames;
  // The beeps are part of the run as the user meets it.
  out.push_back(static_cast<std::uint64_t>(HeadlessBeepCount()));
  return out;
}

std::map<std::string, std::vector<std::uint64_t>> ReadRecorded() {
  std::map<std::string, std::vector<std::uint64_t>> recorded;
  std::ifstream in(kFramesFile);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name;
    words >> name;
    std::vector<std::uint64_t> values;
    std::string hex;
    while (words >> hex) values.push_back(std::stoull(hex, nullptr, 16));
    recorded[name] = values;
  }
  return recorded;
}

TEST(DefaultRun, EveryFrameAsTheProgramAlwaysDrewIt) {
  const bool write = std::getenv("ZK_WRITE_FRAMES") != nullptr;
  const auto recorded = ReadRecorded();
  std::ostringstream out;
  for (const Scenario& s : Scenarios()) {
    SCOPED_TRACE(s.name);
    const std::vector<std::uint64_t> frames = RunFrames(s);
    out << s.name;
    for (const std::uint64_t h : frames) out << ' ' << std::hex << h << std::dec;
    out << '\n';
    if (write) continue;
    const auto it = recorded.find(s.name);
    ASSERT_NE(it, recorded.end()) << "no frames recorded for " << s.name;
    const std::vector<std::uint64_t>& want = it->second;
    // A run this short would not be worth comparing.
    EXPECT_GT(want.size(), 8u);
    std::size_t first = 0;
    while (first < frames.size() && first < want.size() && frames[first] == want[first]) ++first;
    EXPECT_EQ(first, want.size()) << "the frames part at frame " << first << " of " << want.size()
                                  << " (" << frames.size() << " now)";
    EXPECT_EQ(frames.size(), want.size());
  }
  if (write) {
    std::ofstream file(kFramesFile);
    file << out.str();
    ASSERT_TRUE(file.good());
  }
}

}  // namespace
}  // namespace zk
