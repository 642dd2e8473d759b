// Loads after the index: straight to the header's offset when the file is the one the index
// read, by line numbers when it changed; the quick passes against the field readers alone; and
// the files whose lines end at line feeds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/fatal_error.h"
#include "datafile/datafile.h"
#include "datafile/sample_table.h"
#include "display/screen.h"
#include "support/datafile_reader.h"
#include "support/fatal_errors.h"
#include "support/scripted_run.h"
#include "support/temp_dir.h"

namespace zk {
namespace {

// Keys that show the list screen (sample 0), or tick sample SAMPLE and show it corrected in its
// curvature view.
std::vector<std::string> ListOrSampleKeys(int sample) {
  std::vector<std::string> keys;
  if (sample > 0) {
    for (int i = 1; i < sample; ++i) keys.push_back(KeyDown);
    keys.insert(keys.end(), {KeyEnter, "C", "C"});
  }
  return keys;
}

namespace fs = std::filesystem;

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Rewrites the file in place: same inode, new size, modification and status-change times.
void Overwrite(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Puts another file (another inode) in the place of the old one, as an editor that saves to a
// new file and renames it does.
void Replace(const std::string& path, const std::string& bytes) {
  const std::string fresh = path + ".new";
  std::ofstream(fresh, std::ios::binary) << bytes;
  fs::rename(fresh, path);
}

struct timespec ModificationTime(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mtim;
}

void SetModificationTime(const std::string& path, const struct timespec& when) {
  const struct timespec times[2] = {when, when};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

bool Later(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// The file system stamps files from a coarse clock: until that clock has moved on, a file
// written again can carry the very times it had. Waits until a fresh stamp is later than every
// time of `path` (a few milliseconds).
void WaitForTheNextTimestamp(const std::string& path) {
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  const std::string probe = path + ".tick";
  for (int i = 0; i < 10000; ++i) {
    std::ofstream(probe, std::ios::binary) << i;
    if (Later(ModificationTime(probe), info.st_ctim) &&
        Later(ModificationTime(probe), info.st_mtim)) {
      fs::remove(probe);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  FAIL() << "the file system's clock did not move on";
}

// What a load gave: the header fields, the points (bit for bit), or the fatal error.
std::string LoadOutcome(int s) {
  std::ostringstream out;
  try {
    LoadSample(SampleTable.DataFileName, s);
  } catch (const FatalErrorThrown& error) {
    return "fatal " + error.message + " at " + error.location;
  }
  out << "tag[" << LoadedSample.SampleHeader.Tag << "] name["
      << LoadedSample.SampleHeader.SampleName << "] third[" << LoadedSample.SampleHeader.ThirdField
      << "] " << LoadedSample.SampleHeader.FourthField << " "
      << LoadedSample.SampleHeader.HeatingRate << " note[" << LoadedSample.SampleHeader.HeaderNote
      << "] N=" << LoadedSample.N;
  for (int i = 1; i <= LoadedSample.N; ++i) {
    std::uint32_t t;
    std::uint32_t y;
    std::memcpy(&t, &LoadedSample.T[i], sizeof t);
    std::memcpy(&y, &LoadedSample.Y[i], sizeof y);
    out << " " << std::hex << t << "," << y << std::dec;
  }
  // The times, bit for bit, of the points that have one; every element above N has none.
  for (int i = 1; i <= kMaxPoints; ++i) {
    if (std::isnan(LoadedSample.Time[i])) continue;
    std::uint64_t bits;
    std::memcpy(&bits, &LoadedSample.Time[i], sizeof bits);
    out << " t" << i << "=" << std::hex << bits << std::dec;
  }
  if (LoadedSample.HasTimes) out << " with times";
  return out.str();
}

// What the index gave, and then every load.
std::string IndexAndLoadAll() {
  std::ostringstream out;
  try {
    BuildSampleIndex(SampleTable.DataFileName);
  } catch (const FatalErrorThrown& error) {
    return "index fatal " + error.message + " at " + error.location;
  }
  out << SampleTable.SampleCount << " samples";
  for (int s = 1; s <= SampleTable.SampleCount; ++s) {
    out << "\n"
        << s << ": line " << SampleTable.HeaderLine[s] << " offset " << SampleTable.HeaderOffset[s]
        << " [" << SampleTable.SampleName[s] << "] " << LoadOutcome(s);
  }
  return out.str();
}

// The message of the fatal error that the index ends with; "" when it ends normally.
std::string FatalMessageOrNothing() {
  return FatalMessageOf([] { BuildSampleIndex(SampleTable.DataFileName); });
}

class Reload : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFatalErrorHandler(ThrowingFatalErrorHandler);
    UseReaderShortcuts(ReaderShortcuts::kAll);
    ResetSampleTable();
    dir_ = temp_.path().string();
  }
  void TearDown() override {
    UseReaderShortcuts(ReaderShortcuts::kAll);
    SetFatalErrorHandler(nullptr);
  }

  std::string Write(const std::string& bytes, const std::string& name = "data.znk") {
    const std::string path = (fs::path(dir_) / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    SampleTable.DataFileName = path;
    return path;
  }

  // The same loads with every shortcut off: the field readers alone, from the beginning of the
  // file by line numbers, as the format describes a load.
  std::string LoadByLineNumbers(int s) {
    UseReaderShortcuts(ReaderShortcuts::kNone);
    std::string outcome = LoadOutcome(s);
    UseReaderShortcuts(ReaderShortcuts::kAll);
    return outcome;
  }

  TempDir temp_{"zk-reload-"};
  std::string dir_;
};

std::string Block(const std::string& name, int points, int base) {
  std::string text = "AMO," + name + ",,0,0,n\r\n";
  for (int i = 1; i <= points; ++i) {
    text += "TXS," + std::to_string(base + i) + "," + std::to_string(-(base + i)) + "\r\n";
  }
  return text + "FIM\r\n";
}

// --- The quick passes against the field readers ---------------------------------------------

// Random files of every line kind the reader meets, and of bytes around them: each read with all
// the shortcuts, with those of the baseline processor and with the field readers alone, must give
// the same index (line numbers, offsets, names) and the same loads, bit for bit, or the same
// fatal error at the same place.
class RandomFile {
 public:
  // One line in `headerOdds` is a header line.
  RandomFile(unsigned seed, int lineEnds, int headerOdds)
      : rng_(seed), lineEnds_(lineEnds), headerOdds_(headerOdds) {}

  std::string Make(std::size_t size) {
    std::string text;
    while (text.size() < size) text += Line();
    return text;
  }

 private:
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

  template <typename T, std::size_t K>
  const T& OneOf(const T (&choices)[K]) {
    return choices[Pick(K)];
  }

  // 0: CR LF, 1: CR alone, 2: LF alone, 3: CR LF with a line feed alone now and then.
  std::string End() {
    switch (lineEnds_) {
      case 0:
        return "\r\n";
      case 1:
        return "\r";
      case 2:
        return "\n";
      default:
        return Pick(12) == 0 ? "\n" : (Pick(20) == 0 ? "\n\r" : "\r\n");
    }
  }

  std::string Digits(int most) {
    std::string digits;
    const int count = Pick(most + 1);
    for (int i = 0; i < count; ++i) digits += static_cast<char>('0' + Pick(10));
    return digits;
  }

  // A number halfway between two neighbouring singles, exact in 16 to 19 significant digits
  // (and now and then a few zeros more): formed in double it stays halfway and goes to the even
  // single, while its digits rounded twice on the way (to a double mantissa, then by the power of
  // ten) can land on the other one.
  std::string HalfwayBetweenSingles() {
    const int octave = 8 + Pick(5);  // from 2^octave to 2^(octave + 1)
    const double low = std::ldexp((1 << 23) + Pick(1 << 23), octave - 23);
    const double halfway = low + std::ldexp(1.0, octave - 24);
    char text[64];
    std::snprintf(text, sizeof text, "%s%.*f", Pick(4) == 0 ? "-" : "", 24 - octave, halfway);
    return text + std::string(Pick(3) == 0 ? Pick(4) : 0, '0');
  }

  std::string Number() {
    static const char* const kOdd[] = {"",
                                       "-0",
                                       "+.5",
                                       "1.5.3",
                                       "12abc",
                                       "\"3\"",
                                       "1e",
                                       "2E+",
                                       "1.5D-1",
                                       "3.4E38",
                                       "1E39",
                                       "-1e-50",
                                       "1e-40",
                                       "0.",
                                       ".",
                                       "\t2\t5.5",
                                       "00012.5000",
                                       "1e0005",
                                       "NaN",
                                       "9007199254740993",
                                       "123456789012345678901",
                                       "1.00000005960464477539062500000000001"};
    switch (Pick(8)) {
      case 0:
        return OneOf(kOdd);
      case 1:
        return (Pick(2) ? "-" : "") + Digits(20) + "." + Digits(20);
      case 2:
        return Digits(3) + "." + Digits(3) + (Pick(2) ? "E" : "e") + (Pick(2) ? "-" : "+") +
               Digits(3);
      case 3:
        return HalfwayBetweenSingles();
      default:
        return (Pick(4) == 0 ? "-" : "") + Digits(4) + "." + Digits(3);
    }
  }

  std::string Text() {
    static const char* const kTexts[] = {"S1",         "\"a, b\"", "  x y  ", "\"q\"\t",
                                         "\"q\" rest", "\t\tTab",  "",        "\"open",
                                         "\"a\nb\"",   "Na\0me",   "AMO",     "\"FIM\""};
    const char* text = OneOf(kTexts);
    return std::string(text, std::strlen(text) + (std::strcmp(text, "Na") == 0 ? 3 : 0));
  }

  // A time line as an import writes it (the shortest text of a double), or one of the ways a
  // hand or a program may write one otherwise; now and then blank or other lines before it.
  std::string TimeLine() {
    static const char* const kTags[] = {"TEM",  "TEM",  "TEM",  "tem",  "Tem",
                                        " TEM", "TEM ", "TEMP", "\tTEM"};
    static const char* const kSeparators[] = {",", ",", ", ", ",\t", " "};
    std::string line;
    if (Pick(8) == 0) line += OneOf({"", "  ", "\t", "OBS,x"}) + End();
    line += OneOf(kTags);
    line += OneOf(kSeparators);
    char text[40];
    switch (Pick(6)) {
      case 0:
        line += Number();
        break;
      case 1:
        line += OneOf({"", "abc", "-0", "1D3", "2,5", "1e400", "0x10", ".", "7 8"});
        break;
      default: {
        const double seconds = std::ldexp(static_cast<double>(rng_()), -Pick(40)) / 3;
        line.append(text, std::to_chars(text, text + sizeof text, seconds).ptr);
      }
    }
    return line;
  }

  std::string Line() {
    static const char* const kHeaderTags[] = {"AMO",  "amo",   "AMOSTRA", "\"AMO\"",
                                              " AMO", "\tAMO", "  Amo",   "\0AMO"};
    static const char* const kDataTags[] = {"TXS", "txs", "TXS1", " TXS", "TXS ", "T\0XS"};
    static const char* const kSeparators[] = {",", ", ", " ", ",\t", " , ", ",  "};
    static const char* const kOthers[] = {"FIM",    "fim,1",   "FIM,0", "",     "   ",
                                          "\t",     "OBS,x,y", ",5,6",  "AMOX", "\"AMO",
                                          "FIMX,7", "TEM,5",   "tem"};
    std::string line;
    const int kind = Pick(headerOdds_) == 0 ? 0 : 3 + Pick(37);
    if (kind < 3) {
      const char* tag = OneOf(kHeaderTags);
      line = tag[0] == 0 ? std::string("\0AMO", 4) : tag;
      const int fields = Pick(8);
      for (int f = 1; f <= fields; ++f) line += "," + (f == 3 || f == 4 ? Number() : Text());
    } else if (kind < 34) {
      const char* tag = OneOf(kDataTags);
      line = std::strcmp(tag, "T") == 0 ? std::string("T\0XS", 4) : tag;
      line += ",";
      line += Pick(3) == 0 ? std::string(Pick(6), ' ') : "";
      line += Number();
      if (Pick(10) != 0) line += OneOf(kSeparators) + Number();
      if (Pick(15) == 0) line += "," + Number();
      // Most data lines of an imported run have their time after them.
      if (Pick(3) != 0) line += End() + TimeLine();
    } else if (kind < 39) {
      line = OneOf(kOthers);
    } else {
      // Long lines, past a block of 64 bytes and now and then past the read buffer.
      line = "OBS," + std::string(Pick(6) == 0 ? 70000 + Pick(300000) : 60 + Pick(200), 'x');
    }
    return line + End();
  }

  std::mt19937 rng_;
  int lineEnds_;
  int headerOdds_;
};

TEST_F(Reload, TheShortcutsReadWhatTheFieldReadersRead) {
  for (int lineEnds = 0; lineEnds < 4; ++lineEnds) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
      // Now and then a file of several read buffers, with few samples: every load by line
      // numbers reads the file from its beginning.
      const bool large = seed % 4 == 0;
      RandomFile random(seed * 7919 + static_cast<unsigned>(lineEnds), lineEnds, large ? 1500 : 13);
      const std::string bytes = random.Make(large ? 700000 : 20000);
      Write(bytes);
      SCOPED_TRACE("line ends " + std::to_string(lineEnds) + ", seed " + std::to_string(seed));
      const std::string quick = IndexAndLoadAll();
      UseReaderShortcuts(ReaderShortcuts::kBaseline);
      const std::string baseline = IndexAndLoadAll();
      UseReaderShortcuts(ReaderShortcuts::kNone);
      const std::string careful = IndexAndLoadAll();
      UseReaderShortcuts(ReaderShortcuts::kAll);
      ASSERT_EQ(quick, careful);
      ASSERT_EQ(baseline, careful);
    }
  }
}

// --- Loads after the file changed -----------------------------------------------------------

TEST_F(Reload, AnUnchangedFileIsReadFromTheHeaderOffset) {
  std::string file;
  for (int s = 1; s <= 100; ++s) file += Block("s" + std::to_string(s), 100, s * 1000);
  Write(file);
  BuildSampleIndex(SampleTable.DataFileName);
  ASSERT_EQ(SampleTable.SampleCount, 100);
  const long long before = DataFileBytesRead();
  LoadSample(SampleTable.DataFileName, 100);
  const long long read = DataFileBytesRead() - before;
  ASSERT_EQ(LoadedSample.N, 100);
  EXPECT_EQ(LoadedSample.T[100], 100100);
  // One block and a little more, not the 99 blocks before it.
  const long long block = static_cast<long long>(file.size()) - SampleTable.HeaderOffset[100];
  EXPECT_GE(read, block);
  EXPECT_LT(read, block + 200);
  // The same load by line numbers reads the file from its beginning.
  const long long again = DataFileBytesRead();
  EXPECT_EQ(LoadByLineNumbers(100), LoadOutcome(100));
  EXPECT_GE(DataFileBytesRead() - again, static_cast<long long>(file.size()));
  EXPECT_EQ(SampleTable.HeaderOffset[1], 0);
  EXPECT_EQ(file.compare(static_cast<std::size_t>(SampleTable.HeaderOffset[37]), 8, "AMO,s37,"), 0);
}

// The changes the identity sees: each load must read what the format's rules give for the new
// content by the line numbers of the index, as a load by line numbers does.
TEST_F(Reload, AChangedFileIsReadByLineNumbers) {
  const std::string original = "AMO,a,,0,1,n\r\nTXS,10,10\r\nAMO,b,,0,2,m\r\nTXS,3,3\r\nFIM\r\n";
  struct Case {
    const char* title;
    std::function<void(const std::string& path)> change;
    std::string expected;  // LoadOutcome(2) after the change
  };
  // Same size, other bytes: a line more before the second header, which keeps its offset.
  const std::string sameSize = "AMO,a,,0,1,n\r\nTXS,1,1\r\n\r\nAMO,b,,0,2,m\r\nTXS,3,3\r\nFIM\r\n";
  ASSERT_EQ(sameSize.size(), original.size());
  const Case cases[] = {
      {"same size, other bytes", [&](const std::string& path) { Overwrite(path, sameSize); },
       "tag[] name[] third[] 0 0 note[] N=0"},
      {"same size, the modification time set back",
       [&](const std::string& path) {
         const struct timespec old = ModificationTime(path);
         Overwrite(path, sameSize);
         SetModificationTime(path, old);
       },
       "tag[] name[] third[] 0 0 note[] N=0"},
      {"shorter", [&](const std::string& path) { Overwrite(path, "AMO,a,,0,1,n\r\nTXS,1,1\r\n"); },
       ""},
      {"longer, a line before everything",
       [&](const std::string& path) { Overwrite(path, "OBS,x\r\n" + original); },
       "tag[TXS] name[10] third[10] 0 0 note[] N=0"},
      {"replaced by another file under the same name",
       [&](const std::string& path) {
         const struct timespec old = ModificationTime(path);
         Replace(path, sameSize);
         SetModificationTime(path, old);
       },
       "tag[] name[] third[] 0 0 note[] N=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string path = Write(original);
    BuildSampleIndex(SampleTable.DataFileName);
    ASSERT_EQ(SampleTable.SampleCount, 2);
    ASSERT_EQ(SampleTable.HeaderLine[2], 3);
    WaitForTheNextTimestamp(path);
    c.change(path);
    const std::string byLines = LoadByLineNumbers(2);
    EXPECT_EQ(LoadOutcome(2), byLines);
    if (c.expected.empty()) {
      EXPECT_EQ(byLines.rfind("fatal Input past end of file", 0), 0u) << byLines;
    } else {
      EXPECT_EQ(byLines, c.expected);
    }
    // The first sample too, with its header on line 1 in every version but the longer one.
    EXPECT_EQ(LoadOutcome(1), LoadByLineNumbers(1));
  }
}

// The header check behind the identity: with offsets that no longer lead to the header (as a
// change the file's times cannot show would leave them), the load counts lines instead.
TEST_F(Reload, AnOffsetThatLeadsNowhereFallsBackToLineNumbers) {
  Write(Block("a", 3, 0) + Block("b", 4, 10) + Block("c", 2, 20));
  BuildSampleIndex(SampleTable.DataFileName);
  ASSERT_EQ(SampleTable.SampleCount, 3);
  const std::string right = LoadOutcome(2);
  ASSERT_NE(right.find("N=4"), std::string::npos) << right;
  const long long offsets[] = {SampleTable.HeaderOffset[2] + 1, SampleTable.HeaderOffset[2] - 3,
                               SampleTable.HeaderOffset[3], SampleTable.HeaderOffset[1], 1 << 20};
  const long long indexed = SampleTable.HeaderOffset[2];
  for (const long long offset : offsets) {
    SCOPED_TRACE(offset);
    SampleTable.HeaderOffset[2] = offset;
    EXPECT_EQ(LoadOutcome(2), right);
  }
  SampleTable.HeaderOffset[2] = indexed;
  // A header's tag and name in the middle of another line are no header line.
  const std::string bytes = Block("a", 3, 0) + "OBS,AMO,b,,0,9,m\r\n" + Block("b", 4, 10);
  Write(bytes);
  BuildSampleIndex(SampleTable.DataFileName);
  ASSERT_EQ(SampleTable.SampleCount, 2);
  const std::string second = LoadOutcome(2);
  SampleTable.HeaderOffset[2] = static_cast<long long>(bytes.find("AMO,b,,0,9"));
  EXPECT_EQ(LoadOutcome(2), second);
}

// --- Lines ended by line feeds alone ----------------------------------------------------------

std::string WithoutCarriageReturns(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c != '\r') out += c;
  }
  return out;
}

std::string DemoFile() {
  return std::string(ZK_SOURCE_DIR) + "/examples/demo.znk";
}

TEST_F(Reload, TheDemoWithLineFeedsReadsAsTheOriginal) {
  const std::string crlf = ReadWholeFile(DemoFile());
  ASSERT_NE(crlf.find("\r\n"), std::string::npos);
  Write(crlf, "crlf.znk");
  const std::string original = IndexAndLoadAll();
  EXPECT_FALSE(SampleTable.IndexedFile.LineFeedEnds);
  const std::string lf = WithoutCarriageReturns(crlf);
  Write(lf, "lf.znk");
  std::string converted = IndexAndLoadAll();
  EXPECT_TRUE(SampleTable.IndexedFile.LineFeedEnds);
  ASSERT_GE(SampleTable.SampleCount, 6);
  // The same samples, names, line numbers and points; only the offsets differ, by a byte a line.
  const auto withoutOffsets = [](std::string text) {
    for (std::size_t at = text.find(" offset "); at != std::string::npos;
         at = text.find(" offset ", at + 1)) {
      text.erase(at, text.find(' ', at + 8) - at);
    }
    return text;
  };
  EXPECT_EQ(withoutOffsets(converted), withoutOffsets(original));
  // By line numbers too, as after a change, and with the field readers alone.
  for (int s = 1; s <= SampleTable.SampleCount; ++s)
    EXPECT_EQ(LoadByLineNumbers(s), LoadOutcome(s)) << s;
}

TEST_F(Reload, TheDemoWithLineFeedsShowsAsTheOriginal) {
  const std::string crlf = ReadWholeFile(DemoFile());
  const std::string crlfPath = Write(crlf, "crlf.znk");
  const std::string lfPath = Write(WithoutCarriageReturns(crlf), "lf.znk");
  // The list screen, then each sample on its own, corrected, with its curvature view.
  for (int sample = 0; sample <= 6; ++sample) {
    SCOPED_TRACE(sample);
    const std::vector<std::string> keys = ListOrSampleKeys(sample);
    const ScriptedRunResult a = RunScripted(crlfPath, keys);
    const std::vector<std::uint8_t> original = CurrentFramebuffer().pixels;
    const ScreenMode mode = CurrentFramebuffer().mode;
    const ScriptedRunResult b = RunScripted(lfPath, keys);
    EXPECT_FALSE(a.fatal || b.fatal) << a.message << b.message;
    EXPECT_EQ(CurrentFramebuffer().mode, mode);
    EXPECT_EQ(mode, sample == 0 ? ScreenMode::kTwoColours : ScreenMode::kSixteenColours);
    EXPECT_TRUE(CurrentFramebuffer().pixels == original);
  }
}

// --- Time lines ------------------------------------------------------------------------------

// The demo as an import with times writes it: a time line after every data line.
std::string WithTimeLines(const std::string& crlf) {
  std::string out;
  double seconds = 0;
  for (std::size_t at = 0; at < crlf.size();) {
    const std::size_t end = crlf.find("\r\n", at);
    const std::size_t next = end == std::string::npos ? crlf.size() : end + 2;
    const std::string line = crlf.substr(at, next - at);
    out += line;
    if (line.rfind("AMO", 0) == 0) seconds = 0;
    if (line.rfind("TXS", 0) == 0) {
      char text[40];
      out += "TEM,";
      out.append(text, std::to_chars(text, text + sizeof text, seconds).ptr);
      out += "\r\n";
      seconds += 0.1;
    }
    at = next;
  }
  return out;
}

TEST_F(Reload, TimeLinesChangeNothingTheViewerReadsOrDraws) {
  const std::string crlf = ReadWholeFile(DemoFile());
  const std::string timed = WithTimeLines(crlf);
  ASSERT_NE(timed.find("\r\nTEM,0.30000000000000004\r\n"), std::string::npos);
  const std::string plainPath = Write(crlf, "plain.znk");
  const std::string original = IndexAndLoadAll();
  const std::string timedPath = Write(timed, "timed.znk");
  const std::string withTimes = IndexAndLoadAll();
  // The same samples, headers and points; only the line numbers, the offsets and the times differ.
  const auto samplesAndPoints = [](const std::string& text) {
    std::istringstream words(text);
    std::string kept;
    bool place = false;
    for (std::string word; words >> word;) {
      const bool time = word.size() > 1 && word[0] == 't' && std::isdigit(word[1]) &&
                        word.find('=') != std::string::npos;
      if (!place && word != "line" && word != "offset" && !time && word != "with" &&
          word != "times") {
        kept += word + " ";
      }
      place = word == "line" || word == "offset";
    }
    return kept;
  };
  EXPECT_TRUE(samplesAndPoints(withTimes) == samplesAndPoints(original));
  ASSERT_GE(SampleTable.SampleCount, 6);
  for (int s = 1; s <= SampleTable.SampleCount; ++s) {
    SCOPED_TRACE(s);
    LoadSample(timedPath, s);
    ASSERT_TRUE(LoadedSample.HasTimes);
    EXPECT_EQ(LoadedSample.Time[1], 0);
    EXPECT_EQ(LoadedSample.Time[3], 0.1 + 0.1);
    EXPECT_EQ(LoadByLineNumbers(s), LoadOutcome(s));
  }
  // The list, then each sample on its own, corrected, with its curvature view.
  for (int sample = 0; sample <= 6; ++sample) {
    SCOPED_TRACE(sample);
    const std::vector<std::string> keys = ListOrSampleKeys(sample);
    const ScriptedRunResult a = RunScripted(plainPath, keys);
    const std::vector<std::uint8_t> pixels = CurrentFramebuffer().pixels;
    const ScriptedRunResult b = RunScripted(timedPath, keys);
    EXPECT_FALSE(a.fatal || b.fatal) << a.message << b.message;
    EXPECT_TRUE(CurrentFramebuffer().pixels == pixels);
  }
}

// A file with carriage returns keeps the format's rules; line feeds alone in it outside quoted
// texts are said once, naming the file.
TEST_F(Reload, LineFeedsAloneInAFileWithCarriageReturnsAreSaidOnce) {
  const std::string crlf = ReadWholeFile(DemoFile());
  struct Case {
    const char* title;
    std::string bytes;
    bool notice;
  };
  const Case cases[] = {
      {"lines added by a Linux tool", crlf + "TXS,1,2\nTXS,3,4\nAMO,x,,0,0,n\n", true},
      {"one in a data line", Block("a", 3, 0) + "TXS,1\n,2\r\n" + Block("b", 2, 0), true},
      {"one before a header", Block("a", 3, 0) + "\nAMO,b\r\nTXS,1,1\r\n", true},
      {"after a closing quote", "AMO,\"a\"\n,x,1,5,n\r\nTXS,1,2\r\n", true},
      {"in the rest of a header line", "AMO,a,,1,5,n,extra\nmore\r\nTXS,1,2\r\n", true},
      {"inside quotes only", "AMO,\"a\nb\",x,1,5,n\r\nOBS,\"c\nd\"\r\nTXS,1,2\r\n", false},
      {"CR LF only", crlf, false},
      {"CR only", "AMO,a\rTXS,1,2\r", false},
      {"LF only", WithoutCarriageReturns(crlf), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string path = Write(c.bytes);
    DataFileNotices said = BuildSampleIndex(path);
    for (int s = 1; s <= SampleTable.SampleCount; ++s) {
      const DataFileNotices more = LoadSample(path, s);
      said.insert(said.end(), more.begin(), more.end());
    }
    if (c.notice) {
      ASSERT_EQ(said.size(), 1u);
      EXPECT_EQ(said[0].kind, DataFileNoticeKind::kLoneLineFeeds);
      EXPECT_EQ(NoticeText(said[0]),
                path +
                    " ends its lines with carriage returns but also holds line feeds alone; these "
                    "end no line, so the text after each is read as part of the line before it.");
    } else {
      EXPECT_TRUE(said.empty());
    }
    EXPECT_EQ(SampleTable.IndexedFile.LineFeedEnds, c.bytes.find('\r') == std::string::npos);
  }
  // The lines added to the demo end no line: the demo's samples are read as before.
  Write(crlf);
  const std::string original = IndexAndLoadAll();
  Write(cases[0].bytes);
  EXPECT_EQ(IndexAndLoadAll(), original);
}

struct LineFeedCase {
  const char* title;
  std::string file;
  std::vector<int> headerLines;
  std::vector<int> points;
};

TEST_F(Reload, LineFeedsEndTheLinesOfAFileWithoutCarriageReturns) {
  const LineFeedCase cases[] = {
      {"LF", "AMO,a,,0,0,n\nTXS,1,2\nAMO,b,,0,0,n\nTXS,3,4\n", {1, 3}, {1, 1}},
      {"LF LF ends two lines", "AMO,a,,0,0,n\n\nTXS,1,2\n\n\nAMO,b\n\n", {1, 6}, {1, 0}},
      {"last line without line end", "AMO,a,,0,0,n\nTXS,1,2\nTXS,3,4", {1}, {2}},
      {"a quote not closed ends at the line feed", "AMO,\"a\nTXS,1,2\n", {1}, {1}},
      {"Ctrl-Z ends the file, a CR after it counts for nothing",
       "AMO,a\nTXS,1,2\n\x1a\r\nAMO,b\r\n",
       {1},
       {1}},
      {"blocks end at FIM", "AMO,a\nTXS,1,1\nFIM\nTXS,9,9\nAMO,b\nTXS,2,2\n", {1, 5}, {1, 1}},
  };
  for (const LineFeedCase& c : cases) {
    SCOPED_TRACE(c.title);
    Write(c.file);
    BuildSampleIndex(SampleTable.DataFileName);
    EXPECT_TRUE(SampleTable.IndexedFile.LineFeedEnds);
    EXPECT_EQ(std::vector<int>(SampleTable.HeaderLine + 1,
                               SampleTable.HeaderLine + 1 + SampleTable.SampleCount),
              c.headerLines);
    std::vector<int> points;
    for (int s = 1; s <= SampleTable.SampleCount; ++s) {
      LoadSample(SampleTable.DataFileName, s);
      points.push_back(LoadedSample.N);
      EXPECT_EQ(LoadByLineNumbers(s), LoadOutcome(s));
    }
    EXPECT_EQ(points, c.points);
  }
  // The field readers of the format follow the same rule.
  Write("abc\nline, \"with\" quotes\n");
  DataFileReader::Open(SampleTable.DataFileName);
  EXPECT_EQ(DataFileReader::ReadTextField(), "abc");
  EXPECT_EQ(DataFileReader::ReadLine(), "line, \"with\" quotes");
  EXPECT_TRUE(DataFileReader::AtEndOfFile());
  DataFileReader::Close();
}

// The first carriage return comes after the first buffer: the index began with line feeds, and
// starts again under the format's rule, before anything it read the first way has any effect.
TEST_F(Reload, ACarriageReturnFarIntoTheFileMakesItACarriageReturnFile) {
  std::string lines;
  while (lines.size() < 400000) lines += "TXS,1,2\n";
  struct Case {
    const char* title;
    std::string head;
  };
  // Under line feeds the second would end the index with "Overflow" at its header.
  const Case cases[] = {{"a header first", "AMO,a,,0,0,n\n"},
                        {"a header that overflows on line 2", "OBS,x\nAMO,a,,1E39,0,n\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Write(c.head + lines + "OBS\r\nAMO,b,,0,7,n\r\nTXS,5,6\r\n");
    ASSERT_EQ(FatalMessageOrNothing(), "");
    EXPECT_FALSE(SampleTable.IndexedFile.LineFeedEnds);
    // Under carriage returns everything before the first one is line 1.
    const int first = c.head.rfind("AMO", 0) == 0 ? 1 : 0;
    ASSERT_EQ(SampleTable.SampleCount, first + 1);
    EXPECT_EQ(SampleTable.HeaderLine[SampleTable.SampleCount], 2);
    EXPECT_EQ(SampleTable.SampleName[SampleTable.SampleCount], "b");
    LoadSample(SampleTable.DataFileName, SampleTable.SampleCount);
    EXPECT_EQ(LoadedSample.SampleHeader.HeatingRate, 7);
    ASSERT_EQ(LoadedSample.N, 1);
    EXPECT_EQ(LoadedSample.T[1], 5);
  }
  // Without any carriage return the same header does end the run.
  Write("OBS,x\nAMO,a,,1E39,0,n\n" + lines);
  EXPECT_EQ(FatalMessageOrNothing(), "Overflow");
}

}  // namespace
}  // namespace zk
