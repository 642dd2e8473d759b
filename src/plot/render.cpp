// A figure laid out and drawn: the frames of its panels, their axes, grid and ticks, what they
// hold, the legend and the labels placed where they cover least.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "plot/canvas.h"
#include "plot/placement.h"
#include "plot/plot.h"
#include "plot/ticks.h"

namespace zk::plot {
namespace {

// Draws a figure in two stages: text is measured and margins, ticks and axis maps settled, then
// every panel is painted from that layout onto the same canvas. The layout has to come first,
// since frame positions depend on label widths and label widths on the ticks chosen. Within a
// panel, each curve and marker drawn is also recorded as occupied space, and the legend and labels
// are placed last against that record. Margins are computed from the same offsets the drawing code
// uses, so the two must change together. A failure comes back as an error text with no bytes.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Nominal sizes, multiplied by the figure's scale.
struct Sizes {
  // The bare scale, for lengths written out where they are used; the other fields already have it
  // multiplied in.
  double unit = 1;
  double tickFont = 10.5;
  double axisFont = 11.5;
  double legendFont = 9.5;
  double labelFont = 8.5;
  double titleFont = 13;
  double curve = 1.35;
  double frame = 0.8;
  double grid = 0.5;
  double tickLength = 4;
  double pad = 8;
  double marker = 3.1;
};

// The tighter of the two ratios wins, so text never outgrows the shorter side: 1280 x 600 against
// 640 x 480 gives min(2, 1.25) = 1.25 and a tick font of 13.125. The floor of 0.2 keeps tiny
// pictures from shrinking text and lines to nothing.
Sizes SizesFor(const Figure& f) {
  const double s =
      std::max(0.2, std::min(f.width / f.referenceWidth, f.height / f.referenceHeight));
  Sizes z;
  z.unit = s;
  // A size added to the struct must be listed here too, or it stays nominal at every scale.
  for (double* v : {&z.tickFont, &z.axisFont, &z.legendFont, &z.labelFont, &z.titleFont, &z.curve,
                    &z.frame, &z.grid, &z.tickLength, &z.pad, &z.marker}) {
    *v *= s;
  }
  return z;
}

constexpr Rgb kGrid{0.87, 0.87, 0.87};
constexpr Rgb kFrame{0.15, 0.15, 0.15};

Rgb Darker(const Rgb& c, double f) {
  return {c.r * f, c.g * f, c.b * f};
}

// Data to picture along one axis.
struct AxisMap {
  // Maps low to p0 and high to p1, and p0 may be the larger. With 0 to 10 on 400 to 100, the value
  // 2.5 is a quarter of the way and lands at 325. On a log axis the fraction is of decades: 10
  // between 1 and 1000 is a third of the way.
  double low = 0;
  double high = 1;
  double p0 = 0;  // the picture coordinate of low
  double p1 = 1;  // and of high
  bool log = false;

  double operator()(double v) const {
    double t = 0;
    if (log) {
      // Written as a negation so that NaN is caught along with zero and negatives. On a linear
      // axis NaN gets through the arithmetic and the clamp unchanged, so in both cases the caller
      // sees a coordinate that is not finite.
      if (!(v > 0)) return kNaN;
      t = (std::log10(v) - std::log10(low)) / (std::log10(high) - std::log10(low));
    } else {
      t = (v - low) / (high - low);
    }
    // cairo holds coordinates in fixed point: far outside the picture a point must stay far.
    return p0 + std::clamp(t, -50.0, 51.0) * (p1 - p0);
  }
};

// The visible data's extent along an axis, NaN when there is none.
struct Extent {
  double low = kNaN;
  double high = kNaN;

  void Add(double v, bool log) {
    if (!std::isfinite(v) || (log && !(v > 0))) return;
    // While low is still NaN every comparison with it is false, so the negated test lets the first
    // value in and it becomes both ends. After 5, a 3 lowers low to 3 and leaves high at 5.
    if (!(v >= low)) low = std::isnan(low) ? v : std::min(low, v);
    if (!(v <= high)) high = std::isnan(high) ? v : std::max(high, v);
  }
};

// Given ends win over the data's. An axis with both ends given keeps them exactly; otherwise the
// ends are rounded outward.
Ticks AxisTicks(const Axis& axis, Extent data, int most) {
  double low = axis.low.value_or(data.low);
  double high = axis.high.value_or(data.high);
  // Without data for an open end the axis still needs a span to divide by: 0 to 1, or the decade 1
  // to 10 where a logarithm is taken.
  if (std::isnan(low) || std::isnan(high)) {
    low = axis.log ? 1 : 0;
    high = axis.log ? 10 : 1;
  }
  const bool fixed = axis.low && axis.high;
  Ticks ticks = axis.log ? LogTicks(low, high, most, !fixed) : LinearTicks(low, high, most, !fixed);
  // The first call rounded both ends, so the given one is put back and the ticks are chosen again.
  // With low fixed at 1, data up to 8.7 and most = 5, the first call gives 0 to 10; the second
  // runs from 1 to 10 with ticks at 2, 4, 6, 8 and 10.
  if (!fixed && (axis.low || axis.high)) {
    // One end given: the other rounded out, the ticks those between.
    const double a = axis.low.value_or(ticks.low);
    const double b = axis.high.value_or(ticks.high);
    ticks = axis.log ? LogTicks(a, b, most, false) : LinearTicks(a, b, most, false);
  }
  return ticks;
}

// The y maps run from the frame's bottom to its top, and y2m is filled in only when y2 is.
struct PanelLayout {
  Box frame;
  Ticks y;
  std::optional<Ticks> y2;
  AxisMap ym;
  AxisMap y2m;
};

struct Layout {
  Sizes z;
  Ticks x;
  AxisMap xm;
  std::vector<PanelLayout> panels;
};

double WidestLabel(Canvas& canvas, const Ticks& ticks, double size) {
  double widest = 0;
  for (const std::string& label : ticks.labels) {
    widest = std::max(widest, canvas.TextWidth(label, size));
  }
  return widest;
}

// Every panel counts, because they share one x axis. Spans do not: they widen neither axis.
Extent XExtent(const Figure& f) {
  Extent e;
  for (const Panel& p : f.panels) {
    for (const Series& s : p.series) {
      for (const double v : s.x) e.Add(v, f.x.log);
    }
    for (const Marker& m : p.markers) e.Add(m.x, f.x.log);
  }
  return e;
}

// Only points whose x lies on the axis count, so the x ticks must be settled before this is
// called. A NaN x fails both comparisons and is left out. With right set, the panel must have a
// y2, which is read unchecked.
Extent YExtent(const Panel& p, const Ticks& x, bool right) {
  const Axis& axis = right ? *p.y2 : p.y;
  Extent e;
  auto visible = [&](double v) { return v >= x.low && v <= x.high; };
  for (const Series& s : p.series) {
    if (s.rightAxis != right) continue;
    for (std::size_t j = 0; j < std::min(s.x.size(), s.y.size()); ++j) {
      if (visible(s.x[j])) e.Add(s.y[j], axis.log);
    }
  }
  for (const Marker& m : p.markers) {
    if (m.rightAxis == right && visible(m.x)) e.Add(m.y, axis.log);
  }
  return e;
}

// Margins start from a guess, and each pass computes frames and ticks from them, measures the
// labels that result and corrects the margins. Left and right margins are common to all panels, so
// their frames line up.
Layout LayOut(const Figure& f, Canvas& canvas) {
  Layout L;
  L.z = SizesFor(f);
  const Sizes& z = L.z;
  const double labelH = canvas.TextHeight(z.tickFont);
  const double axisH = canvas.TextHeight(z.axisFont);
  const bool anyRight = std::any_of(f.panels.begin(), f.panels.end(),
                                    [](const Panel& p) { return p.y2.has_value(); });
  // Without a title, half a label's height still stays free above the frame, for a tick label
  // centred on its top edge.
  const double top =
      z.pad + (f.title.empty() ? labelH / 2 : canvas.TextHeight(z.titleFont) + z.pad);
  // Adds up what DrawPanel stacks below the last frame: tick, gap, tick label, gap, axis title and
  // padding. An offset changed there has to be changed here.
  const double bottom = z.pad + axisH + 0.4 * labelH + labelH + z.tickLength + 0.3 * labelH;
  const double gap = 0.9 * labelH;
  // The guess makes room for a label of a minus sign and four digits.
  double left = z.pad + axisH + 0.5 * labelH +
                canvas.TextWidth(
                    "\xE2\x88\x92"
                    "0000",
                    z.tickFont) +
                z.tickLength + 0.3 * labelH;
  double right = anyRight ? left : z.pad + 1.5 * labelH;

  const Extent xData = XExtent(f);
  double share = 0;
  // A negative share counts as zero, here and where heights are dealt out. If nothing positive
  // remains, the sum becomes 1 to avoid dividing by zero.
  for (const Panel& p : f.panels) share += std::max(p.share, 0.0);
  if (!(share > 0)) share = 1;

  // The test for no panels matters: size() is unsigned, and 0 - 1 would wrap to a huge number.
  const double gaps = f.panels.empty() ? 0 : gap * static_cast<double>(f.panels.size() - 1);
  // The margins hold the tick labels, and the ticks depend on the frames the margins leave: laid
  // out again until the labels fit.
  for (int pass = 0; pass < 4; ++pass) {
    const double frameWidth = std::max(f.width - left - right, 10.0);
    // One tick for every five font sizes of width, and at least two: a frame 560 wide with a 10.5
    // font gives 560 / 52.5, so at most 10.
    L.x = AxisTicks(f.x, xData, std::max(2, static_cast<int>(frameWidth / (5 * z.tickFont))));
    L.xm = {L.x.low, L.x.high, left, left + frameWidth, f.x.log};
    const double room = std::max(f.height - top - bottom - gaps, 10.0);
    L.panels.clear();
    double y = top;
    double widestLeft = 0;
    double widestRight = 0;
    for (const Panel& p : f.panels) {
      PanelLayout pl;
      // Shares of 2 and 1 split a room of 300 into 200 and 100.
      const double h = room * std::max(p.share, 0.0) / share;
      // On the middle of pixels, so that a PNG's frame is one sharp line.
      pl.frame = {std::floor(left) + 0.5, std::floor(y) + 0.5, std::floor(left + frameWidth) + 0.5,
                  std::floor(y + h) + 0.5};
      const int most = std::max(2, static_cast<int>(h / (3.0 * z.tickFont)));
      pl.y = AxisTicks(p.y, YExtent(p, L.x, false), most);
      // Low goes with y1, the bottom edge, since picture coordinates grow downward.
      pl.ym = {pl.y.low, pl.y.high, pl.frame.y1, pl.frame.y0, p.y.log};
      widestLeft = std::max(widestLeft, WidestLabel(canvas, pl.y, z.tickFont));
      if (p.y2) {
        pl.y2 = AxisTicks(*p.y2, YExtent(p, L.x, true), most);
        pl.y2m = {pl.y2->low, pl.y2->high, pl.frame.y1, pl.frame.y0, p.y2->log};
        widestRight = std::max(widestRight, WidestLabel(canvas, *pl.y2, z.tickFont));
      }
      L.panels.push_back(pl);
      y += h + gap;
    }
    const double needLeft = z.pad + axisH + 0.5 * labelH + widestLeft + z.tickLength + 0.3 * labelH;
    double needRight = 0;
    if (anyRight) {
      needRight = z.pad + axisH + 0.5 * labelH + widestRight + z.tickLength + 0.3 * labelH;
    } else {
      // With no right-hand axis, what sticks out is half of the last x label, which is centred on
      // its tick and may sit at the frame's very end.
      const double lastLabel =
          L.x.labels.empty() ? 0 : canvas.TextWidth(L.x.labels.back(), z.tickFont) / 2;
      needRight = z.pad + std::max(lastLabel, 0.5 * labelH);
    }
    // The first pass starts from a guess; later ones only ever widen, so that they end.
    if (pass > 0 && needLeft <= left && needRight <= right) break;
    // The first pass may shrink a margin below the guess, say from 70 to 60. After that a need of
    // 58 leaves 60 alone and 63 raises it, so ticks that alternate between two label widths cannot
    // keep the margins swinging.
    left = pass == 0 ? needLeft : std::max(left, needLeft);
    right = pass == 0 ? needRight : std::max(right, needRight);
  }
  return L;
}

// The runs of a series that can be drawn, as picture points.
std::vector<std::vector<std::pair<double, double>>> Runs(const std::vector<double>& xs,
                                                         const std::vector<double>& ys,
                                                         const AxisMap& xm, const AxisMap& ym) {
  // Starts with one empty run so that back() is valid from the first point.
  std::vector<std::vector<std::pair<double, double>>> runs(1);
  for (std::size_t j = 0; j < std::min(xs.size(), ys.size()); ++j) {
    const double px = xm(xs[j]);
    const double py = ym(ys[j]);
    if (std::isfinite(px) && std::isfinite(py)) {
      // A break comes from NaN, or from a value of zero or less on a log axis.
      runs.back().emplace_back(px, py);
    } else if (!runs.back().empty()) {
      // Opened only after a run with points, so several bad points in a row make one break. One
      // empty run can still be left at the end; it is erased below, because PathOf reads run[0]
      // unchecked.
      runs.emplace_back();
    }
  }
  std::erase_if(runs, [](const auto& run) { return run.empty(); });
  return runs;
}

// Only adds to cairo's current path. The caller strokes, and can gather several runs into one
// stroke first.
void PathOf(cairo_t* cr, const std::vector<std::pair<double, double>>& run) {
  cairo_move_to(cr, run[0].first, run[0].second);
  for (std::size_t j = 1; j < run.size(); ++j) cairo_line_to(cr, run[j].first, run[j].second);
  // A single point still shows, as a dot the width of the line.
  if (run.size() == 1) cairo_line_to(cr, run[0].first + 0.01, run[0].second);
}

void MarkerPath(cairo_t* cr, Shape shape, double x, double y, double r) {
  switch (shape) {
    case Shape::kNone:
      break;
    case Shape::kCircle:
      // Without a new sub-path cairo would join the current point to the start of the arc with a
      // line.
      cairo_new_sub_path(cr);
      cairo_arc(cr, x, y, r, 0, 2 * std::numbers::pi);
      break;
    case Shape::kSquare:
      cairo_rectangle(cr, x - 0.88 * r, y - 0.88 * r, 1.76 * r, 1.76 * r);
      break;
    case Shape::kDiamond:
      cairo_move_to(cr, x, y - 1.25 * r);
      cairo_line_to(cr, x + 1.25 * r, y);
      cairo_line_to(cr, x, y + 1.25 * r);
      cairo_line_to(cr, x - 1.25 * r, y);
      cairo_close_path(cr);
      break;
    case Shape::kTriangle:
      cairo_move_to(cr, x, y - 1.2 * r);
      cairo_line_to(cr, x + 1.1 * r, y + 0.8 * r);
      cairo_line_to(cr, x - 1.1 * r, y + 0.8 * r);
      cairo_close_path(cr);
      break;
  }
}

void DrawMarker(Canvas& c, Shape shape, int color, double x, double y, const Sizes& z) {
  if (shape == Shape::kNone) return;
  cairo_t* cr = c.cr();
  MarkerPath(cr, shape, x, y, z.marker);
  c.SetColor(ColorOf(color));
  // Keeps the path, which the outline below strokes again.
  cairo_fill_preserve(cr);
  // Black cannot be darkened, so an ink marker gets a white outline to set it off from the lines
  // it sits on.
  c.SetColor(color == kInk ? Rgb{1, 1, 1} : Darker(ColorOf(color), 0.55));
  c.SetStroke(Stroke::kSolid, 0.7 * z.unit, z.unit);
  cairo_stroke(cr);
}

void DrawSpan(Canvas& c, const std::vector<std::pair<double, double>>& run, int color,
              const Sizes& z) {
  cairo_t* cr = c.cr();
  PathOf(cr, run);
  c.SetColor(ColorOf(color), 0.22);
  c.SetStroke(Stroke::kSolid, 7 * z.unit, z.unit);
  // Set after SetStroke, so that the round cap is what the stroke uses. The caps reach 3.5 units
  // past each end of the run.
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_stroke(cr);
}

// Passed from MeasureLegend to DrawLegend, which must be given the same entries and sizes.
struct LegendBox {
  double width = 0;
  double height = 0;
  int rows = 0;
  double columnWidth = 0;
};

LegendBox MeasureLegend(Canvas& c, const std::vector<LegendEntry>& entries, const Sizes& z,
                        double roomHeight) {
  LegendBox box;
  const double rowH = 1.3 * c.TextHeight(z.legendFont);
  const double handle = 2.4 * z.legendFont;
  double widest = 0;
  for (const LegendEntry& e : entries) widest = std::max(widest, c.TextWidth(e.text, z.legendFont));
  box.columnWidth = handle + 0.5 * z.legendFont + widest;
  const int n = static_cast<int>(entries.size());
  const double pad = 0.5 * z.legendFont;
  // Columns are added until the box takes at most 85% of the room's height or each entry has its
  // own. The integer division rounds rows up: 7 entries in 2 columns need 4 rows.
  int columns = 1;
  while (columns < n && (n + columns - 1) / columns * rowH + 2 * pad > 0.85 * roomHeight) ++columns;
  box.rows = (n + columns - 1) / columns;
  box.width = 2 * pad + columns * box.columnWidth + (columns - 1) * z.legendFont;
  box.height = 2 * pad + box.rows * rowH;
  return box;
}

void DrawLegend(Canvas& c, const std::vector<LegendEntry>& entries, const LegendBox& size,
                const Box& at, const Sizes& z) {
  cairo_t* cr = c.cr();
  cairo_rectangle(cr, at.x0, at.y0, at.Width(), at.Height());
  c.SetColor({1, 1, 1}, 0.88);
  cairo_fill_preserve(cr);
  c.SetColor({0.75, 0.75, 0.75});
  c.SetStroke(Stroke::kSolid, 0.6 * z.unit, z.unit);
  cairo_stroke(cr);
  // Row height, handle and padding repeat MeasureLegend's values; if they differed, entries would
  // run out of the box.
  const double rowH = 1.3 * c.TextHeight(z.legendFont);
  const double handle = 2.4 * z.legendFont;
  const double pad = 0.5 * z.legendFont;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const LegendEntry& e = entries[k];
    // Entries fill a column from top to bottom before the next one: with 4 rows, entry 5 goes to
    // column 1, row 1. Rows is at least 1 whenever there are entries.
    const int column = static_cast<int>(k) / size.rows;
    const int row = static_cast<int>(k) % size.rows;
    const double x = at.x0 + pad + column * (size.columnWidth + z.legendFont);
    const double y = at.y0 + pad + (row + 0.5) * rowH;
    if (e.band) {
      // Inset to leave room for the round caps: at scale 1 the handle is 22.8 long, the band runs
      // from 4.56 to 18.24, and its caps reach 1.06 and 21.74.
      DrawSpan(c, {{x + 0.2 * handle, y}, {x + 0.8 * handle, y}}, e.color, z);
    }
    if (e.line) {
      cairo_move_to(cr, x, y);
      cairo_line_to(cr, x + handle, y);
      c.SetColor(ColorOf(e.color));
      c.SetStroke(e.stroke, 1.6 * z.curve, z.unit);
      cairo_stroke(cr);
    }
    DrawMarker(c, e.shape, e.color, x + handle / 2, y, z);
    c.SetColor({0.1, 0.1, 0.1});
    c.Text(e.text, z.legendFont, x + handle + 0.5 * z.legendFont, y, {0, 0.5});
  }
}

// A label for something at (x, y), put where it covers least; with a leader when it had to go
// far.
void DrawPlacedLabel(Canvas& c, const std::string& text, int color, double x, double y, double gap,
                     const Box& frame, std::vector<Box>& taken, const Occupancy& drawn,
                     const Sizes& z) {
  const double w = c.TextWidth(text, z.labelFont);
  const double h = c.TextHeight(z.labelFont);
  const std::optional<Placed> place = PlaceBeside(x, y, w, h, gap, frame, taken, drawn);
  // When no place is free the label is still drawn, above and to the right of its point, even if
  // it then overlaps something.
  Box box = place ? place->box : Box{x + gap, y - gap - h, x + gap + w, y - gap};
  // Labels placed later keep clear of this one, so the order of calls decides who chooses first.
  taken.push_back(box);
  const Rgb ink = color == kInk ? Rgb{0.1, 0.1, 0.1} : Darker(ColorOf(color), 0.78);
  if (place && place->far) {
    // The leader ends at the point of the box nearest to (x, y): from (100, 100) to a box spanning
    // 130 to 170 by 60 to 70 it ends at (130, 70).
    const double nx = std::clamp(x, box.x0, box.x1);
    const double ny = std::clamp(y, box.y0, box.y1);
    cairo_move_to(c.cr(), x, y);
    cairo_line_to(c.cr(), nx, ny);
    c.SetColor(ink, 0.6);
    c.SetStroke(Stroke::kSolid, 0.5 * z.unit, z.unit);
    cairo_stroke(c.cr());
  }
  c.SetColor(ink);
  c.Text(text, z.labelFont, box.x0, box.y0, {0, 0}, 0, 2.2 * z.unit);
}

// Paints from the back forward: grid, spans, curves, markers, then frame and axis texts, then
// legend and labels.
void DrawPanel(Canvas& c, const Figure& f, const Panel& p, const PanelLayout& pl, const Layout& L,
               bool last) {
  cairo_t* cr = c.cr();
  const Sizes& z = L.z;
  const Box& fr = pl.frame;
  // Built again from the frame, whose edges were moved to pixel middles; the layout's own map
  // would be off by a fraction.
  const AxisMap xm{L.xm.low, L.xm.high, fr.x0, fr.x1, L.xm.log};

  // The grid under everything.
  c.SetColor(kGrid);
  c.SetStroke(Stroke::kSolid, z.grid, z.unit);
  for (const double v : L.x.major) {
    cairo_move_to(cr, xm(v), fr.y0);
    cairo_line_to(cr, xm(v), fr.y1);
  }
  for (const double v : pl.y.major) {
    cairo_move_to(cr, fr.x0, pl.ym(v));
    cairo_line_to(cr, fr.x1, pl.ym(v));
  }
  cairo_stroke(cr);

  // Covers the whole picture, so marks use picture coordinates, and starts empty for each panel.
  Occupancy drawn(f.width, f.height, 2.5 * z.unit);
  // The clip cuts curves and markers off at the frame. It has to be restored before the ticks and
  // axis labels, which lie outside.
  cairo_save(cr);
  cairo_rectangle(cr, fr.x0, fr.y0, fr.Width(), fr.Height());
  cairo_clip(cr);
  for (const Span& s : p.spans) {
    for (const auto& run : Runs(s.x, s.y, xm, pl.ym)) DrawSpan(c, run, s.color, z);
  }
  // NaN stands for a series with no point inside the frame, which then gets no end label.
  std::vector<std::pair<double, double>> ends(p.series.size(), {kNaN, kNaN});
  for (std::size_t k = 0; k < p.series.size(); ++k) {
    const Series& s = p.series[k];
    const AxisMap& ym = s.rightAxis ? pl.y2m : pl.ym;
    for (const auto& run : Runs(s.x, s.y, xm, ym)) {
      PathOf(cr, run);
      for (std::size_t j = 1; j < run.size(); ++j) {
        drawn.MarkSegment(run[j - 1].first, run[j - 1].second, run[j].first, run[j].second);
      }
      for (const auto& [px, py] : run) {
        // Overwritten by each visible point in turn, so the last one stays. A curve that leaves
        // the frame is labelled at its last point inside.
        if (px >= fr.x0 && px <= fr.x1 && py >= fr.y0 && py <= fr.y1) ends[k] = {px, py};
      }
    }
    c.SetColor(ColorOf(s.color));
    c.SetStroke(s.stroke, z.curve * s.weight, z.unit);
    // One stroke for all runs of the series, whose paths have been gathering since the loop above.
    cairo_stroke(cr);
  }
  std::vector<Box> taken;
  for (const Marker& m : p.markers) {
    const double px = xm(m.x);
    const double py = (m.rightAxis ? pl.y2m : pl.ym)(m.y);
    if (!std::isfinite(px) || !std::isfinite(py)) continue;
    DrawMarker(c, m.shape, m.color, px, py, z);
    // Slightly more than the diamond's reach of 1.25 radii, the widest of the shapes.
    const double r = 1.3 * z.marker;
    taken.push_back({px - r, py - r, px + r, py + r});
  }
  cairo_restore(cr);

  // The frame, its ticks and their labels.
  c.SetColor(kFrame);
  c.SetStroke(Stroke::kSolid, z.frame, z.unit);
  cairo_rectangle(cr, fr.x0, fr.y0, fr.Width(), fr.Height());
  cairo_stroke(cr);
  const double labelH = c.TextHeight(z.tickFont);
  // Adds to the path only; the x and y ticks are stroked together further down.
  auto xTick = [&](double v, double length) {
    cairo_move_to(cr, xm(v), fr.y1);
    cairo_line_to(cr, xm(v), fr.y1 + length);
  };
  for (const double v : L.x.major) xTick(v, z.tickLength);
  for (const double v : L.x.minor) xTick(v, 0.55 * z.tickLength);
  for (const double v : pl.y.major) {
    cairo_move_to(cr, fr.x0, pl.ym(v));
    cairo_line_to(cr, fr.x0 - z.tickLength, pl.ym(v));
  }
  if (pl.y2) {
    for (const double v : pl.y2->major) {
      cairo_move_to(cr, fr.x1, pl.y2m(v));
      cairo_line_to(cr, fr.x1 + z.tickLength, pl.y2m(v));
    }
  }
  cairo_stroke(cr);
  c.SetColor({0.1, 0.1, 0.1});
  // The x axis is shared: upper panels get its ticks but not its labels.
  if (last) {
    for (std::size_t k = 0; k < L.x.major.size(); ++k) {
      c.Text(L.x.labels[k], z.tickFont, xm(L.x.major[k]), fr.y1 + z.tickLength + 0.25 * labelH,
             {0.5, 0}, 0, 0, false);
    }
  }
  // This panel's own labels decide how far out its title sits, while the margin was sized for the
  // widest label of all panels.
  double widest = 0;
  for (std::size_t k = 0; k < pl.y.major.size(); ++k) {
    c.Text(pl.y.labels[k], z.tickFont, fr.x0 - z.tickLength - 0.3 * labelH, pl.ym(pl.y.major[k]),
           {1, 0.5}, 0, 0, false);
    widest = std::max(widest, c.TextWidth(pl.y.labels[k], z.tickFont));
  }
  c.Text(p.y.title, z.axisFont, fr.x0 - z.tickLength - 0.3 * labelH - widest - 0.5 * labelH,
         (fr.y0 + fr.y1) / 2, {0.5, 1}, std::numbers::pi / 2);
  if (pl.y2) {
    double widestRight = 0;
    for (std::size_t k = 0; k < pl.y2->major.size(); ++k) {
      c.Text(pl.y2->labels[k], z.tickFont, fr.x1 + z.tickLength + 0.3 * labelH,
             pl.y2m(pl.y2->major[k]), {0, 0.5}, 0, 0, false);
      widestRight = std::max(widestRight, c.TextWidth(pl.y2->labels[k], z.tickFont));
    }
    c.Text(p.y2->title, z.axisFont,
           fr.x1 + z.tickLength + 0.3 * labelH + widestRight + 0.5 * labelH, (fr.y0 + fr.y1) / 2,
           {0.5, 0}, std::numbers::pi / 2);
  }
  if (last) {
    c.Text(f.x.title, z.axisFont, (fr.x0 + fr.x1) / 2,
           fr.y1 + z.tickLength + 0.25 * labelH + labelH + 0.4 * labelH, {0.5, 0});
  }

  // The legend where the curves leave room, then the labels around it.
  const Box inner{fr.x0 + 2 * z.unit, fr.y0 + 2 * z.unit, fr.x1 - 2 * z.unit, fr.y1 - 2 * z.unit};
  // PlaceLegend sees only the grid, not the taken boxes, so the markers must be marked before it
  // is called.
  for (const Box& t : taken) drawn.MarkBox(t);
  if (!p.legend.empty()) {
    const LegendBox size = MeasureLegend(c, p.legend, z, fr.Height());
    const Box at = PlaceLegend(size.width, size.height, 0.6 * z.legendFont, fr, drawn);
    DrawLegend(c, p.legend, size, at, z);
    // From here on the legend is an obstacle that labels may not overlap.
    taken.push_back(at);
  }
  // End labels go before marker labels and so get the first choice of place.
  for (std::size_t k = 0; k < p.series.size(); ++k) {
    const Series& s = p.series[k];
    if (s.endLabel.empty() || std::isnan(ends[k].first)) continue;
    DrawPlacedLabel(c, s.endLabel, s.color, ends[k].first, ends[k].second, 1.5 * z.unit, inner,
                    taken, drawn, z);
  }
  for (const Marker& m : p.markers) {
    if (m.label.empty()) continue;
    const double px = xm(m.x);
    const double py = (m.rightAxis ? pl.y2m : pl.ym)(m.y);
    if (!std::isfinite(px) || !std::isfinite(py)) continue;
    // The clip has hidden a marker out here, so its label would point at nothing.
    if (px < fr.x0 || px > fr.x1 || py < fr.y0 || py > fr.y1) continue;
    // At 1.6 radii the label starts outside the marker's own taken box, which reaches 1.3.
    DrawPlacedLabel(c, m.label, m.color, px, py, 1.6 * z.marker, inner, taken, drawn, z);
  }
}

std::string XmlEscaped(std::string_view text) {
  std::string out;
  // Each source character is handled once, so the ampersands written here are not escaped again.
  // UTF-8 bytes pass through unchanged.
  for (const char ch : text) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += ch;
    }
  }
  return out;
}

// cairo writes every glyph as an outline: the words go into the title and the description as
// well, where a search, a screen reader or a test finds them.
std::string WithSvgText(std::string svg, const Figure& f, const std::vector<std::string>& texts) {
  // The words go right after the opening svg tag, past any XML declaration. If no such tag is
  // found the picture is returned as it is.
  const std::size_t open = svg.find("<svg");
  const std::size_t end = open == std::string::npos ? open : svg.find('>', open);
  if (end == std::string::npos) return svg;
  std::string title = f.title;
  // An untitled figure is named after its axes, first panel's y title first, as in "Temperature
  // (K) against Time (s)".
  if (title.empty() && !f.panels.empty()) title = f.panels[0].y.title + " against " + f.x.title;
  std::string insert = "\n<title>" + XmlEscaped(PrintableText(title)) + "</title>\n<desc>";
  for (std::size_t k = 0; k < texts.size(); ++k) {
    if (k > 0) insert += '\n';
    insert += XmlEscaped(texts[k]);
  }
  insert += "</desc>";
  svg.insert(end + 1, insert);
  return svg;
}

}  // namespace

Rendered Render(const Figure& figure, ImageFormat format, std::string_view fontFile) {
  Rendered out;
  // Negated as a whole so that a NaN size is refused too.
  if (!(figure.width >= 1 && figure.height >= 1 && figure.width <= 20000 &&
        figure.height <= 20000)) {
    out.error = "the picture's size must lie between 1 and 20000";
    return out;
  }
  Canvas canvas(format, figure.width, figure.height, fontFile);
  if (!canvas.error().empty()) {
    out.error = canvas.error();
    return out;
  }
  const Layout layout = LayOut(figure, canvas);
  if (!figure.title.empty()) {
    canvas.SetColor({0, 0, 0});
    canvas.Text(figure.title, layout.z.titleFont, figure.width / 2, layout.z.pad, {0.5, 0});
  }
  for (std::size_t k = 0; k < figure.panels.size(); ++k) {
    DrawPanel(canvas, figure, figure.panels[k], layout.panels[k], layout,
              k + 1 == figure.panels.size());
  }
  const std::vector<std::string> texts = canvas.texts();
  out.bytes = canvas.Finish();
  // Finishing can fail as well, so the error is read a second time and the bytes dropped: a caller
  // never gets half a picture along with an error.
  if (!canvas.error().empty()) {
    out.error = canvas.error();
    out.bytes.clear();
    return out;
  }
  if (format == ImageFormat::kSvg) out.bytes = WithSvgText(std::move(out.bytes), figure, texts);
  return out;
}

}  // namespace zk::plot
