// Inside the plot room: one cairo surface of the format asked for, the font loaded through
// FreeType, and the few drawing calls the figures are made of.
#pragma once

#include <cairo.h>

#include <string>
#include <string_view>
#include <vector>

#include "plot/plot.h"

namespace zk::plot {

// Text as cairo can draw it: UTF-8 throughout (a byte that is not becomes U+FFFD) and no control
// characters (each becomes a blank).
std::string PrintableText(std::string_view text);

struct Box {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;

  double Width() const { return x1 - x0; }
  double Height() const { return y1 - y0; }
  bool Overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
  bool Inside(const Box& o) const { return x0 >= o.x0 && x1 <= o.x1 && y0 >= o.y0 && y1 <= o.y1; }
};

// Where a text's anchor lies on it: 0 left (or top), 0.5 centre, 1 right (or bottom).
struct Align {
  double h = 0;
  double v = 0;
};

class Canvas {
 public:
  // Empty error() when the surface and the font are ready.
  Canvas(ImageFormat format, double width, double height, std::string_view fontFile);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  const std::string& error() const { return error_; }
  cairo_t* cr() const { return cr_; }

  // The box a text takes at a size; vertically from the font's ascent to its descent, so that
  // every label of a size has one height.
  double TextWidth(std::string_view text, double size);
  double TextHeight(double size);
  Box TextBox(std::string_view text, double size, double x, double y, Align align);
  // Drawn in the current source colour, turned by angle (radians, counterclockwise on the page)
  // about the anchor. A halo in white first keeps it readable over lines. A word (not a tick's
  // number) goes into texts().
  void Text(std::string_view text, double size, double x, double y, Align align, double angle = 0,
            double halo = 0, bool word = true);

  void SetColor(const Rgb& c, double alpha = 1);
  void SetStroke(Stroke stroke, double width, double unit);

  // The picture's bytes; the canvas cannot draw afterwards.
  std::string Finish();
  // Every word drawn, in order, for the SVG's description.
  const std::vector<std::string>& texts() const { return texts_; }

 private:
  ImageFormat format_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  std::string bytes_;
  std::string error_;
  std::vector<std::string> texts_;
};

}  // namespace zk::plot
