// The curves of several runs in one frame: the dilatation of each branch against temperature or
// time, the transformation marked where the lever rule holds, and a panel below with the
// expansion coefficient, the transformed fraction or the viewer's second derivative.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>

#include "figures.h"

namespace plottool {
namespace {

namespace pl = zk::plot;
namespace m = zk::methods;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// One unit of the data file is 1E-6 of the length, 1E-4 %.
constexpr double kUnitsToPercent = 1e-4;

// The branch's points along the figure's x axis: their temperatures, or their times.
std::vector<double> XOf(const m::Branch& b, const PlotSample& s, XAxis x) {
  std::vector<double> out;
  for (std::size_t j = 0; j < b.size(); ++j) {
    out.push_back(x == XAxis::kTemperature ? b.T[j]
                                           : s.time[static_cast<std::size_t>(b.first) - 1 + j]);
  }
  return out;
}

CoolingCurve CurveOf(const m::Branch& b, const PlotSample& s) {
  CoolingCurve c;
  c.T = b.T;
  if (!s.time.empty()) {
    c.t.assign(s.time.begin() + (b.first - 1), s.time.begin() + (b.first - 1) + b.size());
  }
  return c;
}

void AddEvents(const m::Branch& b, const PlotSample& s, const m::BranchEvents& e, int color,
               const CurvesRequest& r, pl::Panel& main) {
  const double scale = r.percent ? kUnitsToPercent : 1;
  const CoolingCurve curve = CurveOf(b, s);
  const std::pair<std::optional<double>, pl::Shape> marks[] = {
      {e.start, pl::Shape::kCircle}, {e.mid, pl::Shape::kDiamond}, {e.finish, pl::Shape::kSquare}};
  for (const auto& [t, shape] : marks) {
    if (!t) continue;
    const std::optional<double> y = m::YAt(b, *t);
    const std::optional<double> x = r.x == XAxis::kTemperature ? t : TimeAtTemperature(curve, *t);
    if (!y || !x) continue;
    main.markers.push_back({*x, *y * scale, color, shape, Fixed(*t, 0), false});
  }
  for (const std::optional<m::FitWindow>& w : {e.low, e.high}) {
    if (!w) continue;
    pl::Span span;
    span.color = color;
    const std::vector<double> xs = XOf(b, s, r.x);
    for (std::size_t j = 0; j < b.size(); ++j) {
      const bool inside = b.T[j] >= w->range.low && b.T[j] <= w->range.high;
      span.x.push_back(inside ? xs[j] : kNaN);
      span.y.push_back(inside ? b.Y[j] * scale : kNaN);
    }
    main.spans.push_back(std::move(span));
  }
}

// The fraction where the lever rule stands: across its two windows and the transformation
// between them. Further out the two lines are extrapolated, and where they cross the fraction
// runs off to any value.
std::vector<double> LeverSpan(const m::Branch& b, const m::BranchEvents& e) {
  std::vector<double> f = e.fraction;
  if (!e.low || !e.high) return f;
  for (std::size_t j = 0; j < f.size() && j < b.size(); ++j) {
    if (b.T[j] < e.low->range.low || b.T[j] > e.high->range.high) f[j] = kNaN;
  }
  return f;
}

// Where a sample's time jumps by far more than its points are apart (a hold the import left
// out), its curves against time are broken: a line across the gap would show data that is not
// in the file.
double GapLimit(const PlotSample& s) {
  return TimeGapLimit(s.time);
}

void BreakAtGaps(pl::Series& series, double limit) {
  pl::Series out = series;
  out.x.clear();
  out.y.clear();
  for (std::size_t j = 0; j < series.x.size() && j < series.y.size(); ++j) {
    if (j > 0 && std::abs(series.x[j] - series.x[j - 1]) > limit) {
      out.x.push_back(kNaN);
      out.y.push_back(kNaN);
    }
    out.x.push_back(series.x[j]);
    out.y.push_back(series.y[j]);
  }
  series = std::move(out);
}

pl::Series Curve(std::vector<double> x, std::vector<double> y, int color, bool heating) {
  pl::Series s;
  s.x = std::move(x);
  s.y = std::move(y);
  s.color = color;
  s.stroke = pl::BranchStroke(heating);
  return s;
}

// The viewer's second derivative, heating up to its top and cooling from there.
void AddSecondDerivative(const PlotSample& s, int color, XAxis x, pl::Panel& lower) {
  for (const bool heating : {true, false}) {
    std::vector<double> xs;
    std::vector<double> ys;
    for (std::size_t j = 0; j < s.D2.size(); ++j) {
      const int i = static_cast<int>(j) + 1;
      if (heating ? i > s.analysisIMax : i < s.analysisIMax) continue;
      xs.push_back(x == XAxis::kTemperature ? s.TD[j] : s.time[j]);
      ys.push_back(s.D2[j]);
    }
    if (xs.size() > 1) lower.series.push_back(Curve(xs, ys, color, heating));
  }
}

}  // namespace

std::string Percent(double level) {
  const double percent = level * 100;
  return Fixed(percent, percent == std::round(percent) ? 0 : 1) + " %";
}

m::SampleEvents EventsOf(const PlotSample& sample, const m::SampleBranches& branches,
                         const m::EventSettings& settings, const m::WindowChoice& windows,
                         std::vector<std::string>& notices) {
  m::SampleEvents events = m::FindSampleEvents(branches, settings, windows, Subject(sample));
  notices.insert(notices.end(), events.notices.begin(), events.notices.end());
  if (!events.problem.empty()) throw Failure{events.problem};
  return events;
}

pl::Figure CurvesFigure(const std::vector<PlotSample>& samples, const CurvesRequest& r,
                        std::vector<std::string>& notices) {
  pl::Figure f;
  const bool lowerPanel = r.panel != PanelKind::kNone;
  f.referenceWidth = 640;
  f.referenceHeight = lowerPanel ? 720 : 480;
  f.width = r.width.value_or(f.referenceWidth);
  f.height = r.height.value_or(f.referenceHeight);
  f.title = r.title;
  f.x.title = r.x == XAxis::kTemperature ? "Temperature (\xC2\xB0"
                                           "C)"
                                         : "Time (s)";
  if (r.range) {
    f.x.low = r.range->low;
    f.x.high = r.range->high;
  }
  pl::Panel main;
  main.y.title = r.percent ? "Dilatation \xCE\x94L/L\xE2\x82\x80 (%)"
                           : "Dilatation \xCE\x94L/L\xE2\x82\x80 (10\xE2\x81\xBB\xE2\x81\xB6)";
  if (r.x == XAxis::kTime) {
    main.y2.emplace();
    main.y2->title =
        "Temperature (\xC2\xB0"
        "C)";
  }
  pl::Panel lower;
  lower.share = 0.62;
  switch (r.panel) {
    case PanelKind::kAlpha:
      lower.y.title = "Expansion coefficient (10\xE2\x81\xBB\xE2\x81\xB6/K)";
      break;
    case PanelKind::kFraction:
      lower.y.title = "Transformed fraction";
      break;
    case PanelKind::kD2:
      lower.y.title =
          "d\xC2\xB2(\xCE\x94L/L\xE2\x82\x80)/dT\xC2\xB2 (10\xE2\x81\xBB\xE2\x81\xB6/K\xC2\xB2)";
      break;
    case PanelKind::kNone:
      break;
  }

  bool anyHeating = false;
  bool anyCooling = false;
  bool anyEvents = false;
  const double scale = r.percent ? kUnitsToPercent : 1;
  for (std::size_t k = 0; k < samples.size(); ++k) {
    const PlotSample& s = samples[k];
    const int color = static_cast<int>(k);
    const std::size_t mainBefore = main.series.size();
    const std::size_t lowerBefore = lower.series.size();
    const m::SampleBranches branches =
        m::SplitBranches(std::span<const float>(s.T), std::span<const float>(s.Y), s.analysisIMax);
    const bool needEvents = r.events || r.panel == PanelKind::kFraction;
    const m::SampleEvents events =
        needEvents ? EventsOf(s, branches, r.settings, r.windows, notices) : m::SampleEvents{};
    for (const bool heating : {true, false}) {
      const m::Branch& b = heating ? branches.heating : branches.cooling;
      // A run that ends at its top has a cooling branch of that one point.
      if (b.size() == 0 || (!heating && b.size() < 2)) continue;
      (heating ? anyHeating : anyCooling) = true;
      std::vector<double> ys;
      for (const double y : b.Y) ys.push_back(y * scale);
      main.series.push_back(Curve(XOf(b, s, r.x), ys, color, heating));
      const m::BranchEvents& e = heating ? events.heating : events.cooling;
      const bool ok = needEvents && e.status == m::Status::kOk;
      if (r.events && ok) {
        AddEvents(b, s, e, color, r, main);
        anyEvents = true;
      }
      if (r.panel == PanelKind::kAlpha) {
        lower.series.push_back(Curve(XOf(b, s, r.x), m::InstantaneousCte(b), color, heating));
      } else if (r.panel == PanelKind::kFraction && ok) {
        lower.series.push_back(Curve(XOf(b, s, r.x), LeverSpan(b, e), color, heating));
      }
    }
    if (r.panel == PanelKind::kD2) AddSecondDerivative(s, color, r.x, lower);
    if (r.x == XAxis::kTime) {
      pl::Series t;
      t.x = s.time;
      t.y.assign(s.T.begin(), s.T.end());
      t.color = color;
      t.stroke = pl::Stroke::kDotted;
      t.weight = 0.9;
      t.rightAxis = true;
      main.series.push_back(std::move(t));
      const double limit = GapLimit(s);
      for (std::size_t j = mainBefore; j < main.series.size(); ++j) {
        BreakAtGaps(main.series[j], limit);
      }
      for (std::size_t j = lowerBefore; j < lower.series.size(); ++j) {
        BreakAtGaps(lower.series[j], limit);
      }
    }
    main.legend.push_back({s.name.empty() ? Subject(s) : s.name, color, pl::Stroke::kSolid});
  }
  if (r.panel == PanelKind::kFraction) {
    // A fraction lies between 0 and 1, and its axis shows just that; a curve that strays further
    // gets the axis its data need, so that the stray is seen.
    bool within = true;
    for (const pl::Series& s : lower.series) {
      for (const double v : s.y) within = within && !(v < -0.05 || v > 1.05);
    }
    if (within) {
      lower.y.low = -0.05;
      lower.y.high = 1.05;
    }
  }
  if (anyHeating && anyCooling) {
    main.legend.push_back({"heating", pl::kInk, pl::Stroke::kSolid});
    main.legend.push_back({"cooling", pl::kInk, pl::Stroke::kDashed});
  }
  if (r.x == XAxis::kTime) {
    main.legend.push_back({"temperature (right)", pl::kInk, pl::Stroke::kDotted});
  }
  if (anyEvents) {
    main.legend.push_back({"start (" + Percent(r.settings.levelStart) + ")", pl::kInk,
                           pl::Stroke::kSolid, false, pl::Shape::kCircle});
    main.legend.push_back({Percent(0.5), pl::kInk, pl::Stroke::kSolid, false, pl::Shape::kDiamond});
    main.legend.push_back({"finish (" + Percent(r.settings.levelFinish) + ")", pl::kInk,
                           pl::Stroke::kSolid, false, pl::Shape::kSquare});
    main.legend.push_back(
        {"fit window", pl::kInk, pl::Stroke::kSolid, false, pl::Shape::kNone, true});
  }
  f.panels.push_back(std::move(main));
  if (lowerPanel) f.panels.push_back(std::move(lower));
  return f;
}

}  // namespace plottool
