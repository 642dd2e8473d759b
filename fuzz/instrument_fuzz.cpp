// libFuzzer target: arbitrary bytes as an instrument file, through everything zornikat-import
// does with one short of the files: the reading (handed out in pieces of a chosen size), the
// titles, columns and units, the holds, the segments, the samples, the reduction and the data
// file lines with their times.
//
// The first five bytes choose the options, so that every path is reachable from one input:
//   0: bits 0-1 split mode, bits 2-4 unit (0 from the title, then um mm nm percent permille
//      strain, and one no unit has), bit 5 a sample length, bit 6 a name, bit 7 a note
//   1: the most points per sample, 3 + 4 * byte (at most 960)
//   2, 3, 4: bits 0-4 the temperature, change and time columns, 0 for automatic, else that
//      number; the bits above them:
//   2: bit 5 --holds keep, bit 6 --keep 100:600, bit 7 --branch 2,3
//   3: bit 5 --from 10, bit 6 --to 1000, bit 7 a sample length of 12 mm (against one the file
//      may state) in place of 10
//   4: bit 5 a ratio unit in place of the named one (um/m, 1E-6, mm/m or ppm by bits 2-3 of
//      byte 0), bits 6-7 the size of the pieces the bytes arrive in (all, 1, 7, 4096)
// An ImportError is how bad data is answered and no finding. A crash, a sanitizer report, a hang,
// or a result the data file cannot carry (too many points, a line end or a quote inside a text,
// a number that is no number, a time that goes back, TEM lines that do not follow their points)
// is.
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
  static constexpr const char* kRatios[] = {"um/m", "1E-6", "mm/m", "ppm"};
  in::ImportOptions o;
  o.split = static_cast<in::SplitMode>(b[0] % 3);
  o.unit = (b[4] & 0x20) != 0 ? kRatios[(b[0] >> 2) & 3] : kUnits[(b[0] >> 2) & 7];
  if ((b[0] & 0x20) != 0) o.lengthMm = (b[3] & 0x80) != 0 ? 12 : 10;
  if ((b[0] & 0x40) != 0) o.name = "A\xC3\xA7o \"1020\"\r";
  if ((b[0] & 0x80) != 0) o.note = "T6";
  o.maxPoints = 3 + 4 * static_cast<std::size_t>(b[1]);
  auto column = [](uint8_t c) {
    return (c & 0x1F) == 0 ? std::string() : std::to_string(c & 0x1F);
  };
  o.columns.temperature = column(b[2]);
  o.columns.change = column(b[3]);
  o.columns.time = column(b[4]);
  if ((b[2] & 0x20) != 0) o.holds = in::HoldMode::kKeep;
  if ((b[2] & 0x40) != 0) o.keep = std::pair{100.0, 600.0};
  if ((b[2] & 0x80) != 0) o.branches = {2, 3};
  if ((b[3] & 0x20) != 0) o.from = 10;
  if ((b[3] & 0x40) != 0) o.to = 1000;
  return o;
}

std::size_t ChunkFrom(const uint8_t* b) {
  static constexpr std::size_t kChunks[] = {static_cast<std::size_t>(-1), 1, 7, 4096};
  return kChunks[(b[4] >> 6) & 3];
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
  std::size_t lines = 0;
  for (const in::ImportedSample& s : result.samples) {
    const in::DataFileSample& d = s.sample;
    if (d.T.empty() || d.T.size() != d.Y.size()) Finding("empty sample");
    if (d.T.size() > std::max<std::size_t>(most, 3)) Finding("more points than allowed");
    if (d.T.size() > s.pointsIn) Finding("more points out than in");
    if (d.name.size() > in::kMaxNameLength) Finding("name too long");
    if (!TextFits(d.name) || !TextFits(d.text) || !TextFits(d.note)) {
      Finding("a text that would break its line");
    }
    for (std::size_t i = 0; i < d.T.size(); ++i) {
      if (!std::isfinite(d.T[i]) || !std::isfinite(d.Y[i])) Finding("not finite");
    }
    if (!std::isfinite(d.heatingRate)) Finding("rate not finite");
    if (result.hasTime != !d.time.empty()) Finding("times on some samples only");
    if (!d.time.empty()) {
      if (d.time.size() != d.T.size()) Finding("a time for each point");
      for (std::size_t i = 0; i < d.time.size(); ++i) {
        if (!std::isfinite(d.time[i]) || d.time[i] < 0) Finding("a time that is no time");
        if (i > 0 && d.time[i] < d.time[i - 1]) Finding("the times go back");
      }
      if (options.from && d.time.front() < *options.from) Finding("a time before --from");
      if (options.to && d.time.back() > *options.to) Finding("a time after --to");
    }
    if (options.keep) {
      for (float T : d.T) {
        if (T < options.keep->first - 1e-3 || T > options.keep->second + 1e-3) {
          Finding("a point outside --keep");
        }
      }
    }
    lines += d.T.size() * (d.time.empty() ? 1 : 2) + 2;
  }
  if (result.samples.empty()) Finding("success without a sample");

  std::vector<in::DataFileSample> samples;
  for (const in::ImportedSample& s : result.samples) samples.push_back(s.sample);
  const std::string text = in::DataFileText(samples, 1);
  // Every line ends in CR LF, and no CR, LF or Ctrl-Z stands anywhere else; each TEM line
  // follows a TXS line.
  std::size_t ends = 0;
  std::string_view previous;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t cr = text.find('\r', at);
    if (cr == std::string::npos || cr + 1 >= text.size() || text[cr + 1] != '\n') {
      Finding("a line without CR LF");
    }
    const std::string_view line(text.data() + at, cr - at);
    if (line.find_first_of("\n\x1A") != std::string_view::npos || line.find('\0') != line.npos) {
      Finding("LF, end-of-file mark or NUL inside a line");
    }
    if (line.starts_with("TEM,") && !previous.starts_with("TXS,")) Finding("TEM after no point");
    previous = line;
    ++ends;
    at = cr + 2;
  }
  if (ends != lines) Finding("line count");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kOptionBytes) return 0;
  const in::ImportOptions options = OptionsFrom(data);
  const std::string_view text(reinterpret_cast<const char*>(data) + kOptionBytes,
                              size - kOptionBytes);
  try {
    in::TextSource source(text, ChunkFrom(data));
    Check(in::ImportInstrument(source, "dir/fuzz input.asc", options), options);
  } catch (const in::ImportError&) {
  }
  return 0;
}
