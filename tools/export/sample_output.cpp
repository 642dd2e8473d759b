// The CSV of a sample's curves and its summary, from the run's state as the viewer's step left it.
#include "sample_output.h"

#include <charconv>
#include <cmath>
#include <span>

#include "analysis/analysis.h"
#include "common/tool_text.h"
#include "datafile/datafile.h"
#include "methods/methods.h"

namespace exporttool {
namespace {

// The shortest decimal text that reads back as the same single.
void AppendNumber(std::string& out, zk::Single value) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

// The shortest decimal text that reads back as the same double: a time as the data file gave it.
void AppendTime(std::string& out, double seconds) {
  char text[32];
  const auto result = std::to_chars(text, text + sizeof text, seconds);
  out.append(text, result.ptr);
}

}  // namespace

std::string CsvText() {
  const bool times = zk::LoadedSample.HasTimes;
  std::string out = times ? "i,T,Y,TD,YC,D1,D2,t\n" : "i,T,Y,TD,YC,D1,D2\n";
  for (int i = 1; i <= zk::LoadedSample.N; ++i) {
    out += std::to_string(i);
    for (const zk::Single* column :
         {zk::LoadedSample.T, zk::LoadedSample.Y, zk::CurveAnalysis.TD, zk::CurveAnalysis.YC}) {
      out += ',';
      AppendNumber(out, column[i]);
    }
    // Only the points the estimator reaches have derivatives; the arrays hold stale values
    // elsewhere.
    out += ',';
    if (zk::HasD1(i, zk::LoadedSample.N)) AppendNumber(out, zk::CurveAnalysis.D1[i]);
    out += ',';
    if (zk::HasD2(i, zk::LoadedSample.N)) AppendNumber(out, zk::CurveAnalysis.D2[i]);
    if (times) {
      out += ',';
      AppendTime(out, zk::LoadedSample.Time[i]);
    }
    out += '\n';
  }
  return out;
}

// t8/5, the seconds from 800 to 500 degrees on cooling, and the mean cooling rate between them,
// from the points' times interpolated at both on the cooling branch (from the top of the run, as
// the viewer's analysis takes it, to the last point, as the methods split a run). Nothing without
// times, where the branch does not reach from 800 down to 500, or where its time does not run
// forward between them.
namespace {
std::optional<CoolingTimes> CoolingFrom800To500() {
  const zk::LoadedSampleData& s = zk::LoadedSample;
  if (!s.HasTimes) return std::nullopt;
  const std::span<const float> t(s.T + 1, static_cast<std::size_t>(s.N));
  zk::methods::Branch cooling = zk::methods::SplitBranches(t, t, zk::CurveAnalysis.IMax).cooling;
  cooling.Y.assign(s.Time + cooling.first, s.Time + s.N + 1);
  const std::optional<double> at800 = zk::methods::YAt(cooling, 800);
  const std::optional<double> at500 = zk::methods::YAt(cooling, 500);
  if (!at800 || !at500 || !(*at500 > *at800)) return std::nullopt;
  const CoolingTimes times{*at500 - *at800, 300 / (*at500 - *at800)};
  // Written in single precision, as every number of the summary.
  if (!std::isfinite(static_cast<zk::Single>(times.rate))) return std::nullopt;
  return times;
}

}  // namespace

Summary SampleSummary(int sample) {
  const zk::LoadedSampleData& s = zk::LoadedSample;
  const auto& a = zk::CurveAnalysis;
  return Summary{zk::SampleTable.SampleName[sample],
                 s.SampleHeader.HeatingRate,
                 s.SampleHeader.HeaderNote,
                 s.N,
                 a.IMax,
                 a.TMin,
                 a.TMax,
                 a.YMin,
                 a.YMax,
                 a.D2Min,
                 a.D2Max,
                 CoolingFrom800To500()};
}

KeyValues SummaryPairs(const Summary& summary) {
  KeyValues pairs;
  auto number = [&](std::string_view key, zk::Single value) {
    std::string text;
    AppendNumber(text, value);
    pairs.emplace_back(key, text);
  };
  pairs.emplace_back("name", zk::tools::Utf8Line(summary.name));
  number("rate", summary.rate);
  pairs.emplace_back("note", zk::tools::Utf8Line(summary.note));
  pairs.emplace_back("N", std::to_string(summary.N));
  pairs.emplace_back("IMax", std::to_string(summary.IMax));
  for (const auto& [key, value] : {std::pair{"TMin", summary.TMin},
                                   {"TMax", summary.TMax},
                                   {"YMin", summary.YMin},
                                   {"YMax", summary.YMax},
                                   {"D2Min", summary.D2Min},
                                   {"D2Max", summary.D2Max}}) {
    number(key, value);
  }
  if (summary.cooling) {
    number("cooling.rate", static_cast<zk::Single>(summary.cooling->rate));
    number("t8/5", static_cast<zk::Single>(summary.cooling->t85));
  }
  return pairs;
}

std::string KeyLines(const KeyValues& pairs) {
  std::string out;
  for (const auto& [key, value] : pairs) out += key + "=" + value + "\n";
  return out;
}

}  // namespace exporttool
