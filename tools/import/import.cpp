// zornikat-import: a dilatometer's export or a CSV file into a data file the viewer opens, in
// one command. The reading and cleaning are the instrument room's; this file is the command
// line, the files, and the lines on standard error.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/fatal_error.h"
#include "base/text.h"
#include "datafile/datafile.h"
#include "datafile/sample_table.h"
#include "instrument/instrument.h"

namespace {

namespace fs = std::filesystem;
namespace in = zk::instrument;

constexpr std::string_view kProgram = "zornikat-import";

struct Failure {
  std::string message;
};

void Line(std::string_view text) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

std::string Oneline(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

std::string ErrnoText(int error) {
  return std::strerror(error);
}

// The whole file, or a Failure that names it.
std::string ReadWholeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Failure{"cannot read " + path + ": " + ErrnoText(errno)};
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw Failure{path + ": is a directory, not a file"};
  }
  std::string bytes;
  // One read of the size the file has, then on until the end for files that grow or have none.
  if (S_ISREG(st.st_mode) && st.st_size > 0)
    bytes.reserve(static_cast<std::size_t>(st.st_size) + 1);
  char buffer[65536];
  for (;;) {
    std::size_t room = bytes.capacity() - bytes.size();
    if (room == 0) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int error = errno;
        ::close(fd);
        throw Failure{"cannot read " + path + ": " + ErrnoText(error)};
      }
      if (n == 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    const std::size_t at = bytes.size();
    bytes.resize(at + room);
    const ssize_t n = ::read(fd, bytes.data() + at, room);
    if (n < 0) {
      const int error = errno;
      bytes.resize(at);
      if (error == EINTR) continue;
      ::close(fd);
      throw Failure{"cannot read " + path + ": " + ErrnoText(error)};
    }
    bytes.resize(at + static_cast<std::size_t>(n));
    if (n == 0) break;
  }
  ::close(fd);
  return bytes;
}

// An input file's bytes: mapped when it is a regular file (no copy, its pages taken from the
// page cache in one go), read otherwise.
class InputFile {
 public:
  explicit InputFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Failure{"cannot read " + path + ": " + ErrnoText(errno)};
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    const bool regular = known && S_ISREG(st.st_mode);
    if (known && S_ISDIR(st.st_mode)) {
      ::close(fd);
      throw Failure{path + ": is a directory, not a file"};
    }
    if (regular && st.st_size > 0) {
      size_ = static_cast<std::size_t>(st.st_size);
      void* map = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
      if (map != MAP_FAILED) {
        map_ = map;
        ::close(fd);
        return;
      }
      size_ = 0;
    }
    ::close(fd);
    bytes_ = ReadWholeFile(path);
  }
  ~InputFile() {
    if (map_ != nullptr) ::munmap(map_, size_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::string_view Text() const {
    return map_ != nullptr ? std::string_view(static_cast<const char*>(map_), size_)
                           : std::string_view(bytes_);
  }

 private:
  void* map_ = nullptr;
  std::size_t size_ = 0;
  std::string bytes_;
};

// Samples in a data file as the viewer counts them, and what its index had to say of the file.
int CountSamples(const std::string& path, zk::DataFileNotices* notices = nullptr) {
  try {
    zk::DataFileNotices said = zk::BuildSampleIndex(path);
    if (notices != nullptr) *notices = std::move(said);
  } catch (const zk::FatalErrorThrown& e) {
    throw Failure{"cannot read " + path + " as a data file: " + e.message};
  }
  return zk::SampleTable.SampleCount;
}

std::string Fixed1(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", v);
  return buffer;
}

// Writes the new file beside OUT and renames it over, so that a failure leaves OUT as it was
// (or absent) and never half written. Returns what the viewer's index says of the file it reads
// back, which is OUT's content from then on.
zk::DataFileNotices WriteThroughRename(const fs::path& out, const std::string& bytes, mode_t mode,
                                       int expectedSamples) {
  const fs::path dir = out.has_parent_path() ? out.parent_path() : fs::path(".");
  std::string pattern = (dir / ("." + out.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) throw Failure{"cannot write " + out.string() + ": " + ErrnoText(errno)};
  const std::string temp(name.data());
  auto fail = [&](const std::string& why) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw Failure{"cannot write " + out.string() + ": " + why};
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(ErrnoText(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd, mode) != 0) fail(ErrnoText(errno));
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    throw Failure{"cannot write " + out.string() + ": " + ErrnoText(error)};
  }
  // The file is read back as the viewer will read it before it takes OUT's place.
  int count = -1;
  zk::DataFileNotices notices;
  try {
    count = CountSamples(temp, &notices);
  } catch (const Failure&) {
  }
  if (count != expectedSamples) {
    ::unlink(temp.c_str());
    throw Failure{"the viewer would read " + std::to_string(count) + " samples from " +
                  out.string() + " instead of " + std::to_string(expectedSamples) +
                  " (does its last line leave a quote open?); nothing written"};
  }
  if (std::rename(temp.c_str(), out.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    throw Failure{"cannot write " + out.string() + ": " + ErrnoText(error)};
  }
  return notices;
}

struct Options {
  std::vector<std::string> inputs;
  std::string output;
  bool append = false;
  in::ImportOptions import;
  std::string split = "cycle";
  std::optional<double> length;
  int points = static_cast<int>(in::kMaxPointsPerSample);
};

constexpr const char* kDescription =
    "Turns a dilatometer's export or a CSV file into a ZORNIKAT data file: the columns found, the "
    "change converted to units of 1E-6 of the sample length, isothermal holds taken out, the "
    "run cut into samples of at most 960 points.";

constexpr const char* kFooter =
    "Examples:\n"
    "  zornikat-import run.csv -o run.znk\n"
    "      a CSV whose title row says which column is which and the unit of the change\n"
    "  zornikat-import cc1.csv cc10.csv -o steel.znk --unit um --length 10\n"
    "      headerless CSVs of time, temperature and change in um of a 10 mm sample\n"
    "  zornikat-import zry4-heating.asc -o zry4.znk --time 2 --temperature 3 --change 4 "
    "--unit percent\n"
    "      an instrument export whose title lines do not fit its 5 columns\n"
    "  zornikat-import more.asc -o steel.znk --append --temperature 2 --change 3 --unit um "
    "--length 10 --split branch\n"
    "      add each heating and each cooling of more.asc to steel.znk\n"
    "\n"
    "Standard error gets one line per sample written: name, points in, points out, temperature\n"
    "range, heating rate. Exit status: 0 done, 1 error (one line on standard error, nothing\n"
    "written), 2 wrong command line.";

void AddOptions(CLI::App& app, Options& o) {
  app.add_option("INPUT", o.inputs,
                 "instrument export or CSV file(s); each may give several samples, e.g. "
                 "run1.asc run2.csv")
      ->required()
      ->type_name("");
  app.add_option("-o,--output", o.output,
                 "the data file to write; it must not exist unless --append, e.g. -o run.znk")
      ->required()
      ->type_name("OUT.znk");
  app.add_flag("--append", o.append,
               "add the samples after the last line of OUT, which may exist, leaving its bytes "
               "as they are, e.g. -o all.znk --append");
  app.add_option("--temperature", o.import.columns.temperature,
                 "column of the temperature (°C): a number from 1 or its title, letter case "
                 "ignored, e.g. --temperature 3 or --temperature \"Temp [°C]\"")
      ->type_name("COL");
  app.add_option("--change", o.import.columns.change,
                 "column of the length change, e.g. --change 4 or --change dL")
      ->type_name("COL");
  app.add_option("--time", o.import.columns.time,
                 "column of the time (s; min or ms when its title says so), for the holds and "
                 "the heating rate, e.g. --time 2")
      ->type_name("COL");
  app.add_option("--unit", o.import.unit,
                 "what the change column holds: um|mm|nm (need --length), percent, permille, "
                 "strain or ppm; default from its title (µm, mm, %), e.g. --unit percent")
      ->type_name("UNIT");
  app.add_option("--length", o.length,
                 "sample length in mm, written in the header's number field, e.g. --length 10")
      ->type_name("MM")
      ->check(CLI::Validator(
          [](std::string& text) {
            char* end = nullptr;
            const double v = std::strtod(text.c_str(), &end);
            const bool ok = end != text.c_str() && *end == '\0' && std::isfinite(v) && v > 0;
            return ok ? std::string() : "'" + text + "' is not a positive number of millimetres";
          },
          ""));
  app.add_option("--split", o.split,
                 "cycle: each heating with its cooling (default); branch: each heating and each "
                 "cooling; none: the record as one sample, e.g. --split branch")
      ->type_name("MODE")
      ->check(CLI::IsMember({"cycle", "branch", "none"}));
  app.add_option("--points", o.points,
                 "at most this many points per sample (10 to 960, default 960), averaged over "
                 "temperature bins, e.g. --points 480")
      ->type_name("MAX")
      ->check(CLI::Range(10, static_cast<int>(in::kMaxPointsPerSample)));
  app.add_option("--name", o.import.name,
                 "sample name (-1, -2... added when there are several), at most 20 characters, "
                 "the list shows 9; default the file name without extension, e.g. --name SA540")
      ->type_name("NAME");
  app.add_option("--note", o.import.note,
                 "the header's note, shown after the starting value (room for 5 characters), "
                 "e.g. --note T6")
      ->type_name("NOTE");
}

std::string SampleLine(const in::ImportedSample& s) {
  std::string line = zk::Cp437ToUtf8(s.sample.name);
  line += ": " + std::to_string(s.pointsIn) + " points in, " + std::to_string(s.sample.T.size()) +
          " out, " + Fixed1(s.temperatureMin) + " to " + Fixed1(s.temperatureMax) +
          " \xC2\xB0"
          "C, ";
  char rate[32];
  std::snprintf(rate, sizeof rate, "%.0f", s.sample.heatingRate);
  line += std::string(rate) +
          " \xC2\xB0"
          "C/min";
  return line;
}

std::string HoldNotice(const std::string& input, const in::ImportResult& r) {
  std::string text =
      std::string(kProgram) + ": notice: " + input + ": " + std::to_string(r.holds.size()) +
      (r.holds.size() == 1 ? " isothermal hold" : " isothermal holds") + " left out (";
  for (std::size_t h = 0; h < r.holds.size(); ++h) {
    const in::Hold& hold = r.holds[h];
    if (h > 0) text += ", ";
    if (h == 3) {
      text += "...";
      break;
    }
    text += std::to_string(hold.last - hold.first + 1) + " points";
    if (r.hasTime) text += ", " + Fixed1(hold.duration) + " s,";
    text += " at " + Fixed1(hold.temperature) +
            " \xC2\xB0"
            "C";
  }
  return text + ")";
}

int Run(Options& o) {
  const std::optional<in::SplitMode> split = in::ParseSplitMode(o.split);
  o.import.split = split.value_or(in::SplitMode::Cycle);
  o.import.lengthMm = o.length;
  o.import.maxPoints = static_cast<std::size_t>(o.points);

  fs::path out(o.output);
  std::error_code ec;
  const bool exists = fs::exists(fs::symlink_status(out, ec)) || fs::exists(out, ec);
  if (exists && fs::is_directory(out, ec)) throw Failure{o.output + " is a directory"};
  if (exists && !o.append) {
    throw Failure{o.output + " exists; give --append to add the samples to it, or another name"};
  }

  std::vector<in::ImportResult> results;
  std::size_t total = 0;
  for (const std::string& input : o.inputs) {
    const InputFile file(input);
    try {
      results.push_back(in::ImportInstrumentText(file.Text(), input, o.import));
    } catch (const in::ImportError& e) {
      throw Failure{input + ": " + e.what()};
    }
    total += results.back().samples.size();
  }
  // One name for several files: numbered through all their samples.
  if (!o.import.name.empty() && o.inputs.size() > 1) {
    std::size_t k = 0;
    for (in::ImportResult& r : results) {
      for (in::ImportedSample& s : r.samples)
        s.sample.name = in::SampleName(o.import.name, ++k, total);
    }
  }

  std::string bytes;
  int before = 0;
  mode_t mode = 0666;
  if (exists) {
    out = fs::canonical(out, ec);
    if (ec) throw Failure{"cannot read " + o.output + ": " + ec.message()};
    bytes = ReadWholeFile(out.string());
    if (const std::size_t z = bytes.find('\x1A'); z != std::string::npos) {
      throw Failure{o.output + " holds an end-of-file mark (Ctrl-Z) at byte " +
                    std::to_string(z + 1) + ": the viewer would not read samples added after it"};
    }
    before = CountSamples(out.string());
    struct stat st {};
    if (::stat(out.c_str(), &st) == 0) mode = st.st_mode & 07777;
    if (!bytes.empty() && bytes.back() != '\r' && !bytes.ends_with("\r\n")) bytes += "\r\n";
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (before + total > in::kMaxSamplesPerFile) {
    throw Failure{o.output + " would hold " + std::to_string(before + total) +
                  " samples, more than the " + std::to_string(in::kMaxSamplesPerFile) +
                  " a data file may hold"};
  }

  std::vector<in::DataFileSample> samples;
  for (const in::ImportResult& r : results) {
    for (const in::ImportedSample& s : r.samples) samples.push_back(s.sample);
  }
  bytes += in::DataFileText(samples, static_cast<std::size_t>(before) + 1);
  // The index read the file under its temporary name: what it says is said of OUT, once.
  for (zk::DataFileNotice& notice :
       WriteThroughRename(out, bytes, mode, before + static_cast<int>(total))) {
    notice.FileName = o.output;
    Line(std::string(kProgram) + ": notice: " + zk::NoticeText(notice));
  }

  std::size_t k = 0;
  for (std::size_t f = 0; f < results.size(); ++f) {
    const in::ImportResult& r = results[f];
    if (!r.holds.empty()) Line(HoldNotice(o.inputs[f], r));
    const bool acrossFiles = !o.import.name.empty() && o.inputs.size() > 1;
    const std::string base =
        o.import.name.empty() ? fs::path(o.inputs[f]).stem().string() : o.import.name;
    for (std::size_t j = 0; j < r.samples.size(); ++j) {
      const in::ImportedSample& s = r.samples[j];
      Line(SampleLine(s));
      // What the name would have been without the cut to its longest.
      const std::size_t count = acrossFiles ? total : r.samples.size();
      const std::size_t number = acrossFiles ? ++k : j + 1;
      const std::size_t whole =
          in::ToCp437Text(base).size() + (count > 1 ? 1 + std::to_string(number).size() : 0);
      const std::size_t length = s.sample.name.size();
      std::string notice = std::string(kProgram) + ": notice: the name " +
                           zk::Cp437ToUtf8(s.sample.name) + " has " + std::to_string(length) +
                           " characters; the list screen has room for " +
                           std::to_string(in::kListColumnWidth);
      if (whole > length) {
        notice += " (cut from " + std::to_string(whole) + ", the most a name may have is " +
                  std::to_string(in::kMaxNameLength) + ")";
      }
      if (length > in::kListColumnWidth) Line(notice);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{kDescription, std::string(kProgram)};
  app.get_formatter()->column_width(24);
  app.footer(kFooter);
  Options options;
  AddOptions(app, options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return std::cout.flush() ? 0 : 1;
  } catch (const CLI::ParseError& e) {
    Line(std::string(kProgram) + ": " + Oneline(e.what()) + "; see " + std::string(kProgram) +
         " --help");
    return 2;
  }
  try {
    return Run(options);
  } catch (const Failure& f) {
    Line(std::string(kProgram) + ": " + Oneline(f.message));
    return 1;
  } catch (const std::exception& e) {
    Line(std::string(kProgram) + ": " + Oneline(e.what()));
    return 1;
  }
}
