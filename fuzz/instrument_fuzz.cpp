// libFuzzer target: arbitrary bytes as an instrument file, through everything zornikat-import
// does with one short of the files: the table, the columns, the units, the holds, the samples,
// the reduction and the data file lines.
//
// The first five bytes choose the options, so that every path is reachable from one input:
//   0: bits 0-1 split mode, bits 2-4 unit (0 from the title, then um mm nm percent permille
//      strain, and one no unit has), bit 5 a sample length, bit 6 a name, bit 7 a note
//   1: the most points per sample, 3 + 4 * byte (at most 960)
//   2, 3, 4: the temperature, change and time columns, 0 for automatic, else that number
// An ImportError is how bad data is answered and no finding. A crash, a sanitizer report, a hang,
// or a result the data file cannot carry (too many points, a line end or a quote inside a text,
// a number that is no number) is.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "instrument/instrument.h"

namespace {

namespace in = zk::instrument;

constexpr std::size_t kOptionBytes = 5;

[[noreturn]] void Finding(const char* what) {
  std::fprintf(stderr, "instrument_fuzz: %s\n", what);
  std::abort();
}

in::ImportOptions OptionsFrom(const uint8_t* b) {
  static constexpr const char* kUnits[] = {"",        "um",       "mm",     "nm",
                                           "percent", "permille", "strain", "furlong"};
  in::ImportOptions o;
  o.split = static_cast<in::SplitMode>(b[0] % 3);
  o.unit = kUnits[(b[0] >> 2) & 7];
  if ((b[0] & 0x20) != 0) o.lengthMm = 10;
  if ((b[0] & 0x40) != 0) o.name = "A\xC3\xA7o \"1020\"\r";
  if ((b[0] & 0x80) != 0) o.note = "T6";
  o.maxPoints = 3 + 4 * static_cast<std::size_t>(b[1]);
  auto column = [](uint8_t c) { return c == 0 ? std::string() : std::to_string(c); };
  o.columns.temperature = column(b[2]);
  o.columns.change = column(b[3]);
  o.columns.time = column(b[4]);
  return o;
}

bool TextFits(const std::string& text) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '"') return false;
  }
  return true;
}

void Check(const in::ImportResult& result, const in::ImportOptions& options) {
  const std::size_t most = std::min(options.maxPoints, in::kMaxPointsPerSample);
  std::size_t points = 0;
  for (const in::ImportedSample& s : result.samples) {
    if (s.sample.T.empty() || s.sample.T.size() != s.sample.Y.size()) Finding("empty sample");
    if (s.sample.T.size() > std::max<std::size_t>(most, 3)) Finding("more points than allowed");
    if (s.sample.T.size() > s.pointsIn) Finding("more points out than in");
    if (s.sample.name.size() > in::kMaxNameLength) Finding("name too long");
    if (!TextFits(s.sample.name) || !TextFits(s.sample.text) || !TextFits(s.sample.note)) {
      Finding("a text that would break its line");
    }
    for (std::size_t i = 0; i < s.sample.T.size(); ++i) {
      if (!std::isfinite(s.sample.T[i]) || !std::isfinite(s.sample.Y[i])) Finding("not finite");
    }
    if (!std::isfinite(s.sample.heatingRate)) Finding("rate not finite");
    points += s.sample.T.size();
  }
  if (result.samples.empty()) Finding("success without a sample");

  std::vector<in::DataFileSample> samples;
  for (const in::ImportedSample& s : result.samples) samples.push_back(s.sample);
  const std::string text = in::DataFileText(samples, 1);
  // Every line ends in CR LF, and no CR, LF or Ctrl-Z stands anywhere else.
  std::size_t lines = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\x1A' || c == '\0') Finding("end-of-file mark or NUL in the output");
    if (c == '\r') {
      if (i + 1 >= text.size() || text[i + 1] != '\n') Finding("CR without LF");
      ++lines;
      ++i;
    } else if (c == '\n') {
      Finding("LF without CR");
    }
  }
  if (text.empty() || text.back() != '\n') Finding("last line without its end");
  if (lines != points + 2 * samples.size()) Finding("line count");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kOptionBytes) return 0;
  const in::ImportOptions options = OptionsFrom(data);
  const std::string_view text(reinterpret_cast<const char*>(data) + kOptionBytes,
                              size - kOptionBytes);
  try {
    Check(in::ImportInstrumentText(text, "dir/fuzz input.asc", options), options);
  } catch (const in::ImportError&) {
  }
  return 0;
}
