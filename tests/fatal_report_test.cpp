// The fatal error report that the viewer installs: its text on standard output, the end of the run.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/fatal_error.h"
#include "run/run.h"

namespace zk {
namespace {

namespace fs = std::filesystem;

// Accepts four upper-case hex digits, a colon and four more: "01AF:00C4" passes, "01af:00c4" does
// not.
bool HasLocationForm(const std::string& text) {
  if (text.size() != 9 || text[4] != ':') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != 4 && !std::isdigit(static_cast<unsigned char>(text[i])) &&
        (text[i] < 'A' || text[i] > 'F'))
      return false;
  }
  return true;
}

// Binary mode keeps line ends as written; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FatalReportDeathTest, TheReportEndsTheRunWithStatus1) {
  const std::string path = (fs::temp_directory_path() / "zk-fatal-report.txt").string();
  // The block runs in a child process, so redirecting stdout there leaves this one's alone and the
  // report comes back through the file. A failed redirect aborts, which is no exit with status 1.
  EXPECT_EXIT(
      {
        InstallFatalErrorReport();
        if (std::freopen(path.c_str(), "w", stdout) == nullptr) std::abort();
        FatalError("Input past end of file");
      },
      ::testing::ExitedWithCode(1), "");
  const std::string report = ReadFile(path);
  fs::remove(path);
  const std::string head = "\nInput past end of file in module ZORNIKAT at address ";
  // Ten is the nine-character location plus the newline. A wrong size stops here, before substr or
  // back could reach past a short report.
  ASSERT_EQ(report.size(), head.size() + 10) << report;
  EXPECT_EQ(report.substr(0, head.size()), head);
  EXPECT_TRUE(HasLocationForm(report.substr(head.size(), 9))) << report;
  EXPECT_EQ(report.back(), '\n');
}

}  // namespace
}  // namespace zk
