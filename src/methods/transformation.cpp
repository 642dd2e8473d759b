// The start and finish of a transformation on one branch: the windows (given, or beside the
// clearest candidate of region.cpp), the lever rule on them (lever.cpp), the status the checks
// give, the stages and the spread of each temperature, and a branch that ends inside its
// transformation. The stages and the spread are in stages.cpp.
#include <algorithm>
#include <cmath>
#include <limits>

#include "methods/lever.h"
#include "methods/methods.h"
#include "methods/region.h"

namespace zk::methods {
namespace {

using detail::ApplyLever;
using detail::CrossingAfter;
using detail::CrossingBefore;
using detail::CrossingTemperature;
using detail::FindStages;
using detail::Inside;
using detail::IsAMix;
using detail::kNoiseSigmas;
using detail::Lever;
using detail::Lines;
using detail::Spanned;
using detail::Spread;
using detail::StageBetween;
using detail::StepStandsOut;
using detail::Verdict;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A branch that ends inside its transformation: the curve has left its line by ten times the
// line's scatter at the end of the interior already, and over at least this many degrees before
// the branch's last point (a hook or a jump of the instrument lives within 20 degrees of it).
constexpr double kIncompleteSpan = 25;
// Where the branch ends a few degrees past its transformation, the phase it reached goes on at the
// start of the following branch: that branch's first window lends its slope, and the last points
// of this one give the level, if they lie on that slope within their scatter.
std::optional<FitWindow> BorrowedProduct(const detail::Examined& e, const Branch& following,
                                         const EventSettings& settings, double parentScatter) {
  if (e.interior.empty) return std::nullopt;
  const detail::Examined next = detail::Examine(following, settings.baseline);
  if (next.interior.empty) return std::nullopt;
  const std::optional<FitWindow> lender = detail::WindowFrom(
      next, next.interior.first, +1, settings.baseline, detail::WindowLength(settings.baseline));
  if (!lender) return std::nullopt;
  // The lending window must lie before any transformation of the following branch.
  for (const detail::Candidate& c : next.candidates) {
    if (!c.TwoLines() && !c.parent.window) continue;
    const Region r = c.RegionOf(next.branch);
    if (lender->range.high > r.tLow && lender->range.low < r.tHigh) return std::nullopt;
  }
  // And it is straight: no more scattered than three times the points, or than this branch's line
  // (a noiseless record still has its rounding).
  const double floor = kMinDeparture / kStepToScatter;
  if (lender->rms > 3 * std::max({next.scatter, parentScatter, floor})) return std::nullopt;
  // The level: this branch's last points, back from the end of its interior over at most
  // kMinFitWidth degrees, as long as each lies on the lent slope within three times the scatter;
  // the first that does not is still in the transformation.
  const Branch& b = e.branch;
  const double endT = b.T[e.interior.last];
  const double tolerance = 3 * std::max({e.scatter, next.scatter, lender->rms, floor});
  std::vector<std::size_t> level;
  double shift = 0;
  for (std::size_t j = e.interior.last + 1; j-- > e.interior.first;) {
    if (std::fabs(b.T[j] - endT) > kMinFitWidth) break;
    const double offset = b.Y[j] - lender->line.At(b.T[j]);
    if (!level.empty() && std::fabs(offset - shift) > tolerance) break;
    level.push_back(j);
    shift += (offset - shift) / static_cast<double>(level.size());
  }
  if (level.size() < 2) return std::nullopt;
  FitWindow w;
  w.line = lender->line;
  w.line.intercept += shift;
  w.points = static_cast<int>(level.size());
  double squares = 0;
  double low = b.T[level.front()], high = low;
  for (const std::size_t j : level) {
    const double r = b.Y[j] - w.line.At(b.T[j]);
    squares += r * r;
    low = std::min(low, b.T[j]);
    high = std::max(high, b.T[j]);
  }
  w.rms = std::sqrt(squares / static_cast<double>(level.size()));
  w.range = {low, high};
  w.borrowed = lender->range;
  return w;
}

// Whether an automatic product window reaches the end of the branch's interior: nothing beyond it
// can show that the curve has stopped bending there.
bool AtTheEnd(const detail::Examined& e, const FitWindow& w) {
  return !e.interior.empty && !w.borrowed && Inside(e.branch.T[e.interior.last], w.range);
}

// Where a product window reaches the end of the branch, nothing beyond it can show that the curve
// has stopped bending: the window must show it itself. So it must be half as long as an automatic
// window at least (a line's slope over it is then known to within three times a full window's),
// and a parabola through it may not bend the way a dying tail bends (against the step: the share
// still to come falls ever more slowly) by more than kNoiseSigmas of its standard errors. An end
// window that an import's averaging left 15 degrees long, after a transformation that never quite
// settles (martensite by the exponential law, 2% short at the end of the run), cannot; the window
// of a real quench's martensite, 45 degrees long at the end of a record of 300 points, can.
bool ShowsItsPhase(const detail::Examined& e, const FitWindow& w, const Lever& lever,
                   Baseline baseline) {
  if (!AtTheEnd(e, w)) return true;
  if (w.range.high - w.range.low < detail::WindowLength(baseline) / 2) return false;
  const Branch& b = e.branch;
  std::size_t first = e.interior.last;
  while (first > 0 && Inside(b.T[first - 1], w.range)) --first;
  if (e.interior.last + 1 - first < static_cast<std::size_t>(kMinFitPoints)) return false;
  const detail::RunningPolynomials::Fit fit = e.sums.Over(first, e.interior.last, 2);
  if (!fit.ok) return false;
  // Y = c0 + c1 u + c2 u^2 with u = (T - tc) / 50: d2L/dT2 = 2 c2 / 2500.
  const double sigma = std::max({e.scatter, w.rms, kMinDeparture / kStepToScatter});
  const double tailward = -(lever.step > 0 ? 1 : -1) * 2 * fit.c[2] / 2500;
  const double error = 2 * sigma * std::sqrt(std::max(fit.inverse[2][2], 0.0)) / 2500;
  return !(tailward > kNoiseSigmas * error);
}

// The centre of the transformation between two given windows: the middle point, in point order,
// of those whose temperature lies between their inner edges.
std::optional<std::size_t> CentreBetween(const Branch& b, const FitWindow& parent,
                                         const FitWindow& product) {
  const double a = b.heating ? parent.range.high : parent.range.low;
  const double c = b.heating ? product.range.low : product.range.high;
  const Range between{std::min(a, c), std::max(a, c)};
  std::optional<std::size_t> first, last;
  for (std::size_t j = 0; j < b.size(); ++j) {
    if (b.T[j] > between.low && b.T[j] < between.high) {
      if (!first) first = j;
      last = j;
    }
  }
  if (!first) return std::nullopt;
  return (*first + *last) / 2;
}

void Accept(const Branch& b, const Lines& lines, const Verdict& verdict,
            const EventSettings& settings, Range allowed, std::size_t first, std::size_t last,
            double width, BranchEvents& events) {
  events.status = Status::kOk;
  const Lever& lever = verdict.lever;
  events.fraction = lever.fraction;
  events.start = lever.start;
  events.mid = lever.mid;
  events.finish = lever.finish;
  events.low = b.heating ? lines.parent : lines.product;
  events.high = b.heating ? lines.product : lines.parent;
  detail::OffsetMethod(b, lines, lever, settings, events);
  FindStages(b, lines, lever, first, last, width, events);
  Spread(b, lines, settings, allowed, events);
}

// One line and a curve that leaves it for good before the end of the branch: the offset start
// (or, where the branch begins inside its transformation, the offset finish).
bool AcceptIncomplete(const detail::Examined& e, const detail::Candidate& c,
                      const EventSettings& settings, BranchEvents& events) {
  const Branch& b = e.branch;
  const bool parentOnly = c.parent.window.has_value();
  const FitWindow& w = parentOnly ? *c.parent.window : *c.product.window;
  const std::size_t end = parentOnly ? e.interior.last : e.interior.first;
  const std::size_t edge = parentOnly ? c.parent.edge : c.product.edge;
  const double atEnd = b.Y[end] - w.line.At(b.T[end]);
  const double far = std::max(kStepToScatter * w.rms, kMinDeparture);
  if (!(std::fabs(atEnd) >= far)) return false;
  // From where the curve has left its line by that much to the branch's own end, end zone and
  // all: an artefact of the instrument is shorter.
  const std::size_t last = parentOnly ? b.size() - 1 : 0;
  std::optional<std::size_t> left;
  for (std::size_t j = edge; j != end; j = parentOnly ? j + 1 : j - 1) {
    if (std::fabs(b.Y[j] - w.line.At(b.T[j])) >= far) {
      left = j;
      break;
    }
  }
  // Where the branch was ended at a reheat, its end is the programme's, no artefact.
  if (!left || (!e.reheated && std::fabs(b.T[last] - b.T[*left]) < kIncompleteSpan)) return false;
  events.status = Status::kIncomplete;
  (b.heating == parentOnly ? events.low : events.high) = w;
  const double sign = atEnd > 0 ? 1 : -1;
  std::vector<double> departure(b.size());
  for (std::size_t j = 0; j < b.size(); ++j) departure[j] = sign * (b.Y[j] - w.line.At(b.T[j]));
  if (parentOnly) {
    if (end >= 1 && departure[end] >= settings.offset) {
      if (const auto j = CrossingBefore(departure, settings.offset, end - 1)) {
        events.offsetStart = CrossingTemperature(b, departure, settings.offset, *j);
      }
    }
  } else {
    // Seen from the product, the curve arrives: the distance still to go falls through the offset.
    for (double& d : departure) d = -d;
    if (departure[end] < -settings.offset) {
      if (const auto j = CrossingAfter(departure, -settings.offset, end)) {
        events.offsetFinish = CrossingTemperature(b, departure, -settings.offset, *j);
      }
    }
  }
  return true;
}

BranchEvents FindEventsOn(const Branch& branch, const EventSettings& settings,
                          const Branch* following) {
  BranchEvents events;
  const std::size_t n = branch.size();
  events.fraction.assign(n, kNaN);
  // Windows given by hand are the user's say on where the phases lie: the branch is not ended at a
  // reheat then.
  const detail::Examined e =
      detail::Examine(branch, settings.baseline, !settings.fitLow && !settings.fitHigh);
  events.steps = e.steps;
  const Branch& b = e.branch;
  const Range allowed = detail::InteriorRange(e);

  // Windows given in the settings win over the automatic ones.
  std::optional<FitWindow> givenLow, givenHigh;
  auto given = [&](const std::optional<Range>& range, WindowProblem problem,
                   std::optional<FitWindow>& fit) {
    if (!range || events.problem != WindowProblem::kNone) return;
    fit = FitLine(b, *range, settings.baseline);
    if (!fit) {
      events.problem = problem;
      events.problemPoints = static_cast<int>(
          std::count_if(b.T.begin(), b.T.end(), [&](double t) { return Inside(t, *range); }));
    }
  };
  given(settings.fitLow, WindowProblem::kLow, givenLow);
  given(settings.fitHigh, WindowProblem::kHigh, givenHigh);
  if (events.problem != WindowProblem::kNone) return events;
  const std::optional<FitWindow>& givenParent = branch.heating ? givenLow : givenHigh;
  const std::optional<FitWindow>& givenProduct = branch.heating ? givenHigh : givenLow;
  const Range everywhere{-std::numeric_limits<double>::infinity(),
                         std::numeric_limits<double>::infinity()};

  if (givenParent && givenProduct) {
    const std::optional<std::size_t> centre = CentreBetween(b, *givenParent, *givenProduct);
    if (!centre) {
      events.status = Status::kUnclear;
      return events;
    }
    const Lines lines{*givenParent, *givenProduct, *centre};
    const Verdict verdict = detail::Judge(b, e.scatter, lines, settings);
    events.status = verdict.status;
    std::size_t first = *centre, last = *centre;
    const Range span = Spanned(lines);
    for (std::size_t j = 0; j < n; ++j) {
      if (Inside(b.T[j], span)) {
        first = std::min(first, j);
        last = std::max(last, j);
      }
    }
    events.region = Region{first, last, span.low, span.high};
    if (verdict.status == Status::kOk) {
      Accept(b, lines, verdict, settings, everywhere, first, last, kCurvatureWidth, events);
    }
    return events;
  }

  // The candidates, the clearest first: the first whose lines pass every check is the
  // transformation; on each side the settled points farther out are tried in turn, the nearest
  // pair first. A heating that ends a few degrees past its transformation may borrow its
  // product's slope from the following branch.
  bool bends = false;
  const double length = detail::WindowLength(settings.baseline);
  // Lent at most once: examining the following branch costs as much as this one.
  std::optional<std::optional<FitWindow>> borrowed;
  struct Passed {
    Lines lines;
    Verdict verdict;
    Region region;
    double width = kCurvatureWidth;  // the smoothing it was found on
  };
  auto firstPassing = [&](const detail::Candidate& c) -> std::optional<Passed> {
    std::vector<std::pair<std::size_t, std::size_t>> pairs;  // indices into the edges
    const std::size_t np = givenParent ? 1 : std::max<std::size_t>(c.parent.edges.size(), 1);
    const std::size_t nq = givenProduct ? 1 : std::max<std::size_t>(c.product.edges.size(), 1);
    for (std::size_t sum = 0; sum + 2 <= np + nq; ++sum) {
      for (std::size_t i = 0; i < np; ++i) {
        if (sum >= i && sum - i < nq) pairs.emplace_back(i, sum - i);
      }
    }
    for (const auto& [pi, qi] : pairs) {
      std::optional<FitWindow> parent = givenParent;
      std::optional<FitWindow> product = givenProduct;
      std::size_t parentEdge = c.parent.edge, productEdge = c.product.edge;
      if (!parent && pi < c.parent.edges.size()) {
        parentEdge = c.parent.edges[pi];
        parent = pi == 0 ? c.parent.window
                         : detail::WindowFrom(e, parentEdge, -1, settings.baseline, length);
      }
      if (!product && qi < c.product.edges.size()) {
        productEdge = c.product.edges[qi];
        product = qi == 0 ? c.product.window
                          : detail::WindowFrom(e, productEdge, +1, settings.baseline, length);
      }
      if (parent && !product && following && branch.heating && !c.product.settled) {
        if (!borrowed) borrowed = BorrowedProduct(e, *following, settings, parent->rms);
        product = *borrowed;
      }
      if (!parent || !product) continue;
      const Lines lines{*parent, *product, (parentEdge + productEdge) / 2};
      const Verdict verdict = detail::Judge(b, e.scatter, lines, settings);
      if (verdict.status == Status::kUnclear) bends = true;
      if (verdict.status != Status::kOk) continue;
      if (!givenProduct && !ShowsItsPhase(e, *product, verdict.lever, settings.baseline)) continue;
      detail::Candidate chosen = c;
      chosen.parent.edge = parentEdge;
      chosen.product.edge = productEdge;
      return Passed{lines, verdict, chosen.RegionOf(b), e.scales[c.scale].width};
    }
    return std::nullopt;
  };
  for (std::size_t k = 0; k < e.candidates.size(); ++k) {
    const std::optional<Passed> passed = firstPassing(e.candidates[k]);
    if (!passed) continue;
    // Another transformation of the branch, before or after this one, that passes on its own:
    // where the stretch between them is a mix of the first's parent and the second's product (a
    // share of the transformation done, the rest waiting), the two are stages of one, and the
    // lever rule runs from the first's parent to the second's product.
    std::optional<Passed> merged;
    std::vector<Range> others;
    if (!givenParent && !givenProduct) {
      for (std::size_t m = 0; m < e.candidates.size(); ++m) {
        if (m == k) continue;
        const Region r = e.candidates[m].RegionOf(b);
        if (!(r.first > passed->region.last || r.last < passed->region.first)) continue;
        const std::optional<Passed> other = firstPassing(e.candidates[m]);
        if (!other) continue;
        if (other->region.first <= passed->region.last &&
            other->region.last >= passed->region.first) {
          continue;
        }
        const bool thisFirst = passed->region.first < other->region.first;
        const Passed& one = thisFirst ? *passed : *other;
        const Passed& two = thisFirst ? *other : *passed;
        if (!merged && one.verdict.lever.sign == two.verdict.lever.sign &&
            IsAMix(one.lines.product, one.lines.parent, two.lines.product)) {
          const Lines lines{one.lines.parent, two.lines.product,
                            (one.region.first + two.region.last) / 2};
          const Verdict verdict = detail::Judge(b, e.scatter, lines, settings);
          if (verdict.status == Status::kOk) {
            merged = Passed{lines, verdict,
                            Region{one.region.first, two.region.last,
                                   std::min(one.region.tLow, two.region.tLow),
                                   std::max(one.region.tHigh, two.region.tHigh)},
                            std::min(one.width, two.width)};
            continue;
          }
        }
        others.push_back({other->region.tLow, other->region.tHigh});
      }
    }
    const Passed& chosen = merged ? *merged : *passed;
    events.region = chosen.region;
    Accept(b, chosen.lines, chosen.verdict, settings, allowed, chosen.region.first,
           chosen.region.last, chosen.width, events);
    if (merged) {
      // The rate between the stages falls to nothing where the pause is long: the stages are
      // there whatever the depth of the dip.
      events.stages = 2;
      if (!events.stage2Start) events.stage2Start = StageBetween(b, merged->verdict.lever.fraction);
    }
    events.others = others;
    return events;
  }
  // No pair of lines: a branch that ends (or begins) inside its transformation.
  if (!givenParent && !givenProduct) {
    for (detail::Candidate c : e.candidates) {
      // A window at the end of the branch that failed the checks was never shown to be a phase.
      if (c.TwoLines() && (c.product.atEnd || AtTheEnd(e, *c.product.window))) {
        c.product.window.reset();
      }
      if (c.TwoLines() || (!c.parent.window && !c.product.window)) continue;
      if (AcceptIncomplete(e, c, settings, events)) {
        events.region = c.RegionOf(b);
        return events;
      }
    }
  }
  if (bends) events.status = Status::kUnclear;
  return events;
}

}  // namespace

BranchEvents FindEvents(const Branch& branch, const EventSettings& settings,
                        const Branch* following) {
  BranchEvents events = FindEventsOn(branch, settings, following);
  // A branch ended at a reheat has no fraction beyond it.
  events.fraction.resize(branch.size(), kNaN);
  return events;
}

}  // namespace zk::methods
