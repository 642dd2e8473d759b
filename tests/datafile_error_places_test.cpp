// A failure names the place in the program that asked for the work: the same failing read at the
// index and at a later load give different locations.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "base/fatal_error.h"
#include "datafile/datafile.h"
#include "support/datafile_reader.h"
#include "support/scripted_run.h"
#include "support/temp_dir.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

// Returns a copy of the error that `call` throws. When nothing is thrown, it records a test
// failure and returns an empty error, so the caller's remaining checks still run. It relies on the
// throwing handler that SetUp installs.
FatalErrorThrown FailureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const FatalErrorThrown& error) {
    return error;
  }
  ADD_FAILURE() << "no fatal error";
  return {};
}

class ErrorPlaces : public ::testing::Test {
 protected:
  void SetUp() override {
    SetFatalErrorHandler(ThrowingFatalErrorHandler);
    ResetRunState();
    path_ = temp_.path() / "places.znk";
  }
  void TearDown() override {
    // A read that ended in an exception may have left the reader open, so it is closed before the
    // file goes.
    DataFileReader::Close();
    fs::remove(path_);
    SetFatalErrorHandler(nullptr);
  }
  void Write(const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before anything reads it. A second Write replaces the first content.
    std::ofstream(path_, std::ios::binary) << bytes;
    SampleTable.DataFileName = path_.string();
  }
  TempDir temp_{"zk-places-"};
  fs::path path_;
};

TEST_F(ErrorPlaces, AMissingFileAtTheIndexAndAtALoad) {
  // Nothing has been written yet, so this path names no file.
  SampleTable.DataFileName = path_.string();
  const FatalErrorThrown atIndex = FailureOf([] { BuildSampleIndex(SampleTable.DataFileName); });
  Write("AMO,a,,0,0,n\r\nTXS,1,2\r\n");
  // Must succeed while the file exists, so that only the load meets the missing file.
  BuildSampleIndex(SampleTable.DataFileName);
  fs::remove(path_);
  const FatalErrorThrown atLoad = FailureOf([] { LoadSample(SampleTable.DataFileName, 1); });
  EXPECT_EQ(atIndex.message, "File not found");
  EXPECT_EQ(atLoad.message, "File not found");
  EXPECT_EQ(atIndex.place, "index");
  EXPECT_EQ(atLoad.place, "load");
  EXPECT_NE(atIndex.location, atLoad.location);
}

TEST_F(ErrorPlaces, AnOverflowInAHeaderAtTheIndexAndInADataValueAtALoad) {
  // 1E39 exceeds the largest single, about 3.4E38.
  Write("AMO,a,,1E39,0,n\r\n");
  const FatalErrorThrown header = FailureOf([] { BuildSampleIndex(SampleTable.DataFileName); });
  Write("AMO,a,,0,0,n\r\nTXS,1,1E39\r\n");
  // Runs outside FailureOf: the index is expected to pass the data line's 1E39 without error,
  // leaving it to the load.
  BuildSampleIndex(SampleTable.DataFileName);
  const FatalErrorThrown value = FailureOf([] { LoadSample(SampleTable.DataFileName, 1); });
  EXPECT_EQ(header.message, "Overflow");
  EXPECT_EQ(value.message, "Overflow");
  EXPECT_NE(header.location, value.location);
}

}  // namespace
}  // namespace zk
