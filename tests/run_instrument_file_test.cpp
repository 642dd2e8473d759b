// An instrument's file named on the viewer's command line: imported in memory with the import's
// options, the same samples and points as zornikat-import writes and the viewer then reads, the
// import's notices and errors on standard error, nothing written; and the files that were data
// files before (empty ones, blank lines, data lines without a header) still are.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "base/fatal_error.h"
#include "datafile/datafile.h"
#include "datafile/sample_table.h"
#include "display/headless.h"
#include "display/screen.h"
#include "run/run.h"
#include "support/temp_dir.h"
#include "views/views.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

std::string Import(const std::string& name) {
  return std::string(ZK_TEST_DATA) + "/import/" + name;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Standard output and standard error into files while it lives.
class Captured {
 public:
  explicit Captured(const fs::path& dir) : out_(dir / "out.txt"), err_(dir / "err.txt") {
    std::fflush(stdout);
    std::fflush(stderr);
    savedOut_ = ::dup(1);
    savedErr_ = ::dup(2);
    std::FILE* o = std::freopen(out_.c_str(), "w", stdout);
    std::FILE* e = std::freopen(err_.c_str(), "w", stderr);
    EXPECT_TRUE(o != nullptr && e != nullptr);
  }
  ~Captured() { Restore(); }
  void Restore() {
    if (savedOut_ < 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOut_, 1);
    ::dup2(savedErr_, 2);
    ::close(savedOut_);
    ::close(savedErr_);
    savedOut_ = savedErr_ = -1;
    out = ReadAll(out_);
    err = ReadAll(err_);
  }
  std::string out, err;

 private:
  fs::path out_, err_;
  int savedOut_ = -1, savedErr_ = -1;
};

class InstrumentFile : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFatalErrorHandler(ThrowingFatalErrorHandler);
    dir_ = temp_.path();
    scratch_ = dir_ / "capture";
    fs::create_directories(scratch_);
  }
  void TearDown() override { SetFatalErrorHandler(nullptr); }

  struct Outcome {
    int status = -1;
    bool exhausted = false;
    std::string fatal;
    std::string out, err;
    Framebuffer fb;
    std::string dataFile;
    int count = 0;
    std::vector<std::string> names;
    LoadedSampleData sample;
  };

  // The viewer's whole program on the arguments, keys typed; what it showed when the keys ran
  // out or the run ended.
  Outcome View(std::vector<std::string> arguments, const std::vector<std::string>& keys) {
    UseHeadlessBackend();
    ResetRunState();
    HeadlessAddKeys(keys);
    arguments.insert(arguments.begin(), "zornikat");
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    Outcome o;
    {
      Captured captured(scratch_);
      try {
        o.status = RunProgram(static_cast<int>(arguments.size()), argv.data());
      } catch (const KeyScriptExhausted&) {
        o.exhausted = true;
      } catch (const FatalErrorThrown& e) {
        o.status = 1;
        o.fatal = e.message;
      }
      captured.Restore();
      o.out = captured.out;
      o.err = captured.err;
    }
    o.fb = CurrentFramebuffer();
    o.dataFile = SampleTable.DataFileName;
    o.count = SampleTable.SampleCount;
    for (int s = 1; s <= o.count; ++s) o.names.push_back(SampleTable.SampleName[s]);
    o.sample = LoadedSample;
    return o;
  }

  // zornikat-import INPUT -o OUT OPTIONS; its standard error.
  std::string ImportTool(const std::string& input, const fs::path& out,
                         const std::vector<std::string>& options, int& status) {
    std::string command = "'" + std::string(ZK_BINARY_DIR) + "/zornikat-import' '" + input +
                          "' -o '" + out.string() + "'";
    for (const std::string& o : options) command += " '" + o + "'";
    command += " 2>'" + (dir_ / "import-err.txt").string() + "'";
    status = WEXITSTATUS(std::system(command.c_str()));
    return ReadAll(dir_ / "import-err.txt");
  }

  TempDir temp_{"zk-instrument-file-"};
  fs::path dir_;
  fs::path scratch_;
};

// Every ticked, O, then P to sample k: the keys that bring sample k on screen.
std::vector<std::string> ToSample(int count, int k) {
  std::vector<std::string> keys(static_cast<std::size_t>(count), KeyEnter);
  keys.push_back("O");
  for (int i = 1; i < k; ++i) keys.push_back("P");
  return keys;
}

TEST_F(InstrumentFile, ShowsWhatTheImportWritesAndTheViewerReads) {
  struct Case {
    std::string file;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"titled.csv", {}},
      {"cycles.txt", {"--length", "10"}},
      {"cycles.txt", {"--length=10", "--split", "branch", "--points", "120"}},
      {"quench.asc", {}},
      {"german.csv", {"--name", "Probe"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file + (c.options.empty() ? "" : " " + c.options.front()));
    const fs::path written = dir_ / "imported.znk";
    fs::remove(written);
    int status = 0;
    ImportTool(Import(c.file), written, c.options, status);
    ASSERT_EQ(status, 0);
    std::vector<std::string> direct = c.options;
    direct.push_back(Import(c.file));
    const Outcome list = View(direct, {});
    ASSERT_TRUE(list.exhausted) << list.err;
    // Read from memory, named by the file as given.
    EXPECT_TRUE(list.dataFile.starts_with("/proc/self/fd/")) << list.dataFile;
    const Outcome listed = View({written.string()}, {});
    ASSERT_GT(listed.count, 0);
    EXPECT_EQ(list.count, listed.count);
    EXPECT_EQ(list.names, listed.names);
    EXPECT_EQ(list.fb.pixels, listed.fb.pixels);
    for (int k = 1; k <= listed.count; ++k) {
      SCOPED_TRACE(k);
      const Outcome a = View(direct, ToSample(listed.count, k));
      const Outcome b = View({written.string()}, ToSample(listed.count, k));
      ASSERT_EQ(a.sample.N, b.sample.N);
      EXPECT_GT(a.sample.N, 0);
      for (int j = 1; j <= a.sample.N; ++j) {
        ASSERT_EQ(a.sample.T[j], b.sample.T[j]) << j;
        ASSERT_EQ(a.sample.Y[j], b.sample.Y[j]) << j;
      }
      EXPECT_EQ(a.sample.SampleHeader.HeatingRate, b.sample.SampleHeader.HeatingRate);
      EXPECT_EQ(a.fb.pixels, b.fb.pixels);
    }
  }
  // Nothing but what the test itself wrote is left in its folder.
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_)) left.insert(entry.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"capture", "imported.znk", "import-err.txt"}));
}

// The import's lines as the viewer prints them: its notices under the viewer's name, its error
// the same words; the per-sample lines of zornikat-import are not the viewer's to print.
std::string AsTheViewerSaysIt(const std::string& importErr) {
  std::istringstream lines(importErr);
  std::string line, out;
  const std::string tool = "zornikat-import: ";
  while (std::getline(lines, line)) {
    if (!line.starts_with(tool)) continue;
    out += "ZORNIKAT: " + line.substr(tool.size()) + "\n";
  }
  return out;
}

TEST_F(InstrumentFile, NoticesAndErrorsAreTheImportsOwn) {
  struct Case {
    std::string file;
    std::vector<std::string> options;
    int status;  // of zornikat-import; the viewer's is 1 where the import fails
  };
  const Case cases[] = {
      {"titled.csv", {}, 0},                     // two holds left out
      {"kelvin.csv", {"--length", "10"}, 0},     // temperatures converted
      {"footer.csv", {}, 0},                     // the data end at a footer
      {"cycles.txt", {}, 1},                     // needs a length
      {"words.txt", {}, 1},                      // neither a data file nor an instrument's
      {"titled.csv", {"--keep", "900:950"}, 1},  // nothing left
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    int status = 0;
    const std::string importErr = ImportTool(Import(c.file), dir_ / "x.znk", c.options, status);
    fs::remove(dir_ / "x.znk");
    ASSERT_EQ(status, c.status) << importErr;
    std::vector<std::string> arguments = c.options;
    arguments.push_back(Import(c.file));
    const Outcome o = View(arguments, {});
    EXPECT_EQ(o.err, AsTheViewerSaysIt(importErr));
    if (c.status != 0) {
      EXPECT_EQ(o.status, 1);
      EXPECT_FALSE(o.exhausted);
      EXPECT_EQ(o.out, "");
      // No screen was opened.
      EXPECT_EQ(o.fb.mode, ScreenMode::kText);
    } else {
      EXPECT_TRUE(o.exhausted);
      EXPECT_FALSE(o.err.empty());
    }
  }
}

TEST_F(InstrumentFile, FilesOfTheFormatStayDataFiles) {
  // Empty, blank lines, data and end lines without a header, a header after lines of other
  // tags, a quoted tag, lines ended by line feeds: each opens the list as before, nothing
  // imported.
  const std::pair<std::string, int> cases[] = {
      {"", 0},
      {"\r\n  \r\n\t\r\n", 0},
      {"TXS,1,2\r\nTXS,3,4\r\nFIM,1\r\n", 0},
      {"txs,1,2\ntem,0.5\nfim,1\n", 0},
      {"LAB,note\r\n12,13,14\r\nAMO,a,b,1,10,c\r\nTXS,1,2\r\n", 1},
      {"\"AMO\",a,b,1,10,c\r\nTXS,1,2\r\n", 1},
      {"  amostra,a,b,1,10,c\nTXS,1,2\x1a"
       "1,2,3\n",
       1},
  };
  int k = 0;
  for (const auto& [text, count] : cases) {
    SCOPED_TRACE(k);
    const fs::path path = dir_ / ("format-" + std::to_string(k++) + ".znk");
    std::ofstream(path, std::ios::binary) << text;
    EXPECT_EQ(KindOfFile(path.string()), FileKind::kDataFile);
    const Outcome o = View({path.string()}, {"O"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.count, count);
    EXPECT_FALSE(o.dataFile.starts_with("/proc/"));
  }
  // What the reader reports on is left to it.
  EXPECT_EQ(KindOfFile((dir_ / "missing.znk").string()), FileKind::kUnreadable);
  EXPECT_EQ(KindOfFile(dir_.string()), FileKind::kUnreadable);
  // A line of numbers after the data lines makes an instrument's file.
  const fs::path mixed = dir_ / "mixed.txt";
  std::ofstream(mixed, std::ios::binary) << "TXS,1,2\r\n1,2\r\n";
  EXPECT_EQ(KindOfFile(mixed.string()), FileKind::kInstrument);
}

TEST_F(InstrumentFile, TheCommandLineTakesTheImportsOptions) {
  const std::string titled = Import("titled.csv");
  const std::string demo = std::string(ZK_SOURCE_DIR) + "/examples/demo.znk";
  struct Case {
    std::vector<std::string> arguments;
    std::string reason;  // on standard error after "ZORNIKAT: "
  };
  const Case cases[] = {
      {{titled, "--points"}, "--points needs MAX"},
      {{"--points", "5", titled}, "--points: '5' is not a whole number from 10 to 960"},
      {{titled, "-o", "out.znk"}, "-o is zornikat-import's: the viewer writes no file"},
      {{titled, "--append"}, "--append is zornikat-import's: the viewer writes no file"},
      {{"--output=x.znk", titled},
       "--output=x.znk is zornikat-import's: the viewer writes no file"},
      {{"--unit", "um", demo},
       "--unit: " + CompleteDataFileName(demo) +
           " is a data file; the import's options are for an instrument's file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const Outcome o = View(c.arguments, {});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.out, "Uso:  ZORNIKAT  arquivo-dos-dados\n");
    EXPECT_EQ(o.err, "ZORNIKAT: " + c.reason + "\n");
  }
  // A unit the import does not know is an error of the data's description, as zornikat-import
  // has it: status 1.
  const Outcome unit = View({Import("cycles.txt"), "--unit", "furlong"}, {});
  EXPECT_EQ(unit.status, 1);
  EXPECT_EQ(unit.out, "");
  EXPECT_TRUE(unit.err.starts_with("ZORNIKAT: --unit: 'furlong' is no unit")) << unit.err;
  // The help lists them from the import's own table.
  const Outcome help = View({"--help"}, {});
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--temperature COL", "--length MM", "--keep TMIN:TMAX", "--branch"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  // After -- every word is the file's name, an option's name too.
  const Outcome named = View({"--", "--points"}, {});
  EXPECT_EQ(named.fatal, "File not found");
}

}  // namespace
}  // namespace zk
