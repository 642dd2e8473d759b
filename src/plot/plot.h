// Figures for reports and papers: frames with real axes (round ticks, a logarithmic time axis,
// titles with units, a light grid), curves in a palette that colour-blind readers tell apart,
// markers with their labels, shaded spans and a legend, drawn once by cairo as SVG, PDF or PNG.
//
// The room draws plain data: what a figure shows is assembled by the program that reads the
// files. Lengths are in units of the picture (points in SVG and PDF, pixels in PNG); text and
// lines keep their share of the picture whatever its size.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zk::plot {

struct Rgb {
  double r = 0;
  double g = 0;
  double b = 0;
};

// Okabe and Ito's eight colours, in an order where the first ones stand apart best on white:
// blue, vermillion, bluish green, reddish purple, orange, sky blue, black, yellow. The index
// wraps around.
inline constexpr int kPaletteSize = 8;
Rgb PaletteColor(int index);
// Axes, frames and the text that belongs to no curve.
inline constexpr int kInk = -1;
Rgb ColorOf(int index);  // PaletteColor, or black for kInk

enum class Stroke { kSolid, kDashed, kDotted };
// Heating solid, cooling dashed, as plotting programs have taught readers to expect.
Stroke BranchStroke(bool heating);

// A curve: points joined in order; a NaN in either coordinate breaks the line there.
struct Series {
  std::vector<double> x;
  std::vector<double> y;
  int color = kInk;
  Stroke stroke = Stroke::kSolid;
  double weight = 1;       // the line's width, in units of the figure's curve width
  bool rightAxis = false;  // drawn against the panel's right-hand axis
  std::string endLabel;    // written beside the curve's last point inside the frame
};

enum class Shape { kNone, kCircle, kSquare, kDiamond, kTriangle };

struct Marker {
  double x = 0;
  double y = 0;
  int color = kInk;
  Shape shape = Shape::kCircle;
  std::string label;  // placed beside the marker where it covers least, with a leader if far
  bool rightAxis = false;
};

// A stretch of a curve shaded: a broad light band under the points x, y (a fit window along
// the curve it was fitted to).
struct Span {
  std::vector<double> x;
  std::vector<double> y;
  int color = kInk;
};

struct LegendEntry {
  std::string text;
  int color = kInk;
  Stroke stroke = Stroke::kSolid;
  bool line = true;  // a short stretch of line in the entry's stroke
  Shape shape = Shape::kNone;
  bool band = false;  // the look of a Span
};

struct Axis {
  std::string title;  // with its unit, "Temperature (°C)"
  bool log = false;
  // Fixed ends; otherwise the data's span (over the visible part), rounded out to round numbers
  // or decades.
  std::optional<double> low;
  std::optional<double> high;
};

struct Panel {
  Axis y;
  std::optional<Axis> y2;  // a right-hand axis for the series that ask for it
  double share = 1;        // of the height the panels share
  std::vector<Span> spans;
  std::vector<Series> series;
  std::vector<Marker> markers;
  std::vector<LegendEntry> legend;  // drawn inside the frame where it covers least
};

struct Figure {
  double width = 640;
  double height = 480;
  // The size at which text and lines have their nominal sizes; a larger picture scales them.
  double referenceWidth = 640;
  double referenceHeight = 480;
  std::string title;
  Axis x;                     // shared by every panel, labelled under the last
  std::vector<Panel> panels;  // from the top
};

enum class ImageFormat { kSvg, kPdf, kPng };

// The picture's bytes, or what stopped it (a font FreeType cannot read, a picture too large).
struct Rendered {
  std::string bytes;
  std::string error;
};

// Draws the figure with the font given as the bytes of a TrueType or OpenType file. Every text
// of the figure (title, axis titles, legend, labels) is also written into an SVG's title and
// description, since the drawing itself holds the glyphs as outlines.
Rendered Render(const Figure& figure, ImageFormat format, std::string_view fontFile);

// Frees what cairo and FreeType keep between pictures; for the end of a program, so that a leak
// checker sees only what was lost.
void ReleaseCaches();

}  // namespace zk::plot
