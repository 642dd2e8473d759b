// Temporary: the times of a sample's points, read from the TEM lines that follow its data lines,
// until the sample load reads them itself. Lines are cut as the index cut them (at carriage
// returns, or at line feeds in a file without a carriage return); the block ends at a line whose
// whole tag is AMO or FIM, as the load's does.
#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>

#include "base/text.h"
#include "samples.h"

namespace plottool {
namespace {

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string_view Tag(std::string_view line) {
  return Trimmed(line.substr(0, line.find(',')));
}

std::optional<double> TimeField(std::string_view line) {
  const std::size_t comma = line.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view field = line.substr(comma + 1);
  field = Trimmed(field.substr(0, field.find(',')));
  double value = 0;
  const auto result = std::from_chars(field.data(), field.data() + field.size(), value);
  if (field.empty() || result.ec != std::errc() || result.ptr != field.data() + field.size() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::vector<double> ReadSampleTimes(const std::string& path, long long headerOffset,
                                    bool lineFeedEnds, int points) {
  std::ifstream file(path, std::ios::binary);
  if (!file || points <= 0) return {};
  file.seekg(headerOffset);
  // A block holds at most 960 points; its lines are read in pieces until it ends.
  std::string buffer;
  std::size_t at = 0;
  bool ended = false;
  char piece[65536];
  auto nextLine = [&](std::string_view& line) {
    for (;;) {
      const std::size_t end = buffer.find_first_of(lineFeedEnds ? "\n\x1A" : "\r\x1A", at);
      if (end != std::string::npos || ended) {
        const std::size_t stop = end == std::string::npos ? buffer.size() : end;
        if (at >= buffer.size() && end == std::string::npos) return false;
        line = std::string_view(buffer).substr(at, stop - at);
        if (end != std::string::npos && buffer[end] == '\x1A') {
          at = buffer.size();
          ended = true;
          return !line.empty();
        }
        at = stop + 1;
        if (!lineFeedEnds && at < buffer.size() && buffer[at] == '\n') ++at;
        return true;
      }
      // Keep what is not read yet, and read on.
      buffer.erase(0, at);
      at = 0;
      file.read(piece, sizeof piece);
      buffer.append(piece, static_cast<std::size_t>(file.gcount()));
      if (file.gcount() == 0) ended = true;
    }
  };

  std::vector<double> times;
  std::vector<bool> given;
  bool afterData = false;
  std::string_view line;
  bool header = true;
  while (nextLine(line)) {
    if (header) {
      header = false;
      continue;
    }
    const std::string tag = zk::UpperCaseLetters(Tag(line));
    if (tag == "AMO" || tag == "FIM") break;
    if (Trimmed(line).empty()) continue;
    if (tag == "TXS") {
      times.push_back(0);
      given.push_back(false);
      afterData = true;
      continue;
    }
    if (tag == "TEM" && afterData && !given.back()) {
      const std::optional<double> t = TimeField(line);
      if (t) {
        times.back() = *t;
        given.back() = true;
      }
    }
    afterData = false;
  }
  if (static_cast<int>(times.size()) != points) return {};
  for (const bool g : given) {
    if (!g) return {};
  }
  return times;
}

}  // namespace plottool
