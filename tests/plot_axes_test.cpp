// The plot room: round ticks for any range, the logarithmic time axis, the palette and the line
// styles, and pictures read back where the curves are.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plot/plot.h"
#include "plot/ticks.h"

namespace zk::plot {
namespace {

// The mantissa of a step: 1, 2 or 5 when the step is round.
double Mantissa(double step) {
  return step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
}

TEST(PlotTicks, RoundTicksCoverAnyRange) {
  struct Case {
    double low, high;
    int most;
  };
  const Case cases[] = {{107.4, 948.3, 8}, {0, 1, 5},          {-0.003, 0.0171, 6},
                        {-41.2, 33.9, 4},  {1e-7, 3e-7, 5},    {12345, 12346, 5},
                        {-5e8, 7e9, 7},    {3.3, 3.3, 5},      {0, 0, 5},
                        {950, 100, 6},     {-1e6, -999990, 3}, {0.5, 2.5e5, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.low) + " to " + std::to_string(c.high));
    const Ticks t = LinearTicks(c.low, c.high, c.most, true);
    ASSERT_GE(t.major.size(), 2u);
    ASSERT_EQ(t.labels.size(), t.major.size());
    const double step = t.major[1] - t.major[0];
    const double m = Mantissa(step);
    EXPECT_TRUE(std::abs(m - 1) < 1e-6 || std::abs(m - 2) < 1e-6 || std::abs(m - 5) < 1e-6) << m;
    // Evenly spaced, the ends on ticks, the data inside, no more steps than asked for and the
    // ends' rounding.
    for (std::size_t k = 1; k < t.major.size(); ++k) {
      EXPECT_NEAR(t.major[k] - t.major[k - 1], step, step * 1e-6);
    }
    EXPECT_DOUBLE_EQ(t.low, t.major.front());
    EXPECT_DOUBLE_EQ(t.high, t.major.back());
    EXPECT_LE(t.low, std::min(c.low, c.high));
    EXPECT_GE(t.high, std::max(c.low, c.high));
    EXPECT_LE(t.major.size() - 1, static_cast<std::size_t>(c.most) + 2);
    // The smallest round step that fits: the next smaller one would have been too many.
    if (c.low != c.high) {
      const double smaller = m == 1 ? step / 2 : (m == 2 ? step / 2 : step * 2 / 5);
      EXPECT_GT(std::abs(c.high - c.low) / smaller, c.most * (1 - 1e-9));
    }
  }
}

TEST(PlotTicks, LabelsReadAsTheirValues) {
  const Ticks t = LinearTicks(-0.25, 0.35, 6, true);
  EXPECT_EQ(t.labels, (std::vector<std::string>{"\xE2\x88\x92"
                                                "0.3",
                                                "\xE2\x88\x92"
                                                "0.2",
                                                "\xE2\x88\x92"
                                                "0.1",
                                                "0.0", "0.1", "0.2", "0.3", "0.4"}));
  EXPECT_EQ(LinearTicks(100, 1000, 9, true).labels.front(), "100");
  // Every label of an axis with the decimals of its step; a zero that came out a hair below
  // is no negative number.
  EXPECT_EQ(TickLabel(-1e-17, 0.1), "0.0");
  EXPECT_EQ(TickLabel(-1e-14, 10), "0");
  EXPECT_EQ(TickLabel(0.30000000000000004, 0.1), "0.3");
  EXPECT_EQ(TickLabel(2.5e-7, 5e-8),
            "2.5\xC3\x97"
            "10\xE2\x81\xBB\xE2\x81\xB7");
  EXPECT_EQ(TickLabel(7e9, 1e9),
            "7\xC3\x97"
            "10\xE2\x81\xB9");
}

TEST(PlotTicks, FixedEndsStayAndTicksLieBetween) {
  const Ticks t = LinearTicks(315, 985, 7, false);
  EXPECT_EQ(t.low, 315);
  EXPECT_EQ(t.high, 985);
  EXPECT_EQ(t.major.front(), 400);
  EXPECT_EQ(t.major.back(), 900);
}

TEST(PlotTicks, LogAxisLabelsEveryDecadeFromATenthToTenToTheFifth) {
  const Ticks t = LogTicks(0.1, 1e5, 10, true);
  EXPECT_EQ(t.low, 0.1);
  EXPECT_EQ(t.high, 1e5);
  EXPECT_EQ(t.labels, (std::vector<std::string>{"0.1", "1", "10", "100", "1000", "10\xE2\x81\xB4",
                                                "10\xE2\x81\xB5"}));
  for (std::size_t k = 0; k < t.major.size(); ++k) {
    EXPECT_NEAR(t.major[k], std::pow(10.0, static_cast<int>(k) - 1), 1e-12 * t.major[k]);
  }
  // 2 to 9 in each of the six decades.
  EXPECT_EQ(t.minor.size(), 6u * 8u);
  // Data inside decades is rounded out to them.
  const Ticks data = LogTicks(11.7, 839, 10, true);
  EXPECT_EQ(data.low, 10);
  EXPECT_EQ(data.high, 1000);
  EXPECT_EQ(data.labels, (std::vector<std::string>{"10", "100", "1000"}));
  // Too many decades for the room: every second one labelled, the rest still ticked.
  const Ticks wide = LogTicks(1e-3, 1e9, 6, true);
  EXPECT_LE(wide.major.size(), 7u);
  EXPECT_EQ(wide.labels.front(), "10\xE2\x81\xBB\xC2\xB2");
  EXPECT_TRUE(std::any_of(wide.minor.begin(), wide.minor.end(),
                          [](double v) { return std::abs(v / 1e-3 - 1) < 1e-9; }));
  // What no log axis can show still gives an axis.
  const Ticks bad = LogTicks(-5, 0, 5, true);
  EXPECT_GT(bad.low, 0);
  EXPECT_GT(bad.high, bad.low);
}

TEST(PlotStyle, OkabeItoColoursInOrderAndBranchStrokes) {
  const unsigned expected[kPaletteSize] = {0x0072B2, 0xD55E00, 0x009E73, 0xCC79A7,
                                           0xE69F00, 0x56B4E9, 0x000000, 0xF0E442};
  for (int k = 0; k < kPaletteSize; ++k) {
    const Rgb c = PaletteColor(k);
    const unsigned rgb = static_cast<unsigned>(std::lround(c.r * 255)) << 16 |
                         static_cast<unsigned>(std::lround(c.g * 255)) << 8 |
                         static_cast<unsigned>(std::lround(c.b * 255));
    EXPECT_EQ(rgb, expected[k]) << k;
    // A ninth sample takes the first colour again, and so on.
    EXPECT_EQ(PaletteColor(k + kPaletteSize).r, c.r);
  }
  EXPECT_EQ(BranchStroke(true), Stroke::kSolid);
  EXPECT_EQ(BranchStroke(false), Stroke::kDashed);
}

std::string FontFile() {
  std::ifstream file(ZK_PLOT_FONT, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;

  const std::uint8_t* At(int x, int y) const {
    return &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
  }
};

Pixels Decode(const std::string& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Pixels p;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) return p;
  image.format = PNG_FORMAT_RGB;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr) == 0) p.rgb.clear();
  return p;
}

bool Near(const std::uint8_t* px, const Rgb& c, int tolerance) {
  return std::abs(px[0] - c.r * 255) <= tolerance && std::abs(px[1] - c.g * 255) <= tolerance &&
         std::abs(px[2] - c.b * 255) <= tolerance;
}

// Two level lines across one frame, the first solid in the first colour and the second dashed in
// the second, with fixed axes so that their rows are known: 0 to 10 over the frame's height.
class PlotPicture : public ::testing::Test {
 protected:
  Figure TwoLines() const {
    Figure f;
    f.width = 400;
    f.height = 300;
    f.referenceWidth = 400;
    f.referenceHeight = 300;
    f.x = {
        "Temperature (\xC2\xB0"
        "C)",
        false, 0, 100};
    Panel p;
    p.y = {"Dilatation (10\xE2\x81\xBB\xE2\x81\xB6)", false, 0, 10};
    Series solid;
    Series dashed;
    for (int k = 0; k <= 100; ++k) {
      solid.x.push_back(k);
      solid.y.push_back(7.5);
      dashed.x.push_back(k);
      dashed.y.push_back(2.5);
    }
    solid.color = 0;
    solid.weight = 3;
    dashed.color = 1;
    dashed.weight = 3;
    dashed.stroke = Stroke::kDashed;
    p.series = {solid, dashed};
    f.panels.push_back(p);
    return f;
  }
  void TearDown() override { ReleaseCaches(); }
};

TEST_F(PlotPicture, CurvesShowInTheirColoursSolidAndDashed) {
  const Rendered r = Render(TwoLines(), ImageFormat::kPng, FontFile());
  ASSERT_EQ(r.error, "");
  const Pixels p = Decode(r.bytes);
  ASSERT_EQ(p.width, 400);
  ASSERT_EQ(p.height, 300);
  // Each line is found as the row where its colour is densest; the solid one three quarters up
  // the frame, above the dashed one at a quarter.
  auto row = [&](const Rgb& c) {
    int best = -1;
    int bestCount = 0;
    for (int y = 0; y < p.height; ++y) {
      int count = 0;
      for (int x = 0; x < p.width; ++x) count += Near(p.At(x, y), c, 40);
      if (count > bestCount) {
        best = y;
        bestCount = count;
      }
    }
    return std::pair{best, bestCount};
  };
  const auto [solidRow, solidCount] = row(PaletteColor(0));
  const auto [dashedRow, dashedCount] = row(PaletteColor(1));
  // The frame's top and bottom: the rows that are grey across most of the picture.
  std::vector<int> frameRows;
  for (int y = 0; y < p.height; ++y) {
    int dark = 0;
    for (int x = 0; x < p.width; ++x) {
      const std::uint8_t* px = p.At(x, y);
      dark += px[0] < 160 && px[0] == px[1] && px[1] == px[2];
    }
    if (dark > p.width / 2) frameRows.push_back(y);
  }
  ASSERT_GE(frameRows.size(), 2u);
  const double top = frameRows.front();
  const double bottom = frameRows.back();
  EXPECT_NEAR(solidRow, top + 0.25 * (bottom - top), 1.5);
  EXPECT_NEAR(dashedRow, top + 0.75 * (bottom - top), 1.5);
  // Solid: coloured over most of the frame's width; dashed: gaps of white along it.
  EXPECT_GT(solidCount, 250);
  EXPECT_GT(dashedCount, 120);
  EXPECT_LT(dashedCount, solidCount * 0.8);
  int gaps = 0;
  bool inGap = false;
  for (int x = p.width / 4; x < p.width * 3 / 4; ++x) {
    const bool white = Near(p.At(x, dashedRow), {1, 1, 1}, 30);
    if (white && !inGap) ++gaps;
    inGap = white;
  }
  EXPECT_GE(gaps, 5);
}

TEST_F(PlotPicture, SvgHoldsItsWordsAndPdfIsAPdf) {
  Figure f = TwoLines();
  f.panels[0].legend = {{"run <1> & \"2\"", 0}};
  const Rendered svg = Render(f, ImageFormat::kSvg, FontFile());
  ASSERT_EQ(svg.error, "");
  EXPECT_NE(svg.bytes.find("<title>Dilatation (10\xE2\x81\xBB\xE2\x81\xB6) against Temperature "
                           "(\xC2\xB0"
                           "C)</title>"),
            std::string::npos);
  EXPECT_NE(svg.bytes.find("run &lt;1&gt; &amp; &quot;2&quot;"), std::string::npos);
  EXPECT_NE(svg.bytes.find("width=\"400pt\""), std::string::npos);
  const Rendered pdf = Render(f, ImageFormat::kPdf, FontFile());
  ASSERT_EQ(pdf.error, "");
  EXPECT_EQ(pdf.bytes.substr(0, 5), "%PDF-");
  EXPECT_NE(pdf.bytes.find("DejaVuSans"), std::string::npos);
}

TEST_F(PlotPicture, ABadFontOrSizeIsAnErrorNotAPicture) {
  EXPECT_NE(Render(TwoLines(), ImageFormat::kPng, "not a font").error, "");
  EXPECT_NE(Render(TwoLines(), ImageFormat::kPng, "").error, "");
  Figure huge = TwoLines();
  huge.width = 1e9;
  EXPECT_NE(Render(huge, ImageFormat::kPng, FontFile()).error, "");
  // Text that is not UTF-8 and data that no axis can hold still draw.
  Figure odd = TwoLines();
  odd.title = "caf\xE9\x01";
  odd.panels[0].series[0].y[3] = NAN;
  odd.panels[0].series[0].y[4] = 1e300;
  odd.panels[0].markers.push_back({50, -1e300, 2, Shape::kSquare, "far"});
  const Rendered r = Render(odd, ImageFormat::kPng, FontFile());
  EXPECT_EQ(r.error, "");
  EXPECT_FALSE(r.bytes.empty());
}

}  // namespace
}  // namespace zk::plot
