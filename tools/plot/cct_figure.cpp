// The CCT diagram of a series of cooling runs: each run's temperature against the logarithm of
// the time from t0, the start, mid and finish of its transformation joined across the runs in
// the order of their cooling rates, and the table of the same numbers.
#include <algorithm>
#include <cmath>
#include <span>

#include "figures.h"

namespace plottool {
namespace {

namespace pl = zk::plot;
namespace m = zk::methods;

// One run as the diagram draws it.
struct Run {
  // Points into the samples given to CctDiagram, so that vector must outlive the run; CsvRow reads
  // through it, so it is set before a row is made.
  const PlotSample* sample = nullptr;
  CoolingCurve curve;
  m::BranchEvents events;
  // Stays empty for a run left out before its events are looked for; only "ok" lets a run onto the
  // lines across the runs.
  std::string status;
  CctTimes times;
  double order = 0;  // the rate that places it on the lines
  int color = 0;
};

// A field with a comma, a quote or a line end is put in quotes and its own quotes are doubled: 5"
// bar becomes "5"" bar". Other text passes unchanged.
std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string Cell(const std::optional<double>& v, int decimals) {
  return v ? Fixed(*v, decimals) : "";
}

// The fields must keep the order and number of the header set in CctDiagram: each event gives its
// temperature, then its time from t0. A missing value still takes its comma, so later columns do
// not shift.
std::string CsvRow(const Run& run) {
  const PlotSample& s = *run.sample;
  const CctTimes& t = run.times;
  std::string row = CsvField(s.file) + "," + std::to_string(s.number) + "," + CsvField(s.name);
  row += "," + Cell(t.rate, 3) + "," + Cell(t.t8_5, 1);
  row += "," + Cell(run.events.start, 1) + "," + Cell(t.start, 1);
  row += "," + Cell(run.events.mid, 1) + "," + Cell(t.mid, 1);
  row += "," + Cell(run.events.finish, 1) + "," + Cell(t.finish, 1);
  return row + "," + run.status + "\n";
}

std::string T0Text(const T0Choice& t0) {
  return t0.temperature ? Fixed(*t0.temperature, 1) +
                              " \xC2\xB0"
                              "C"
                        : "the top";
}

}  // namespace

CctResult CctDiagram(const std::vector<PlotSample>& samples, const CctRequest& r) {
  CctResult result;
  result.csv = "file,number,name,rate,t8_5,start,start.t,mid,mid.t,finish,finish.t,status\n";
  std::vector<Run> runs;
  std::string firstReason;
  // Only the first reason is kept; it becomes the text of the failure when no run remains to be
  // drawn.
  auto leaveOut = [&](const PlotSample& s, const std::string& why) {
    const std::string line = NamedSubject(s) + " " + why + "; left out";
    result.notices.push_back(line);
    if (firstReason.empty()) firstReason = Subject(s) + " " + why;
  };
  // Every sample gets its row, in the order named; those left out have the cells they can give.
  for (std::size_t k = 0; k < samples.size(); ++k) {
    const PlotSample& s = samples[k];
    Run run;
    run.sample = &s;
    // The colour follows the place among all samples, so one left out does not change the colours
    // of the others.
    run.color = static_cast<int>(k);
    if (s.T.empty()) {
      leaveOut(s, "has no points");
      result.csv += CsvRow(run);
      continue;
    }
    // Missing times end the whole diagram, where the other shortcomings leave out just the one
    // sample.
    if (s.time.empty()) throw Failure{Subject(s) + " has no times: " + std::string(kTimesNeeded)};
    const m::SampleBranches branches =
        m::SplitBranches(std::span<const float>(s.T), std::span<const float>(s.Y), s.analysisIMax);
    const m::Branch& b = branches.cooling;
    run.curve.T = b.T;
    // b.first counts from 1: with first 5 and three points, the times at indexes 4 to 6 are taken.
    // Both vectors must have the same length, or ComputeCctTimes returns no times at all.
    run.curve.t.assign(s.time.begin() + (b.first - 1), s.time.begin() + (b.first - 1) + b.size());
    // A branch that never leaves the top band has no cooling to draw: for 900, 899.5, 899 TopEnd
    // gives 2, and 2 + 1 reaches the size 3.
    if (b.size() < 2 || TopEnd(run.curve.T) + 1 >= b.size()) {
      leaveOut(s, "has no cooling branch");
      result.csv += CsvRow(run);
      continue;
    }
    run.events = m::FindEvents(b, r.settings);
    run.status = BranchStatus(run.events);
    run.times =
        ComputeCctTimes(run.curve, run.events.start, run.events.mid, run.events.finish, r.t0);
    // Written before t0 is checked, so a run that never reaches the chosen t0 temperature still
    // shows its rate and event temperatures. The runs kept after that check all have a t0, which
    // the code below dereferences freely.
    result.csv += CsvRow(run);
    if (!run.times.t0) {
      leaveOut(s, "does not cool through " + T0Text(r.t0));
      continue;
    }
    // Without a rate from 800 to 500 °C the mean rate of the branch stands in; with neither, 0
    // places the run before those with a positive rate.
    run.order = run.times.rate.value_or(MeanRate(run.curve, run.times.top).value_or(0));
    runs.push_back(std::move(run));
  }
  if (runs.empty()) throw Failure{firstReason.empty() ? "no sample to draw" : firstReason};

  pl::Figure& f = result.figure;
  f.referenceWidth = 640;
  f.referenceHeight = 520;
  f.width = r.width.value_or(f.referenceWidth);
  f.height = r.height.value_or(f.referenceHeight);
  f.title = r.title;
  f.x.log = true;
  f.x.title = r.t0.temperature ? "Time from " + Fixed(*r.t0.temperature, 0) +
                                     " \xC2\xB0"
                                     "C (s)"
                               : "Time from the start of cooling (s)";
  pl::Panel panel;
  panel.y.title =
      "Temperature (\xC2\xB0"
      "C)";

  double earliest = HUGE_VAL;
  for (const Run& run : runs) {
    pl::Series curve;
    curve.color = run.color;
    curve.weight = 0.75;
    for (std::size_t j = run.times.top; j < run.curve.T.size(); ++j) {
      const double since = run.curve.t[j] - *run.times.t0;
      // A logarithmic axis has no place for zero or negative times: with t0 at 12 s, a point at 12
      // s is skipped and one at 12.5 s is drawn at 0.5.
      if (since <= 0) continue;
      curve.x.push_back(since);
      curve.y.push_back(run.curve.T[j]);
    }
    const std::string& name = run.sample->name;
    curve.endLabel =
        run.times.rate ? RateLabel(*run.times.rate) : (name.empty() ? Subject(*run.sample) : name);
    panel.series.push_back(std::move(curve));
    if (run.status != "ok") {
      result.notices.push_back(NamedSubject(*run.sample) + ": cooling status " + run.status +
                               ", drawn without its points");
    }
    for (const std::optional<double>& t : {run.times.start, run.times.mid, run.times.finish}) {
      if (run.status == "ok" && t && *t > 0) earliest = std::min(earliest, *t);
    }
  }

  // The lines join the runs in the order of their rates, slowest first.
  std::vector<const Run*> ordered;
  // The pointers stay valid because nothing is added to runs from here on.
  for (const Run& run : runs) {
    if (run.status == "ok") ordered.push_back(&run);
  }
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const Run* a, const Run* b) { return a->order < b->order; });
  // The pointers to members let one loop draw all three lines, each pairing an event's temperature
  // with its own time.
  struct Line {
    std::optional<double> m::BranchEvents::*temperature;
    std::optional<double> CctTimes::*time;
    pl::Stroke stroke;
    pl::Shape shape;
    std::string name;
  };
  const Line lines[] = {{&m::BranchEvents::start, &CctTimes::start, pl::Stroke::kSolid,
                         pl::Shape::kCircle, "start (" + Percent(r.settings.levelStart) + ")"},
                        {&m::BranchEvents::mid, &CctTimes::mid, pl::Stroke::kDashed,
                         pl::Shape::kDiamond, Percent(0.5)},
                        {&m::BranchEvents::finish, &CctTimes::finish, pl::Stroke::kSolid,
                         pl::Shape::kSquare, "finish (" + Percent(r.settings.levelFinish) + ")"}};
  for (const Line& line : lines) {
    pl::Series series;
    series.stroke = line.stroke;
    series.weight = 1.5;
    for (const Run* run : ordered) {
      const std::optional<double>& t = run->times.*line.time;
      const std::optional<double>& T = run->events.*line.temperature;
      if (!t || !T) continue;
      if (*t <= 0) {
        result.notices.push_back(NamedSubject(*run->sample) + ": its " + line.name + " at " +
                                 Fixed(*T, 1) +
                                 " \xC2\xB0"
                                 "C lies before t0 (" +
                                 T0Text(r.t0) + "); not drawn");
        continue;
      }
      series.x.push_back(*t);
      series.y.push_back(*T);
      panel.markers.push_back({*t, *T, pl::kInk, line.shape, "", false});
    }
    // A line without a single point gets no legend entry either.
    if (!series.x.empty()) {
      panel.series.push_back(std::move(series));
      panel.legend.push_back({line.name, pl::kInk, line.stroke, true, line.shape});
    }
  }

  // The time axis starts a little before the first transformation, at a decade, so that the
  // curves leave the top at its left; without points, where the runs have cooled by a tenth.
  if (!std::isfinite(earliest)) {
    for (const Run& run : runs) {
      // For a run from 900 down to 100 °C the drop is 80, so the time at 820 °C counts. A crossing
      // at or before t0 is passed over.
      const double drop = 0.1 * (run.curve.T[run.times.top] - run.curve.T.back());
      const std::optional<double> at =
          TimeAtTemperature(run.curve, run.curve.T[run.times.top] - drop, run.times.top);
      if (at && *at - *run.times.t0 > 0) earliest = std::min(earliest, *at - *run.times.t0);
    }
  }
  // Dividing by 3 keeps room at the left: 12 s gives 4 and the axis starts at 1, while 45 s gives
  // 15 and it starts at 10. With no finite time the lower end is left unset here.
  if (std::isfinite(earliest)) f.x.low = std::pow(10.0, std::floor(std::log10(earliest / 3)));
  f.panels.push_back(std::move(panel));
  return result;
}

}  // namespace plottool
