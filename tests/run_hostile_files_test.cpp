// Hostile data files, made at run time: each must end in a clear message or a sane screen, never
// a crash or a hang. Each file goes through a whole headless run: index, list, the first sample
// ticked and shown corrected, its curvature view with a few cursor moves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "analysis/analysis.h"
#include "base/fatal_error.h"
#include "datafile/sample_table.h"
#include "display/headless.h"
#include "display/screen.h"
#include "run/run.h"
#include "support/scripted_run.h"
#include "support/temp_dir.h"
#include "support/watchdog.h"
#include "views/views.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

// The line without line end is 20 MB rather than 100 MB: the reader goes through it byte by byte
// all the same, and the test stays fast under the sanitizers.
constexpr std::size_t kLongLineBytes = 20u << 20;

// One folder for the whole program, removed when it ends.
const fs::path& ScratchDir() {
  static const TempDir dir("zornikat-hostile-");
  return dir.path();
}

// A sample of 40 points on a gentle curve, with the value of point 20 written as `valueText`.
std::string SampleWithValue(const std::string& valueText) {
  std::string text = "AMO,\"ACO 1020\",\"LAB. TESTE\",1,10,\"nota\"\r\n";
  char line[64];
  for (int i = 1; i <= 40; ++i) {
    const double t = 20.0 + 15.0 * i;
    if (i == 20) {
      std::snprintf(line, sizeof line, "TXS,%.1f,%s\r\n", t, valueText.c_str());
    } else {
      std::snprintf(line, sizeof line, "TXS,%.1f,%.2f\r\n", t,
                    12.0 * t + 0.004 * t * t + 1e-6 * t * t * t);
    }
    text += line;
  }
  return text + "FIM,0\r\n";
}

std::string Repeated(const std::string& piece, int times) {
  std::string text;
  text.reserve(piece.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::string bytes(size, '\0');
  for (auto& b : bytes) b = static_cast<char>(rng() & 0xFF);
  return bytes;
}

std::string ManyHeaders() {
  std::string text;
  char line[64];
  for (int i = 1; i <= 100000; ++i) {
    std::snprintf(line, sizeof line, "AMO,\"AM%d\",LAB,%d,10,\"n\"\r\n", i, i);
    text += line;
  }
  return text;
}

std::string LongBlock() {
  std::string text = "AMO,\"LONGO\",LAB,1,10,\"n\"\r\n";
  char line[64];
  for (int i = 1; i <= 10000; ++i) {
    std::snprintf(line, sizeof line, "TXS,%.2f,%.2f\r\n", -150.0 + 0.09 * i, 0.5 * i + (i % 7));
    text += line;
  }
  return text + "FIM,0\r\n";
}

std::string LongLineAfterHeader() {
  std::string text = "AMO,\"LINHA\",LAB,1,10,\"n\"\r\nTXS,25,100";
  text.reserve(kLongLineBytes);
  while (text.size() + 2 < kLongLineBytes) text += ",1";
  return text;
}

enum class Outcome {
  Sane,           // no fatal error: the run ends or waits on a sane screen
  Message,        // ends with exactly the message given
  MessageOrSane,  // the implementation may refuse the file, with a clear message
};

struct HostileCase {
  const char* name;
  std::function<std::string()> bytes;
  Outcome outcome;
  const char* message = "";
  int samples = -1;  // the sample count to expect after the index, when it is known
};

const std::vector<HostileCase>& Cases() {
  static const std::vector<HostileCase> cases = {
      {"empty", [] { return std::string(); }, Outcome::Sane, "", 0},
      {"binary", [] { return RandomBytes(64 << 10, 7); }, Outcome::MessageOrSane},
      // A Ctrl-Z ends the file, and random bytes hold one within the first few hundred.
      {"binary without Ctrl-Z",
       [] {
         std::string bytes = RandomBytes(64 << 10, 9);
         for (auto& b : bytes) {
           if (b == '\x1a') b = 'Z';
         }
         return bytes;
       },
       Outcome::MessageOrSane},
      {"binary with tags",
       [] {
         std::string bytes = RandomBytes(64 << 10, 8);
         for (std::size_t i = 0; i + 6 < bytes.size(); i += 97) {
           bytes.replace(i, 6, (i / 97) % 5 == 0 ? "\r\nAMO," : "\r\nTXS,");
         }
         return bytes;
       },
       Outcome::MessageOrSane},
      {"NUL bytes only", [] { return std::string(4096, '\0'); }, Outcome::Sane, "", 0},
      {"NUL bytes inside fields",
       [] {
         std::string text = SampleWithValue("300");
         for (std::size_t i = 1; i < text.size(); i += 5) {
           if (text[i] != '\r' && text[i] != '\n') text.insert(i, 1, '\0');
         }
         return text;
       },
       Outcome::Sane, "", 1},
      {"one line of 20 MB without line end",
       [] { return "OBS," + std::string(kLongLineBytes, 'x'); }, Outcome::Sane, "", 0},
      {"data line of 20 MB without line end", LongLineAfterHeader, Outcome::MessageOrSane, "", 1},
      {"name of 20 MB",
       [] {
         return "AMO,\"" + std::string(kLongLineBytes, 'N') + "\",LAB,1,10,\"n\"\r\n" +
                Repeated("TXS,100,200\r\nTXS,200,450\r\n", 20);
       },
       Outcome::MessageOrSane, "", 1},
      {"100,000 header lines", ManyHeaders, Outcome::MessageOrSane},
      {"10,000 data lines in one block", LongBlock, Outcome::MessageOrSane, "", 1},
      {"only carriage returns", [] { return std::string(100000, '\r'); }, Outcome::Sane, "", 0},
      {"line feeds alone as line ends",
       [] {
         std::string text = SampleWithValue("300");
         std::string out;
         for (const char c : text) {
           if (c != '\r') out += c;
         }
         return out;
       },
       Outcome::Sane, "", 1},
      {"1E39", [] { return SampleWithValue("1E39"); }, Outcome::Message, "Overflow", 1},
      {"-1E39", [] { return SampleWithValue("-1E39"); }, Outcome::Message, "Overflow", 1},
      {"1E39 as heating rate", [] { return "AMO,\"TAXA\",LAB,1,1E39,\"n\"\r\nTXS,25,1\r\n"; },
       Outcome::Message, "Overflow"},
      {"1E-50", [] { return SampleWithValue("1E-50"); }, Outcome::Sane, "", 1},
      {"NaN", [] { return SampleWithValue("NaN"); }, Outcome::Sane, "", 1},
      {"Infinity", [] { return SampleWithValue("Infinity"); }, Outcome::Sane, "", 1},
      {"quoted name that never closes",
       [] { return "AMO,\"nunca fecha,LAB,1,10,\"n\r\n" + Repeated("TXS,100,200\r\n", 50); },
       Outcome::MessageOrSane},
      {"header as the last line, no line end",
       [] { return std::string("AMO,\"ULTIMA\",LAB,1,10,\"n\""); }, Outcome::MessageOrSane, "", 1},
      // Times are no point's numbers: whatever a time line holds, the screen is that of the run.
      {"time lines of every kind",
       [] {
         const char* const times[] = {"1E999", "-1E999", "NaN", "1E-999",
                                      "-0",    "",       "x",   "9999999999999999999999999999999",
                                      "1,2,3", "\"4\""};
         const std::string sample = SampleWithValue("300");
         std::string text;
         std::size_t k = 0;
         for (std::size_t at = 0; at < sample.size();) {
           const std::size_t next = sample.find("\r\n", at) + 2;
           text += sample.substr(at, next - at);
           if (sample.compare(at, 3, "TXS") == 0)
             text += "TEM," + std::string(times[k++ % 10]) + "\r\n";
           at = next;
         }
         return text;
       },
       Outcome::Sane, "", 1},
  };
  return cases;
}

ScriptedRunResult RunWholeProgram(const std::string& file) {
  // Tick the first sample, plot it corrected, open the curvature view and move its cursor; then
  // the script runs out while the cursor blinks, with the screen as the file left it.
  return RunScripted(file, {KeyEnter, "C", "C", KeyRight, KeyRight, KeyPgDn, KeyLeft, KeyPgUp});
}

void ExpectSaneScreen(const std::string& what) {
  const Framebuffer& fb = CurrentFramebuffer();
  if (fb.mode != ScreenMode::kTwoColours && fb.mode != ScreenMode::kSixteenColours)
    return;  // the text screen after the end of the run
  ASSERT_EQ(fb.pixels.size(), static_cast<std::size_t>(fb.width) * fb.height) << what;
  const int limit = fb.mode == ScreenMode::kSixteenColours ? 16 : 2;
  int bad = 0;
  for (const auto colour : fb.pixels) bad += colour >= limit ? 1 : 0;
  EXPECT_EQ(bad, 0) << what << ": pixels outside the palette of mode " << static_cast<int>(fb.mode);
  if (fb.mode == ScreenMode::kSixteenColours) {
    // The plot frame stands: the temperature axis is white across row 444.
    int axis = 0;
    for (int x = 12; x <= 620; ++x) axis += PixelAt(x, 444) == 15 ? 1 : 0;
    EXPECT_GT(axis, 500) << what << ": no axis on the plot screen";
  }
}

class HostileFile : public ::testing::TestWithParam<std::size_t> {};

TEST_P(HostileFile, GivesAClearMessageOrASaneScreen) {
  const HostileCase& c = Cases()[GetParam()];
  fs::create_directories(ScratchDir());
  const fs::path file = ScratchDir() / ("hostile-" + std::to_string(GetParam()) + ".znk");
  {
    std::ofstream out(file, std::ios::binary);
    out << c.bytes();
  }
  const std::string what = std::string("file \"") + c.name + "\"";
  ScriptedRunResult result;
  {
    Watchdog watchdog(what, std::chrono::seconds(120));
    result = RunWholeProgram(file.string());
  }
  std::printf("%s: %s\n", what.c_str(),
              result.fatal ? ("\"" + result.message + "\"").c_str()
                           : (result.ended ? "run ended" : "screen waiting for keys"));
  switch (c.outcome) {
    case Outcome::Sane:
      EXPECT_FALSE(result.fatal) << what << " ended with \"" << result.message << "\"";
      break;
    case Outcome::Message:
      EXPECT_TRUE(result.fatal) << what << " gave no message";
      EXPECT_EQ(result.message, c.message) << what;
      break;
    case Outcome::MessageOrSane:
      if (result.fatal) {
        EXPECT_FALSE(result.message.empty()) << what;
        for (const char ch : result.message) {
          EXPECT_TRUE(ch >= ' ' && ch <= '~') << what << ": message \"" << result.message << "\"";
        }
      }
      break;
  }
  if (!result.fatal) {
    EXPECT_TRUE(result.ended || result.exhausted) << what;
  }
  if (c.samples >= 0 && !(result.fatal && SampleTable.SampleCount == 0)) {
    EXPECT_EQ(SampleTable.SampleCount, c.samples) << what;
  }
  EXPECT_GE(SampleTable.SampleCount, 0) << what;
  EXPECT_LE(SampleTable.SampleCount, kMaxSamples) << what;
  EXPECT_GE(LoadedSample.N, 0) << what;
  EXPECT_LE(LoadedSample.N, kMaxPoints) << what;
  ExpectSaneScreen(what);
  std::error_code ignored;
  fs::remove(file, ignored);
}

std::string CaseName(const ::testing::TestParamInfo<std::size_t>& info) {
  std::string name;
  for (const char ch : std::string(Cases()[info.param].name)) {
    if (std::isalnum(static_cast<unsigned char>(ch))) {
      name += ch;
    } else if (ch == '-' && (name.empty() || name.back() == '_')) {
      name += "minus";
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

INSTANTIATE_TEST_SUITE_P(Table, HostileFile, ::testing::Range<std::size_t>(0, Cases().size()),
                         CaseName);

}  // namespace
}  // namespace zk
