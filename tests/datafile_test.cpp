// The data file reader, the sample index and the sample load, on files written by each test.
#include "datafile/datafile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/datafile_reader.h"
#include "support/fatal_errors.h"
#include "support/temp_dir.h"

namespace zk {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Writes a small data file in a temporary directory, runs the index over it, loads samples by
// number and compares the global SampleTable and LoadedSample with expected values. The tables,
// the reader and the fatal error handler are shared by the whole process, so whatever a test
// leaves in them is still there for the next one. A load depends on the index having run first,
// because the index supplies the header line numbers. Arrays are counted from 1, so element 0
// holds no sample or point.
class DataFileTest : public ::testing::Test {
 protected:
  // With a handler that throws, a fatal error returns control to the test, where FatalMessageOf
  // can hand back its message. A handler that merely returned would end the test program, as the
  // death test below shows.
  void SetUp() override {
    SetFatalErrorHandler(ThrowingFatalErrorHandler);
    dir_ = temp_.path().string();
  }
  // Some tests leave the reader open, for instance after a failed ReadLine. Its state is static
  // and would outlive the fixture object, so it is closed here before the default handler is
  // restored.
  void TearDown() override {
    DataFileReader::Close();
    SetFatalErrorHandler(nullptr);
  }

  // Writes the bytes as a file in the test's directory and names it as the data file.
  std::string Write(const std::string& bytes, const std::string& name = "data.znk") {
    const std::string path = (fs::path(dir_) / name).string();
    // Binary mode keeps CR, LF, NUL and Ctrl-Z exactly as given. The stream is a temporary that
    // closes at the end of this statement, so the bytes are in the file before anything reads it.
    std::ofstream(path, std::ios::binary) << bytes;
    SampleTable.DataFileName = path;
    return path;
  }

  // Overwrites data.znk on each call, so table-driven tests can call it once per case within the
  // same directory.
  void Index(const std::string& bytes) {
    Write(bytes);
    BuildSampleIndex(SampleTable.DataFileName);
  }

  // Copies elements 1 to SampleCount, leaving out element 0. With no samples both iterators are
  // equal and the result is empty, which the "empty file" and "no header" cases compare with.
  std::vector<int> HeaderLines() const {
    return std::vector<int>(SampleTable.HeaderLine + 1,
                            SampleTable.HeaderLine + 1 + SampleTable.SampleCount);
  }

  TempDir temp_{"zk-datafile-"};
  std::string dir_;
};

constexpr const char* kHeader = "AMO,sample,,0,0,note\r\n";

// One data line after a header: the point it gives.
struct DataLineCase {
  const char* title;
  // Held without its line end, which the test adds. It is a std::string because a case may contain
  // a NUL byte, where a C string would stop.
  std::string line;
  Single t;
  Single y;
};

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// 900 digits scaled by E-890, so the value is about 1.23456789E9 and fits a single. The digits
// alone, read as a number of about 1.2E899, would overflow even a double.
const std::string kLongMantissa = Repeat("1234567890", 90) + "E-890";

// Puts each line between a header and a fixed line TXS,7,8. The second point then shows whether
// the line under test was consumed exactly to its end, neither leaving fields behind nor taking
// some from the next line.
TEST_F(DataFileTest, DataLinesGiveOnePointEach) {
  // A blank ends a number but a tab inside it is dropped: "25.5 1.25" gives two fields, while
  // "\t2\t5.5" gives 25.5. Fields without usable digits, including quoted ones and NaN, count as 0
  // and raise no error.
  const DataLineCase cases[] = {
      {"plain", "TXS,25.5,1.25", 25.5f, 1.25f},
      {"blanks around fields", "  TXS  ,  25.5  ,  1.25  ", 25.5f, 1.25f},
      {"a blank instead of the comma", "TXS,25.5 1.25", 25.5f, 1.25f},
      {"blanks instead of the comma", "TXS,  25.5    1.25   ", 25.5f, 1.25f},
      {"tabs inside numbers", "TXS,\t2\t5.5,1.2\t5", 25.5f, 1.25f},
      {"letters after the digits", "TXS,12abc,3xyz", 12, 3},
      {"no digits", "TXS,abc,-x", 0, 0},
      {"empty fields", "TXS,,", 0, 0},
      {"quoted numbers", "TXS,\"12\",\"3\"", 0, 0},
      {"exponent E", "TXS,1.5E-1,1.5e-1", 0.15f, 0.15f},
      {"exponent D", "TXS,1.5D-1,1.5d+1", 0.15f, 15},
      {"signs", "TXS,+2.5,-3", 2.5f, -3},
      {"point first", "TXS,.5,-.25", 0.5f, -0.25f},
      {"a second point ends the number", "TXS,1.5.3,2E3.5", 1.5f, 2000},
      {"exponent without digits", "TXS,1E,2e+", 1, 2},
      {"NaN and Infinity are no numbers", "TXS,NaN,-Infinity", 0, 0},
      {"too small for single precision", "TXS,1E-50,-1E-50", 0, 0},
      {"denormal", "TXS,1E-40,0", 1E-40f, 0},
      {"largest single", "TXS,3.4028234E38,-3.4028234E38", 3.4028234E38f, -3.4028234E38f},
      // Rounded to double first this is exactly halfway between two singles, and the tie goes to
      // the even one; rounded straight to single it would be the upper one.
      {"formed in double, then single", "TXS,1.0000000596046447753906250000000001,0", 1.0f, 0},
      // Halfway between the singles 997.187622 and 997.187683, in 19 digits: exact in double, so
      // the tie goes to the even one. Its digits exceed a double's mantissa, and rounded there
      // first and then divided by 10^16 they would give the upper one.
      {"halfway between two singles in 19 digits", "TXS,997.1876525878906250,1", 997.187622f, 1},
      {"the same below zero, with a blank", "TXS,-997.1876525878906250 1", -997.187622f, 1},
      // A double halfway case that only a digit far beyond the 800th decides: upwards, and so
      // above the halfway point of the two singles.
      {"deciding digit far behind",
       "TXS,1.00000005960464488641292746251565404236316680908203125" + Repeat("0", 900) + "1,0",
       1.00000011920928955078125f, 0},
      {"many leading zeros", "TXS," + Repeat("0", 5000) + "1.5,0." + Repeat("0", 5000) + "1E5010",
       1.5f, 1E9f},
      {"long mantissa", "TXS," + kLongMantissa + ",0",
       static_cast<Single>(std::strtod(kLongMantissa.c_str(), nullptr)), 0},
      {"NUL inside a field",
       "TXS,1\0"s
       "2,3\0"s,
       12, 3},
      {"fewer fields", "TXS,5", 5, 0},
      {"tag alone", "TXS", 0, 0},
      {"more fields", "TXS,1,2,3,4", 1, 2},
      {"lower-case and longer tag", "txs1,1,2", 1, 2},
      {"Ctrl-Z inside the line",
       "TXS,1,2\x1a"
       "5,6",
       1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Index(kHeader + c.line + "\r\nTXS,7,8\r\n");
    ASSERT_EQ(SampleTable.SampleCount, 1);
    LoadSample(SampleTable.DataFileName, 1);
    // Ctrl-Z ends the file where it stands. For "TXS,1,2" followed by it, the point 1, 2 is
    // complete, but the rest of the line and TXS,7,8 are never reached, so N is 1 and not 2.
    const bool cutByCtrlZ = c.line.find('\x1a') != std::string::npos;
    ASSERT_EQ(LoadedSample.N, cutByCtrlZ ? 1 : 2);
    EXPECT_EQ(LoadedSample.T[1], c.t);
    EXPECT_EQ(LoadedSample.Y[1], c.y);
    // The comparisons above take -0 and 0 as equal, so the sign is tested separately. Inputs such
    // as "-x" and "-1E-50" must come out as positive zero.
    EXPECT_FALSE(std::signbit(LoadedSample.T[1]) && LoadedSample.T[1] == 0) << "negative zero";
    if (!cutByCtrlZ) {
      EXPECT_EQ(LoadedSample.T[2], 7);
      EXPECT_EQ(LoadedSample.Y[2], 8);
    }
  }
}

// The limit is where rounding to single leaves the finite range, at about 3.40282357E38. So
// 3.4028234E38 still loads in the test above, while 3.4028236E38 ends the run here; 1D400 is too
// large even for a double.
TEST_F(DataFileTest, NumbersTooLargeForSinglePrecisionEndTheRun) {
  for (const char* line : {"TXS,1E39,0", "TXS,0,-1E39", "TXS,1D400,0", "TXS,3.4028236E38,0"}) {
    SCOPED_TRACE(line);
    // Indexing must succeed here, since it does not evaluate the numbers of data lines. The
    // overflow appears only when the sample is loaded.
    Index(kHeader + std::string(line) + "\r\n");
    EXPECT_EQ(FatalMessageOf([] { LoadSample(SampleTable.DataFileName, 1); }), "Overflow");
  }
  // The index reads the number fields of every header.
  Write("AMO,a,,1E39,0,n\r\n");
  EXPECT_EQ(FatalMessageOf([] { BuildSampleIndex(SampleTable.DataFileName); }), "Overflow");
}

// Expected texts and rate for one header line. Counting the tag as the first field, the name is
// the second, the rate the fifth and the note the sixth; the fourth is not compared here.
struct HeaderCase {
  const char* title;
  std::string line;
  std::string name;
  std::string third;
  Single rate;
  std::string note;
};

TEST_F(DataFileTest, HeaderFieldsAsTexts) {
  // A closing quote ends its field even without a comma: in AMO,"q"rest,1,5,n the third field is
  // "rest", 1 is the fourth and 5 the rate. A tab before a quote makes the text unquoted, so
  // \t"x,y" splits at its comma into "x and y". An unclosed quote takes in the remainder of its
  // line and leaves the later fields empty or 0.
  const HeaderCase cases[] = {
      {"plain", "AMO,S1,x,1,5,note", "S1", "x", 5, "note"},
      {"blanks around, kept inside", "AMO,  Sample  1  ,  x  , 1 , 5 ,  a note ", "Sample  1", "x",
       5, "a note"},
      {"quoted name with comma", "AMO,\"A, b \" ,x,1,5,\"n, 2\"", "A, b ", "x", 5, "n, 2"},
      {"quotes of an unquoted text stay", "AMO,ab\"c\",x,1,5,n", "ab\"c\"", "x", 5, "n"},
      {"text right after the closing quote", "AMO,\"q\"rest,1,5,n", "q", "rest", 5, "n"},
      // Only blanks are skipped after a closing quote: a tab there begins the third field, which
      // is empty once its leading tab is removed, and the fields after it keep their places.
      {"a tab after the closing quote", "AMO,\"q\"\t,x,1,13,n", "q", "", 1, "13"},
      {"blanks and a tab after the closing quote", "AMO,\"q\"  \t,x,1,13,n", "q", "", 1, "13"},
      {"leading tabs", "AMO,\t\tTabbed,x,1,5,n", "Tabbed", "x", 5, "n"},
      {"trailing tab kept, trailing blanks removed", "AMO,abc\t ,x,1,5,note\t", "abc\t", "x", 5,
       "note\t"},
      {"a quote after a tab opens no quoted text", "AMO,\t\"x,y\",1,5,n", "\"x", "y\"", 5, "n"},
      {"a line feed inside quotes belongs to the text", "AMO,\"a\nb\",x,1,5,n", "a\nb", "x", 5,
       "n"},
      {"NUL dropped", "AMO,Na\0me,x,1,5,n"s, "Name", "x", 5, "n"},
      {"fewer fields", "AMO,short", "short", "", 0, ""},
      {"tag alone", "amo", "", "", 0, ""},
      {"more fields", "Amo,long,third,4,7.5,note,extra,\"more\"", "long", "third", 7.5f, "note"},
      {"quote not closed on its line", "AMO,\"open, x,1,5", "open, x,1,5", "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Index(c.line + "\r\nTXS,1,2\r\n");
    ASSERT_EQ(SampleTable.SampleCount, 1);
    // The name is read twice, once by the index and once by the load, and the two must agree for
    // any spelling.
    EXPECT_EQ(SampleTable.SampleName[1], c.name);
    LoadSample(SampleTable.DataFileName, 1);
    EXPECT_EQ(LoadedSample.SampleHeader.SampleName, c.name);
    EXPECT_EQ(LoadedSample.SampleHeader.ThirdField, c.third);
    EXPECT_EQ(LoadedSample.SampleHeader.HeatingRate, c.rate);
    EXPECT_EQ(LoadedSample.SampleHeader.HeaderNote, c.note);
    // Whatever the header line holds, the next line is read as a line of its own.
    ASSERT_EQ(LoadedSample.N, 1);
    EXPECT_EQ(LoadedSample.T[1], 1);
  }
}

// Mixes field reads and line reads on one open file, to show where each operation leaves the
// reading position.
TEST_F(DataFileTest, ReaderOperationsFieldByField) {
  Write("  abc , \"q,1\" ,12abc 7,x\r\nline, \"with\" quotes\r\n\t tail  ");
  DataFileReader::Open(SampleTable.DataFileName);
  EXPECT_EQ(DataFileReader::ReadTextField(), "abc");
  EXPECT_EQ(DataFileReader::ReadTextField(), "q,1");
  // "12abc 7" holds two number fields: the letters after 12 are skipped, the blank ends the field,
  // and the next read starts at 7.
  EXPECT_EQ(DataFileReader::ReadNumberField(), 12);
  EXPECT_EQ(DataFileReader::ReadNumberField(), 7);
  EXPECT_EQ(DataFileReader::ReadTextField(), "x");
  // Reading x as the last field also consumed its CR LF, so ReadLine starts on the second line. It
  // returns the raw line, with commas and quotes untouched and, in the next read, with tab and
  // blanks kept.
  EXPECT_EQ(DataFileReader::ReadLine(), "line, \"with\" quotes");
  EXPECT_FALSE(DataFileReader::AtEndOfFile());
  EXPECT_EQ(DataFileReader::ReadLine(), "\t tail  ");
  EXPECT_TRUE(DataFileReader::AtEndOfFile());
  // Once the end is reached, all three read operations report the same fatal error instead of
  // returning an empty value, so callers have to ask AtEndOfFile first.
  EXPECT_EQ(FatalMessageOf([] { DataFileReader::ReadTextField(); }), "Input past end of file");
  EXPECT_EQ(FatalMessageOf([] { DataFileReader::ReadNumberField(); }), "Input past end of file");
  EXPECT_EQ(FatalMessageOf([] { DataFileReader::ReadLine(); }), "Input past end of file");
  DataFileReader::Close();

  // After the final line end nothing is left.
  Write("A\r\n");
  DataFileReader::Open(SampleTable.DataFileName);
  EXPECT_EQ(DataFileReader::ReadTextField(), "A");
  EXPECT_TRUE(DataFileReader::AtEndOfFile());
  DataFileReader::Close();
}

struct LineEndCase {
  const char* title;
  std::string file;
  // Line numbers counted from 1, blank lines and lines before the first header included.
  std::vector<int> headerLines;
  std::vector<int> points;  // N of each sample
};

TEST_F(DataFileTest, LineEndsAndTheEndOfTheFile) {
  const LineEndCase cases[] = {
      {"CR LF", "AMO,a,,0,0,n\r\nTXS,1,2\r\nAMO,b,,0,0,n\r\nTXS,3,4\r\n", {1, 3}, {1, 1}},
      {"CR alone", "AMO,a,,0,0,n\rTXS,1,2\rAMO,b,,0,0,n\rTXS,3,4\r", {1, 3}, {1, 1}},
      {"CR CR ends two lines", "AMO,a,,0,0,n\r\rTXS,1,2\r\r\rAMO,b\r\r", {1, 6}, {1, 0}},
      {"a lone LF ends nothing",
       "AMO,a,,0,0,n\r\nTXS,1,2\nTXS,3,4\r\nAMO,b\nAMO,c\r\n",
       {1, 3},
       {1, 0}},
      {"LF CR ends nothing", "AMO,a,,0,0,n\r\nTXS,1,2\n\rAMO,b\r\nTXS,3,4\r\n", {1}, {2}},
      {"Ctrl-Z ends the file", "AMO,a,,0,0,n\r\nTXS,1,2\r\n\x1aTXS,3,4\r\nAMO,b\r\n", {1}, {1}},
      {"last line without line end", "AMO,a,,0,0,n\r\nTXS,1,2\r\nTXS,3,4", {1}, {2}},
      {"header as the last line", "AMO,a,,0,0,n\r\nTXS,1,2\r\nAMO,b,,0,0,n", {1, 3}, {1, 0}},
      {"header as the last line, with its line end", "TXS,9,9\r\nAMO,b,,0,0,n\r\n", {2}, {0}},
      {"stray bytes after the last line end", "AMO,a,,0,0,n\r\nTXS,1,2\r\n\n\0"s, {1}, {1}},
      {"empty file", "", {}, {}},
      {"no header", "TXS,1,2\r\nFIM\r\n", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    Index(c.file);
    EXPECT_EQ(HeaderLines(), c.headerLines);
    std::vector<int> points;
    for (int s = 1; s <= SampleTable.SampleCount; ++s) {
      LoadSample(SampleTable.DataFileName, s);
      points.push_back(LoadedSample.N);
    }
    EXPECT_EQ(points, c.points);
  }
}

TEST_F(DataFileTest, BlankLinesCountAndLowerCaseTags) {
  Index(
      "\r\n   \r\nAMO,first,,0,1,n\r\n\r\nTXS,1,2\r\n \t \r\nTXS,3,4\r\n\r\n"
      "amo,second,,0,2,m\r\nTxs,5,6\r\nfim\r\nTXS,99,99\r\nAMO,third,,0,3,o\r\n\r\n");
  EXPECT_EQ(HeaderLines(), (std::vector<int>{3, 9, 13}));
  EXPECT_EQ(SampleTable.SampleName[2], "second");
  LoadSample(SampleTable.DataFileName, 1);
  ASSERT_EQ(LoadedSample.N, 2);
  EXPECT_EQ(LoadedSample.T[2], 3);
  EXPECT_EQ(LoadedSample.SampleHeader.HeatingRate, 1);
  LoadSample(SampleTable.DataFileName, 2);
  // The point 99, 99 stands after fim and before the next header, so it belongs to no sample.
  ASSERT_EQ(LoadedSample.N, 1);
  EXPECT_EQ(LoadedSample.T[1], 5);
  EXPECT_EQ(LoadedSample.SampleHeader.HeaderNote, "m");
  LoadSample(SampleTable.DataFileName, 3);
  EXPECT_EQ(LoadedSample.N, 0);
  EXPECT_EQ(LoadedSample.SampleHeader.HeatingRate, 3);
}

TEST_F(DataFileTest, IndexLeavesEverySampleUnticked) {
  // Set beforehand so that the zeros checked below must come from the index and not from an
  // untouched table.
  SampleTable.Selected[1] = 1;
  SampleTable.Selected[2] = 1;
  Index("AMO,a\r\nAMO,b\r\n");
  EXPECT_EQ(SampleTable.Selected[1], 0);
  EXPECT_EQ(SampleTable.Selected[2], 0);
}

TEST_F(DataFileTest, BlocksEndOnlyAtWholeTagsAmoAndFim) {
  // Without end lines every AMOSTRA block takes in the points of the samples after it.
  Index(
      "AMOSTRA,a\r\nTXS,1,1\r\nAMOSTRA,b\r\nTXS,2,2\r\nAMOSTRA,c\r\nTXS,3,3\r\n"
      "AMO,d\r\nTXS,4,4\r\n");
  EXPECT_EQ(HeaderLines(), (std::vector<int>{1, 3, 5, 7}));
  std::vector<int> points;
  for (int s = 1; s <= SampleTable.SampleCount; ++s) {
    LoadSample(SampleTable.DataFileName, s);
    points.push_back(LoadedSample.N);
  }
  // AMOSTRA is accepted as a header but does not end the block before it. Sample 1 therefore runs
  // on through b and c and takes points 1, 2 and 3 until AMO,d stops it; sample 2 takes 2 and 3,
  // sample 3 takes 3, and sample 4 takes its own.
  EXPECT_EQ(points, (std::vector<int>{3, 2, 1, 1}));
  LoadSample(SampleTable.DataFileName, 2);
  EXPECT_EQ(LoadedSample.T[1], 2);
  EXPECT_EQ(LoadedSample.T[2], 3);

  // Other lines, and lines whose first field is empty, are passed over inside a block.
  Index("AMO,a\r\nTXS,1,1\r\nOBS,x,y\r\n,5,6\r\nFIMX,7\r\nTXS,2,2\r\nFIM\r\nTXS,3,3\r\n");
  LoadSample(SampleTable.DataFileName, 1);
  // FIMX is not the whole tag FIM, so the block goes on to TXS,2,2 and ends at the real FIM,
  // before TXS,3,3.
  EXPECT_EQ(LoadedSample.N, 2);
  EXPECT_EQ(LoadedSample.T[2], 2);
  // An end line alone on its line is one line.
  Index("AMO,a\r\nFIM\r\nAMO,b\r\nTXS,1,1\r\n");
  EXPECT_EQ(HeaderLines(), (std::vector<int>{1, 3}));
}

// The index passes over data lines in bulk without reading their tags; a header that follows
// them in any spelling the reader accepts must still be found, with its line number.
TEST_F(DataFileTest, HeadersRightAfterDataLinesInEverySpelling) {
  struct Case {
    const char* title;
    std::string header;
  };
  const Case cases[] = {
      {"plain", "AMO,b,,0,0,n"},
      {"lower case", "amo,b,,0,0,n"},
      {"quoted tag", "\"AMO\",b,,0,0,n"},
      {"a tab before the tag", "\tAMO,b,,0,0,n"},
      {"a blank before the tag", " AMO,b,,0,0,n"},
      {"blanks and a tab", "  \tAmo,b,,0,0,n"},
      {"a quoted tag after blanks", "  \"amo\",b,,0,0,n"},
  };
  for (const Case& c : cases) {
    std::string file = "AMO,a,,0,0,n\r\n";
    for (int i = 0; i < 200; ++i) file += "TXS,1,2\r\n";
    file += c.header + "\r\nTXS,7,8\r\nTXS,9,10\r\n";
    Index(file);
    ASSERT_EQ(SampleTable.SampleCount, 2) << c.title;
    EXPECT_EQ(SampleTable.HeaderLine[2], 202) << c.title;
    EXPECT_EQ(SampleTable.SampleName[2], "b") << c.title;
    LoadSample(SampleTable.DataFileName, 2);
    EXPECT_EQ(LoadedSample.N, 2) << c.title;
    EXPECT_EQ(LoadedSample.T[1], 7) << c.title;
  }
}

// A line with too few fields must not borrow from the next line, and one with too many must not
// leave a rest to be read as a line. Either mistake would shift the header numbers 1, 6 and 8 or
// the point counts.
TEST_F(DataFileTest, ShortAndLongLinesKeepTheLineNumbers) {
  Index(
      "AMO,short\r\nTXS,5\r\nTXS\r\nTXS,1,2,3,4\r\nFIM\r\n"
      "AMO,long,third,4,7.5,note,extra,\"more\"\r\nTXS,9,9\r\n"
      "AMO,\"unclosed\r\nTXS,8,8\r\n");
  EXPECT_EQ(HeaderLines(), (std::vector<int>{1, 6, 8}));
  LoadSample(SampleTable.DataFileName, 1);
  ASSERT_EQ(LoadedSample.N, 3);
  // Points sit in elements 1 to 3, so the half-open range runs from T + 1 to T + 4. "TXS,5" gives
  // 5, 0 and a bare "TXS" gives 0, 0.
  EXPECT_EQ(std::vector<Single>(LoadedSample.T + 1, LoadedSample.T + 4),
            (std::vector<Single>{5, 0, 1}));
  EXPECT_EQ(std::vector<Single>(LoadedSample.Y + 1, LoadedSample.Y + 4),
            (std::vector<Single>{0, 0, 2}));
  LoadSample(SampleTable.DataFileName, 2);
  EXPECT_EQ(LoadedSample.SampleHeader.HeatingRate, 7.5f);
  EXPECT_EQ(LoadedSample.SampleHeader.HeaderNote, "note");
  ASSERT_EQ(LoadedSample.N, 1);
  EXPECT_EQ(LoadedSample.T[1], 9);
  LoadSample(SampleTable.DataFileName, 3);
  EXPECT_EQ(SampleTable.SampleName[3], "unclosed");
  ASSERT_EQ(LoadedSample.N, 1);
  EXPECT_EQ(LoadedSample.T[1], 8);
}

// Builds a sample of points + 2 lines, header and FIM included. T runs from base + 1 upwards and Y
// is its negative, so a value shows which block and which line it came from.
std::string Block(const std::string& name, int points, int base) {
  std::string text = "AMO," + name + ",,0,0,n\r\n";
  for (int i = 1; i <= points; ++i) {
    text += "TXS," + std::to_string(base + i) + "," + std::to_string(-(base + i)) + "\r\n";
  }
  return text + "FIM\r\n";
}

TEST_F(DataFileTest, ALoadLeavesNothingOfALongerSampleAboveN) {
  Index(Block("eight", 8, 0) + Block("five", 5, 100));
  LoadSample(SampleTable.DataFileName, 1);
  ASSERT_EQ(LoadedSample.N, 8);
  LoadSample(SampleTable.DataFileName, 2);
  ASSERT_EQ(LoadedSample.N, 5);
  EXPECT_EQ(LoadedSample.T[5], 105);
  // Elements 6 to 8 held points of the first sample, and the second load has to zero them. The
  // check runs to the end of the table, so nothing above N can leak into a calculation.
  for (int i = 6; i <= kMaxPoints; ++i) {
    EXPECT_EQ(LoadedSample.T[i], 0) << i;
    EXPECT_EQ(LoadedSample.Y[i], 0) << i;
  }
  EXPECT_EQ(LoadedSample.T[0], 0);
}

TEST_F(DataFileTest, TablesStopAt960WithANotice) {
  const std::string path = Write(Block("big", 1000, 0) + Block("after", 2, 5000));
  // The library says nothing itself: the notices come back to the caller.
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(BuildSampleIndex(path).empty());
  ASSERT_EQ(HeaderLines(), (std::vector<int>{1, 1003}));
  const DataFileNotices notices = LoadSample(path, 1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(LoadedSample.N, kMaxPoints);
  EXPECT_EQ(LoadedSample.T[960], 960);
  EXPECT_EQ(LoadedSample.Y[960], -960);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(NoticeText(notices[0]), "sample 1 (header on line 1 of " + path +
                                        ") has 1000 data lines; only the first 960 are loaded.");
  // The notice belongs to the load that caused it; a later, short sample returns an empty list.
  EXPECT_TRUE(LoadSample(path, 2).empty());
  EXPECT_EQ(LoadedSample.N, 2);
  EXPECT_EQ(LoadedSample.T[1], 5001);

  std::string many;
  // A file of headers alone, one per line, so sample s stands on line s and is named after it.
  for (int s = 1; s <= 1000; ++s) many += "AMO,s" + std::to_string(s) + "\r\n";
  const DataFileNotices fileNotices = BuildSampleIndex(Write(many, "many.znk"));
  // The table stops at its capacity, yet the notice gives the full 1000, so the index has to keep
  // counting headers after the table is full.
  EXPECT_EQ(SampleTable.SampleCount, kMaxSamples);
  EXPECT_EQ(SampleTable.HeaderLine[960], 960);
  EXPECT_EQ(SampleTable.SampleName[960], "s960");
  ASSERT_EQ(fileNotices.size(), 1u);
  EXPECT_EQ(NoticeText(fileNotices[0]),
            dir_ +
                "/many.znk holds 1000 samples; only the first 960 are listed, the rest are "
                "left out.");
}

// Time lines after data lines: which point each gives its time to, read in double precision, and
// when a sample has times. Data line i is TXS,i,-i; no time line changes a point.
struct TimeCase {
  const char* title;
  std::string block;          // the lines after the header
  std::vector<double> times;  // Time(1..N); kNoTime where a point has none
};

std::string Point(int i) {
  return "TXS," + std::to_string(i) + "," + std::to_string(-i) + "\r\n";
}

// A time line belongs to the point directly before it; only blank lines may stand between.
// Anything else breaks the link, so after TEMP, which is not the whole tag, even a proper TEM
// gives nothing.
TEST_F(DataFileTest, TimeLinesGiveThePointBeforeThemItsTime) {
  // A time before the first point and a second time for the same point are ignored. 16777217 is
  // 2^24 + 1, which a single cannot hold, so it proves the double precision. TEM,1E400 merely
  // leaves the point without a time, whereas a point value too large ends the run.
  const TimeCase cases[] = {
      {"a time after every point", Point(1) + "TEM,0\r\n" + Point(2) + "TEM,1.5\r\n", {0, 1.5}},
      {"blank lines between", Point(1) + "\r\n  \r\n\t\r\nTEM,2\r\n", {2}},
      {"another line between gives none",
       Point(1) + "OBS,x\r\nTEM,2\r\n" + Point(2) + "TEM,3\r\n",
       {kNoTime, 3}},
      {"any case, blanks around, more fields", Point(1) + "  tem , 2.5 ,x\r\n", {2.5}},
      {"only the whole tag", Point(1) + "TEMP,2\r\nTEM,3\r\n", {kNoTime}},
      {"one before the first point, one more after the first time",
       "TEM,9\r\n" + Point(1) + "TEM,1\r\nTEM,2\r\n",
       {1}},
      {"in double precision",
       Point(1) + "TEM,0.1\r\n" + Point(2) + "TEM,16777217\r\n",
       {0.1, 16777217}},
      {"the format's number syntax",
       Point(1) + "TEM,1.5D2\r\n" + Point(2) + "TEM,12abc\r\n" + Point(3) + "TEM,-0\r\n" +
           Point(4) + "TEM,1e-05\r\n" + Point(5) + "TEM,\t1\t2\r\n",
       {150, 12, 0, 1e-05, 12}},
      {"no number, no time",
       Point(1) + "TEM,abc\r\n" + Point(2) + "TEM\r\n" + Point(3) + "TEM,1E400\r\n" + Point(4) +
           "TEM,\r\n",
       {kNoTime, kNoTime, kNoTime, kNoTime}},
      {"the last line without its line end", Point(1) + "TEM,4", {4}},
      {"not past the end of the block", Point(1) + "FIM\r\nTEM,5\r\n", {kNoTime}},
  };
  // NaN never equals itself, so a missing time needs its own test. Other values are compared bit
  // by bit, which also tells 0 from -0: "TEM,-0" must give positive zero.
  const auto same = [](double a, double b) {
    return std::isnan(a) ? std::isnan(b) : std::memcmp(&a, &b, sizeof a) == 0;
  };
  // Each case with carriage returns and line feeds, and with line feeds alone, through every
  // reader.
  for (const ReaderShortcuts shortcuts :
       {ReaderShortcuts::kAll, ReaderShortcuts::kBaseline, ReaderShortcuts::kNone}) {
    // The setting stays in force for later reads too, which is why kAll is chosen again after the
    // loop. The three settings must give identical results.
    UseReaderShortcuts(shortcuts);
    for (const TimeCase& c : cases) {
      for (const bool lineFeeds : {false, true}) {
        SCOPED_TRACE(std::string(c.title) + ", shortcuts " +
                     std::to_string(static_cast<int>(shortcuts)) +
                     (lineFeeds ? ", LF" : ", CR LF"));
        std::string file = kHeader + c.block;
        // Without any CR, line feeds do end lines and the expectations stay the same. That differs
        // from a lone LF among CR LF lines, which ends nothing.
        if (lineFeeds) std::erase(file, '\r');
        Index(file);
        LoadSample(SampleTable.DataFileName, 1);
        const int n = static_cast<int>(c.times.size());
        ASSERT_EQ(LoadedSample.N, n);
        bool every = true;
        for (int i = 1; i <= n; ++i) {
          EXPECT_EQ(LoadedSample.T[i], i);
          EXPECT_EQ(LoadedSample.Y[i], -i);
          EXPECT_TRUE(same(LoadedSample.Time[i], c.times[i - 1]))
              << i << ": " << LoadedSample.Time[i] << " for " << c.times[i - 1];
          // One missing time is enough to turn HasTimes off, although the times that were read
          // stay in their elements.
          every = every && !std::isnan(c.times[i - 1]);
        }
        EXPECT_TRUE(std::isnan(LoadedSample.Time[n + 1]));
        // Partial times are none to compute with.
        EXPECT_EQ(LoadedSample.HasTimes, every);
      }
    }
  }
  UseReaderShortcuts(ReaderShortcuts::kAll);

  // Past 960 points the times go where the points go; a later load without times has none.
  std::string many = kHeader;
  // Point i gets the time i + 0.5, so Time[960] must be 960.5. Times of the 40 points beyond the
  // limit must not overwrite it or turn HasTimes off.
  for (int i = 1; i <= 1000; ++i) many += Point(i) + "TEM," + std::to_string(i) + ".5\r\n";
  Index(many + "AMO,plain\r\n" + Point(1));
  LoadSample(SampleTable.DataFileName, 1);
  ASSERT_EQ(LoadedSample.N, kMaxPoints);
  EXPECT_TRUE(LoadedSample.HasTimes);
  EXPECT_EQ(LoadedSample.Time[960], 960.5);
  // The first load filled 960 times; this one must clear them, or the single point of "plain"
  // would inherit 1.5.
  LoadSample(SampleTable.DataFileName, 2);
  EXPECT_FALSE(LoadedSample.HasTimes);
  EXPECT_TRUE(std::isnan(LoadedSample.Time[1]));
}

TEST_F(DataFileTest, LinesAcrossTheReadBuffer) {
  // Lines of every length around the 64 KiB reads, with a CR LF split across one of them.
  std::string file = "AMO,a,,0,0,n\r\n";
  // The header takes 14 bytes and "OBS," 4, so 65517 letters bring the size to 65535. The CR is
  // then the last byte of the first 64 KiB and its LF the first byte of the next read; taken as
  // two line ends they would shift the numbers after them.
  file += "OBS," + std::string(65536 - file.size() - 4 - 1, 'x') + "\r\nTXS,1,1\r\n";
  ASSERT_EQ(file[65535], '\r');
  int expected = 1;
  for (int i = 0; expected < 900; ++i, ++expected) {
    // The indentation runs through 0 to 299 blanks, so line starts, tags and numbers fall at
    // changing positions relative to the later read boundaries.
    file += std::string(i % 300, ' ') + "TXS," + std::to_string(expected + 1) + ", 0\r\n";
  }
  file += "AMO,b,,0,0,n\r\n";
  const int secondHeader = 3 + expected;
  // A blank line longer than one read, ended by Ctrl-Z, so AMO,c is not listed. The literal is
  // split after \x1a because the A of AMO is a hex digit and would be drawn into the escape.
  file += std::string(70000, ' ') + "\x1a" + "AMO,c\r\n";
  Index(file);
  EXPECT_EQ(HeaderLines(), (std::vector<int>{1, secondHeader}));
  LoadSample(SampleTable.DataFileName, 1);
  ASSERT_EQ(LoadedSample.N, expected);
  for (int i = 1; i <= LoadedSample.N; ++i) ASSERT_EQ(LoadedSample.T[i], i);
  LoadSample(SampleTable.DataFileName, 2);
  EXPECT_EQ(LoadedSample.N, 0);
}

TEST_F(DataFileTest, ReadingFailures) {
  Index(Block("a", 3, 0) + Block("b", 3, 0));
  // The file becomes shorter after the index pass.
  Write("AMO,a\r\n");
  EXPECT_EQ(FatalMessageOf([] { LoadSample(SampleTable.DataFileName, 2); }),
            "Input past end of file");
  fs::remove(SampleTable.DataFileName);
  EXPECT_EQ(FatalMessageOf([] { LoadSample(SampleTable.DataFileName, 1); }), "File not found");
}

TEST_F(DataFileTest, OpenFailuresByCause) {
  Write("AMO,a\r\n", "file.znk");
  fs::create_directory(fs::path(dir_) / "sub.znk");
  // Opening a pipe for reading normally waits until a writer appears. Since nobody writes to this
  // one, the reader has to refuse it without waiting, or the test would hang.
  ASSERT_EQ(::mkfifo((fs::path(dir_) / "pipe.znk").c_str(), 0600), 0);
  struct Case {
    std::string name;
    const char* message;
  };
  // A plain file used as a directory counts as a missing path, not a missing file. The name of 300
  // letters exceeds the 255 bytes that common file systems allow for one component.
  const Case cases[] = {
      {dir_ + "/missing.znk", "File not found"},
      {dir_ + "/nodir/x.znk", "Path not found"},
      {dir_ + "/file.znk/x.znk", "Path not found"},
      {"", "Bad file name"},
      {dir_ + "/" + std::string(300, 'A') + ".ZNK", "Bad file name"},
      {dir_ + "/sub.znk", "Path/File access error"},
      {dir_ + "/pipe.znk", "Path/File access error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FatalMessageOf([&] { DataFileReader::Open(c.name); }), c.message);
    SampleTable.DataFileName = c.name;
    EXPECT_EQ(FatalMessageOf([] { BuildSampleIndex(SampleTable.DataFileName); }), c.message);
  }
  // Root passes over permission bits, so for root the locked file would open and the expectation
  // could not hold.
  if (::geteuid() != 0) {
    const std::string locked = Write("AMO,a\r\n", "locked.znk");
    fs::permissions(locked, fs::perms::none);
    EXPECT_EQ(FatalMessageOf([] { BuildSampleIndex(SampleTable.DataFileName); }),
              "Path/File access error");
  }
}

// Record locks set with fcntl belong to a process and do not conflict within it, so the lock has
// to be held by a forked child.
TEST_F(DataFileTest, AFileLockedByAnotherProgramIsRefused) {
  const std::string path = Write(Block("a", 2, 0));
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other program: holds a write lock until it is killed.
    const int fd = ::open(path.c_str(), O_RDWR);
    // Start and length stay zero, and a length of zero means up to the end of the file, so the
    // lock covers the whole of it.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const char status = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &status, 1);
    ::pause();
    ::_exit(0);
  }
  char status = 'n';
  // Blocks until the child has tried to take the lock. Without this wait the index could run
  // before the lock exists.
  ASSERT_EQ(::read(ready[0], &status, 1), 1);
  EXPECT_EQ(status, 'y');
  EXPECT_EQ(FatalMessageOf([] { BuildSampleIndex(SampleTable.DataFileName); }),
            "Permission denied");
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // The kernel drops the lock when the child ends, and waitpid above made sure that it has. The
  // empty message means that no fatal error occurred.
  EXPECT_EQ(FatalMessageOf([] { BuildSampleIndex(SampleTable.DataFileName); }), "");
  EXPECT_EQ(SampleTable.SampleCount, 1);
}

TEST_F(DataFileTest, EachPlaceOfFailureHasItsOwnLocation) {
  std::vector<std::string> locations(3);
  FatalMessageOf([&] { DataFileReader::Open(dir_ + "/missing.znk"); }, &locations[0]);
  FatalMessageOf([&] { DataFileReader::Open(dir_ + "/nodir/x.znk"); }, &locations[1]);
  Write("");
  // Opening an empty file succeeds; the failure comes only with the first read, at a third place
  // in the code.
  DataFileReader::Open(SampleTable.DataFileName);
  FatalMessageOf([] { DataFileReader::ReadLine(); }, &locations[2]);
  for (const auto& location : locations) EXPECT_TRUE(HasLocationForm(location)) << location;
  EXPECT_NE(locations[0], locations[1]);
  EXPECT_NE(locations[1], locations[2]);
  EXPECT_NE(locations[0], locations[2]);
}

void ReturningHandler(std::string_view, std::string_view) {}

// EXPECT_DEATH runs its block in a child process, so the handler set there does not replace the
// one of this process. The test passes only if FatalError ends that process although the handler
// came back.
TEST(FatalErrorDeathTest, AHandlerThatReturnsDoesNotLetTheRunGoOn) {
  EXPECT_DEATH(
      {
        SetFatalErrorHandler(ReturningHandler);
        FatalError("File not found");
      },
      "");
}

TEST(DataFileName, CompletedFromTheCommandLine) {
  struct Case {
    const char* argument;
    const char* name;
  };
  // The ending is added only if the last path component has no point: "lote.3/ensaio" gets .ZNK
  // despite the point in its directory, while "data.txt" keeps its own ending. Directories are put
  // in capitals too, which ResolveFileName makes up for by matching stored names in any case.
  const Case cases[] = {
      {"data", "DATA.ZNK"},
      {"data.txt", "DATA.TXT"},
      {"   data", "DATA.ZNK"},       // leading blanks go
      {"my data ", "MY DATA .ZNK"},  // blanks inside and at the end stay
      {"./ensaio", "./ENSAIO.ZNK"},  // only the file's own name counts
      {"../dados/ensaio", "../DADOS/ENSAIO.ZNK"},
      {"lote.3/ensaio", "LOTE.3/ENSAIO.ZNK"},
      {"~/.local/ensaio", "~/.LOCAL/ENSAIO.ZNK"},
      {"lote.3/ensaio.dat", "LOTE.3/ENSAIO.DAT"},
      {"a\x87o", "A\x87O.ZNK"},  // code page 437 letters are no letters a to z
  };
  for (const Case& c : cases) EXPECT_EQ(CompleteDataFileName(c.argument), c.name) << c.argument;
}

TEST_F(DataFileTest, LetterCaseOfTheStoredNameIsFound) {
  const fs::path d(dir_);
  Write("AMO,lower\r\n", "data.znk");
  EXPECT_EQ(ResolveFileName(dir_ + "/DATA.ZNK"), (d / "data.znk").string());
  SampleTable.DataFileName = dir_ + "/DATA.ZNK";
  BuildSampleIndex(SampleTable.DataFileName);
  EXPECT_EQ(SampleTable.SampleName[1], "lower");

  // Spelled as typed wins; otherwise the first in byte order.
  Write("AMO,upper\r\n", "DATA.ZNK");
  Write("AMO,mixed\r\n", "Data.Znk");
  EXPECT_EQ(ResolveFileName(dir_ + "/DATA.ZNK"), (d / "DATA.ZNK").string());
  // No stored name is spelled DATA.znk, so byte order decides among the three. Capitals sort
  // before small letters, which puts DATA.ZNK before Data.Znk and data.znk.
  EXPECT_EQ(ResolveFileName(dir_ + "/DATA.znk"), (d / "DATA.ZNK").string());
  EXPECT_EQ(ResolveFileName(dir_ + "/dATA.ZNK"), (d / "DATA.ZNK").string());
  fs::remove(d / "DATA.ZNK");
  EXPECT_EQ(ResolveFileName(dir_ + "/DATA.ZNK"), (d / "Data.Znk").string());

  // Every component of the path, also in a relative name; the rest of a name that does not
  // match stays as typed.
  fs::create_directories(d / "Sub.Dir" / "inner");
  Write("AMO,deep\r\n", "Sub.Dir/inner/Deep.znk");
  EXPECT_EQ(ResolveFileName(dir_ + "/SUB.DIR/INNER/DEEP.ZNK"),
            (d / "Sub.Dir" / "inner" / "Deep.znk").string());
  // Sub.Dir is matched, NONE is not, and from there on the typed text is kept. The later error
  // message then names what the user asked for.
  EXPECT_EQ(ResolveFileName(dir_ + "/SUB.DIR/NONE/DEEP.ZNK"), dir_ + "/Sub.Dir/NONE/DEEP.ZNK");
  // Double slashes, "." and a closing slash are carried over unchanged; only the names between
  // them are replaced.
  EXPECT_EQ(ResolveFileName(dir_ + "//SUB.DIR/./INNER/"), dir_ + "//Sub.Dir/./inner/");
  // The current directory belongs to the whole process, so it is put back afterwards. A relative
  // name must also come back relative, without the directory in front.
  const fs::path before = fs::current_path();
  fs::current_path(d);
  EXPECT_EQ(ResolveFileName("SUB.DIR/INNER/DEEP.ZNK"), "Sub.Dir/inner/Deep.znk");
  EXPECT_EQ(ResolveFileName("MISSING.ZNK"), "MISSING.ZNK");
  fs::current_path(before);
}

// On Linux ru_maxrss is given in KiB and is a high-water mark that never falls, so a difference of
// two readings shows how far the peak rose between them.
long PeakMemoryKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST_F(DataFileTest, MemoryStaysBoundedOnHugeLines) {
  // One header line of 112 MiB: a name, a number and an unclosed quoted note of many MiB each.
  const std::string path = Write("");
  {
    // Written in pieces of 1 MiB, because building the line in memory would raise the peak before
    // the measurement starts. The surrounding block closes the stream, so the file is complete
    // when it is indexed.
    std::ofstream out(path, std::ios::binary);
    const std::string xs(1 << 20, 'x');
    const std::string zeros(1 << 20, '0');
    out << "AMO,";
    for (int i = 0; i < 48; ++i) out << xs;
    out << ",third,";
    // 16 MiB of leading zeros before 2.5: the value must come out as 2.5 without the digits being
    // collected.
    for (int i = 0; i < 16; ++i) out << zeros;
    out << "2.5,7,\"";
    for (int i = 0; i < 48; ++i) out << xs;
    out << "\r\nTXS,1,2";
  }
  const long before = PeakMemoryKiB();
  BuildSampleIndex(SampleTable.DataFileName);
  LoadSample(SampleTable.DataFileName, 1);
  const long grown = PeakMemoryKiB() - before;
  // 16 << 10 KiB is 16 MiB, a third of either 48 MiB text, so holding one of them whole would fail
  // here. Texts are cut to 4096 characters instead, as the next checks show.
  EXPECT_LT(grown, 16 << 10) << "KiB";
  EXPECT_EQ(SampleTable.SampleName[1], std::string(4096, 'x'));
  EXPECT_EQ(LoadedSample.SampleHeader.ThirdField, "third");
  EXPECT_EQ(LoadedSample.SampleHeader.FourthField, 2.5f);
  EXPECT_EQ(LoadedSample.SampleHeader.HeatingRate, 7);
  EXPECT_EQ(LoadedSample.SampleHeader.HeaderNote, std::string(4096, 'x'));
  ASSERT_EQ(LoadedSample.N, 1);
  EXPECT_EQ(LoadedSample.Y[1], 2);
}

// The largest file: every header found by its line number, the last sample whole. How fast this
// goes is measured by the benchmarks (bench/), not here.
TEST_F(DataFileTest, TheLastSampleOfTheLargestFileLoadsWhole) {
  std::string file;
  file.reserve(27 << 20);
  for (int s = 1; s <= kMaxSamples; ++s) {
    file += "AMO,Amostra " + std::to_string(s) + ",x,1,10,nota\r\n";
    // 950 points stay below the limit of 960, so the last sample can be loaded whole.
    for (int i = 1; i <= 950; ++i) {
      file += "TXS,  " + std::to_string(i) + ".1234,   0.00123456\r\n";
    }
    file += "FIM\r\n";
  }
  ASSERT_GT(file.size(), 25u << 20);
  Write(file);
  BuildSampleIndex(SampleTable.DataFileName);
  LoadSample(SampleTable.DataFileName, kMaxSamples);
  ASSERT_EQ(SampleTable.SampleCount, kMaxSamples);
  EXPECT_EQ(LoadedSample.N, 950);
  EXPECT_EQ(LoadedSample.T[950], 950.1234f);
}

}  // namespace
}  // namespace zk
