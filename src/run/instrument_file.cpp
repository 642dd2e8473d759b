// A file named on the viewer's command line that is an instrument's export rather than a data
// file: told apart by its lines, imported with the import's own rules and options, and handed to
// the run as a data file that lives in memory only. Nothing is written to disk.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "instrument/instrument.h"
#include "run/run.h"

namespace zk {
namespace {

constexpr char kCtrlZ = 26;
constexpr std::size_t kTagKept = 8;

// The letters a to z in upper case, as the format compares its tags.
std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

enum class LineKind { kBlank, kHeader, kFormat, kForeign };

// A line by its tag: the first field, blanks before it skipped, quotes taken off, blanks after it
// dropped. Header lines begin with AMO and data lines with TXS in any case; end lines, and the
// lines of times the import writes after data lines, are FIM and TEM.
LineKind KindOfTag(std::string tag, bool sawText, bool quoted) {
  if (!sawText) return LineKind::kBlank;
  if (!quoted) {
    while (!tag.empty() && tag.back() == ' ') tag.pop_back();
  }
  const std::string upper = UpperCase(tag);
  if (upper.starts_with("AMO")) return LineKind::kHeader;
  if (upper.starts_with("TXS") || upper == "FIM" || upper == "TEM") return LineKind::kFormat;
  return LineKind::kForeign;
}

}  // namespace

// The file is read once, in blocks, and only the tag of each line is kept: a file of any size,
// or with lines of any length, costs a fixed buffer.
FileKind KindOfFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return FileKind::kUnreadable;
  std::ifstream in(path, std::ios::binary);
  if (!in) return FileKind::kUnreadable;
  bool foreign = false;
  std::string tag;
  bool sawText = false;  // the line holds more than blanks and tabs
  bool quoted = false;
  bool tagDone = false;
  auto endLine = [&]() {
    const LineKind kind = KindOfTag(tag, sawText, quoted);
    tag.clear();
    sawText = quoted = tagDone = false;
    return kind;
  };
  char block[65536];
  while (in) {
    in.read(block, sizeof block);
    const std::streamsize got = in.gcount();
    for (std::streamsize k = 0; k < got; ++k) {
      const char c = block[k];
      if (c == kCtrlZ) {
        in.setstate(std::ios::eofbit);
        break;
      }
      if (c == '\r' || c == '\n') {
        const LineKind kind = endLine();
        if (kind == LineKind::kHeader) return FileKind::kDataFile;
        foreign = foreign || kind == LineKind::kForeign;
        continue;
      }
      if (tagDone) continue;
      if (!sawText && (c == ' ' || c == '\t')) continue;
      if (!sawText) {
        sawText = true;
        if (c == '"') {
          quoted = true;
          continue;
        }
      }
      if (quoted ? c == '"' : c == ',') {
        tagDone = true;
        continue;
      }
      // Enough to tell every tag the format names from any other.
      if (tag.size() < kTagKept) tag += c;
    }
  }
  const LineKind last = endLine();
  if (last == LineKind::kHeader) return FileKind::kDataFile;
  foreign = foreign || last == LineKind::kForeign;
  return foreign ? FileKind::kInstrument : FileKind::kDataFile;
}

InMemoryDataFile ImportInMemory(const std::string& path, const instrument::ImportOptions& options) {
  InMemoryDataFile out;
  instrument::ImportedDataFile imported;
  try {
    imported = instrument::ImportToDataFileText(path, options);
  } catch (const instrument::ImportError& e) {
    out.error = e.what();
    return out;
  }
  out.notices = std::move(imported.notices);
  // A file in memory that the data file's reader opens by a name like any other.
  const int fd = ::memfd_create("zornikat-import", MFD_CLOEXEC);
  if (fd < 0) {
    out.error = std::string("the import cannot be kept in memory: ") + std::strerror(errno);
    return out;
  }
  std::string_view rest = imported.text;
  while (!rest.empty()) {
    const ssize_t written = ::write(fd, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      out.error = std::string("the import cannot be kept in memory: ") + std::strerror(errno);
      ::close(fd);
      return out;
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  out.fd = fd;
  out.path = "/proc/self/fd/" + std::to_string(fd);
  return out;
}

}  // namespace zk
