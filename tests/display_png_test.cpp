// The PNG the headless backend writes: an indexed picture whose every pixel reads back, through
// libpng's own reader, as the colour the screen holds.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "display/backend.h"
#include "display/headless.h"
#include "display/screen.h"

namespace zk {
namespace {

struct PngFile {
  int width = 0;
  int height = 0;
  int bitDepth = 0;
  int colourType = -1;
  std::vector<std::uint8_t> rgb;
};

// The header as written, then the pixels as RGB by libpng's simplified reader.
bool ReadBack(const std::string& path, PngFile& out) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  unsigned char head[33];
  const bool haveHead = std::fread(head, 1, sizeof head, file) == sizeof head;
  std::fclose(file);
  if (!haveHead) return false;
  out.bitDepth = head[24];
  out.colourType = head[25];
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
  image.format = PNG_FORMAT_RGB;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
}

class PngExport : public ::testing::Test {
 protected:
  void SetUp() override {
    UseHeadlessBackend();
    dir_ = std::string(ZK_BINARY_DIR) + "/test_output";
    std::filesystem::create_directories(dir_);
  }
  std::string dir_;
};

// Every colour of the mode at pixels of every column parity and row, including the last column,
// so a nibble or bit written in the wrong half of its byte shows.
TEST_F(PngExport, EveryPixelReadsBackAsTheScreenHoldsIt) {
  struct Case {
    ScreenMode mode;
    int bitDepth;
    int colours;
  };
  for (const Case c : {Case{ScreenMode::kSixteenColours, 4, 16},
                       Case{ScreenMode::kTwoColours, 1, 2}, Case{ScreenMode::kText, 4, 16}}) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    SetScreenMode(c.mode);
    const Framebuffer& fb = CurrentFramebuffer();
    // A pattern in which neighbouring pixels differ and each row is shifted against the last.
    for (int y = 0; y < fb.height; ++y) {
      for (int x = 0; x < fb.width; ++x) {
        Screen.pixels[static_cast<std::size_t>(y) * fb.width + x] =
            static_cast<std::uint8_t>((x * 7 + y * 3 + (x / 5)) % c.colours);
      }
    }
    const std::string path =
        dir_ + "/png_export_" + std::to_string(static_cast<int>(c.mode)) + ".png";
    ASSERT_TRUE(SavePng(path));
    PngFile png;
    ASSERT_TRUE(ReadBack(path, png));
    EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(png.bitDepth, c.bitDepth);
    ASSERT_EQ(png.width, fb.width);
    ASSERT_EQ(png.height, fb.height);
    int wrong = 0;
    for (int y = 0; y < fb.height; ++y) {
      for (int x = 0; x < fb.width; ++x) {
        const std::size_t at = static_cast<std::size_t>(y) * fb.width + x;
        const std::uint32_t want = ColourRgb(c.mode, fb.pixels[at]);
        const std::uint32_t got =
            (png.rgb[at * 3] << 16) | (png.rgb[at * 3 + 1] << 8) | png.rgb[at * 3 + 2];
        if (got != want && ++wrong <= 5) {
          ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex << got << " for "
                        << want;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(PngExport, AFileThatCannotBeWrittenIsReported) {
  SetScreenMode(ScreenMode::kSixteenColours);
  EXPECT_FALSE(SavePng(dir_ + "/no/such/dir/x.png"));
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_FALSE(SavePng("/dev/full"));
  }
}

}  // namespace
}  // namespace zk
