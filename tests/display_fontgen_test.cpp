// The font generator: the tables it writes, and clear failures on fonts it cannot use.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

const std::string kFonts = "/usr/share/consolefonts/";

std::string Generator() {
  return std::string(ZK_BINARY_DIR) + "/zk-fontgen";
}

std::string OutputDir() {
  const std::string dir = std::string(ZK_BINARY_DIR) + "/test_output";
  std::filesystem::create_directories(dir);
  return dir;
}

int RunGenerator(const std::string& arguments) {
  const int status = std::system((Generator() + " " + arguments + " 2>/dev/null").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FontGenerator, WritesBothTables) {
  const std::string out = OutputDir() + "/fonts.cpp";
  ASSERT_EQ(RunGenerator(kFonts + "Uni2-VGA8.psf.gz " + kFonts + "Uni2-VGA16.psf.gz " + out), 0);
  std::ifstream file(out);
  std::stringstream text;
  text << file.rdbuf();
  const std::string s = text.str();
  EXPECT_NE(s.find("const std::uint8_t VgaFont8[256][8]"), std::string::npos);
  EXPECT_NE(s.find("const std::uint8_t VgaFont16[256][16]"), std::string::npos);
  // The full block, code 219, is solid in the 8x8 font.
  EXPECT_NE(s.find("{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // 219"), std::string::npos);
}

TEST(FontGenerator, RefusesWhatItCannotUse) {
  const std::string dir = OutputDir();
  const std::string out = dir + "/fonts_bad.cpp";
  EXPECT_EQ(RunGenerator(""), 2);
  EXPECT_EQ(RunGenerator(dir + "/no_such.psf.gz " + kFonts + "Uni2-VGA16.psf.gz " + out), 1);
  // An 8x16 font given where the 8x8 one belongs.
  EXPECT_EQ(RunGenerator(kFonts + "Uni2-VGA16.psf.gz " + kFonts + "Uni2-VGA16.psf.gz " + out), 1);
  // Not a font at all, and a font cut short.
  const std::string junk = dir + "/junk.psf";
  std::ofstream(junk) << "not a font";
  EXPECT_EQ(RunGenerator(junk + " " + kFonts + "Uni2-VGA16.psf.gz " + out), 1);
  const std::string cut = dir + "/cut.psf";
  {
    std::ofstream file(cut, std::ios::binary);
    file.write("\x36\x04\x03\x08", 4);
    file.write(std::string(100, '\0').data(), 100);
  }
  EXPECT_EQ(RunGenerator(cut + " " + kFonts + "Uni2-VGA16.psf.gz " + out), 1);
  EXPECT_EQ(RunGenerator(kFonts + "Uni2-VGA8.psf.gz " + kFonts + "Uni2-VGA16.psf.gz " + dir +
                         "/no/such/dir/out.cpp"),
            1);
}

}  // namespace
