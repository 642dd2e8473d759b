// INPUT arguments, the files found and indexed, the samples loaded and copied out.
#include "samples.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>

#include "analysis/analysis.h"
#include "base/fatal_error.h"
#include "base/text.h"
#include "datafile/datafile.h"
#include "datafile/sample_table.h"

namespace plottool {
namespace {

// The file name for messages, without leading blanks and with the default extension where it
// applies. For an empty or all-blank name the search gives npos, which substr would answer with an
// exception; min turns it into the size and so into an empty rest.
std::string Named(const std::string& file) {
  const std::size_t first = std::min(file.find_first_not_of(' '), file.size());
  return zk::WithDefaultExtension(std::string_view(file).substr(first));
}

using zk::tools::OneLine;

// The file's index, as the viewer builds it, and what the data file room had to say of it.
void IndexFile(const std::string& path, const std::string& named, std::vector<std::string>& said) {
  try {
    for (const zk::DataFileNotice& notice : zk::BuildSampleIndex(path)) {
      said.push_back(zk::NoticeText(notice));
    }
  } catch (const zk::FatalErrorThrown& e) {
    // The data file code reports fatal errors by its own exception; it is turned into a Failure
    // here, with the file's name added.
    throw Failure{OneLine(e.message) + ": " + named};
  }
}

// Leaves its result in the global zk::LoadedSample, so the caller must copy out what it needs
// before the next call.
void Load(const std::string& path, int number, const std::string& named,
          std::vector<std::string>& said) {
  try {
    for (const zk::DataFileNotice& notice : zk::LoadSample(path, number)) {
      said.push_back(zk::NoticeText(notice));
    }
  } catch (const zk::FatalErrorThrown& e) {
    throw Failure{OneLine(e.message) + ": sample " + std::to_string(number) + " of " + named};
  }
}

}  // namespace

// The last colon decides. "steel.znk:1,3" gives the file steel.znk and samples 1 and 3; without a
// list samples stays empty, which LoadSamples takes as every sample.
InputArgument ParseInput(std::string_view argument) {
  const std::size_t colon = argument.rfind(':');
  if (colon == std::string_view::npos) return {std::string(argument), {}};
  const std::string_view list = argument.substr(colon + 1);
  // A colon in a folder's or file's name ("run:a/b.znk") is no sample list.
  if (list.find_first_not_of("0123456789,") != std::string_view::npos) {
    return {std::string(argument), {}};
  }
  const std::string text(argument);
  if (colon == 0) throw UsageFailure{"INPUT " + text + ": no file before the colon"};
  // "steel.znk:" gets this far because an empty list holds no character that is not a digit or
  // comma.
  if (list.empty()) {
    throw UsageFailure{"INPUT " + text + ": sample numbers after the colon, e.g. FILE:1,3"};
  }
  InputArgument input{std::string(argument.substr(0, colon)), {}};
  // The bound is <= so that a trailing comma is seen: for "1," the second round starts at 2, the
  // list's size, finds an empty number and is refused.
  for (std::size_t at = 0; at <= list.size();) {
    const std::size_t comma = std::min(list.find(',', at), list.size());
    const std::string_view number = list.substr(at, comma - at);
    if (number.empty()) {
      throw UsageFailure{"INPUT " + text + ": an empty sample number; write FILE:1,3"};
    }
    int k = 0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), k);
    // A number beyond every table is out of range, as the error that follows says.
    if (result.ec == std::errc::result_out_of_range) k = INT_MAX;
    // Order and repeats are kept, so "2,1,2" loads three samples.
    input.samples.push_back(k);
    at = comma + 1;
  }
  return input;
}

std::string Subject(const PlotSample& sample) {
  return "sample " + std::to_string(sample.number) + " of " + sample.file;
}

std::string NamedSubject(const PlotSample& sample) {
  return Subject(sample) + (sample.name.empty() ? "" : " (" + sample.name + ")");
}

// Samples come out in the order of the arguments. The first Failure ends the whole load.
std::vector<PlotSample> LoadSamples(const std::vector<std::string>& inputs, bool withD2,
                                    std::vector<std::string>& notices) {
  std::vector<PlotSample> out;
  for (const std::string& argument : inputs) {
    const InputArgument input = ParseInput(argument);
    const std::string named = Named(input.file);
    const std::string path = zk::ResolveFileName(zk::CompleteDataFileName(input.file));
    IndexFile(path, named, notices);
    // The count belongs to the file just indexed, so it is read after IndexFile and before the
    // next argument replaces the table.
    const int count = zk::SampleTable.SampleCount;
    if (count == 0) throw Failure{named + " holds no sample"};
    std::vector<int> numbers = input.samples;
    if (numbers.empty()) {
      for (int k = 1; k <= count; ++k) numbers.push_back(k);
    }
    for (const int k : numbers) {
      if (k < 1 || k > count) {
        throw Failure{"sample " + std::to_string(k) + " out of range: " + named + " has " +
                      std::to_string(count) + (count == 1 ? " sample" : " samples")};
      }
      Load(path, k, named, notices);
      PlotSample s;
      s.file = named;
      s.number = k;
      s.name = OneLine(zk::HeaderTextAsUtf8(zk::SampleTable.SampleName[k]));
      const zk::LoadedSampleData& loaded = zk::LoadedSample;
      // The loaded arrays count points from 1, hence the + 1; the copies count from 0.
      s.T.assign(loaded.T + 1, loaded.T + 1 + loaded.N);
      s.Y.assign(loaded.Y + 1, loaded.Y + 1 + loaded.N);
      // An empty time vector is how the rest of the program knows that a sample has no times.
      if (loaded.HasTimes) s.time.assign(loaded.Time + 1, loaded.Time + 1 + loaded.N);
      // The top of the run as the viewer's analysis takes it, where the methods split the
      // branches too.
      zk::PrepareCurve(false);
      // A point number counted from 1, unlike the indices of the copied vectors.
      s.analysisIMax = zk::CurveAnalysis.IMax;
      if (withD2) {
        zk::ComputeDerivatives();
        const zk::CurveAnalysisData& a = zk::CurveAnalysis;
        for (int i = 1; i <= loaded.N; ++i) {
          s.TD.push_back(a.TD[i]);
          // Points without a second derivative get NaN instead of being skipped, so that D2 and TD
          // keep one entry per point and their indices match those of time.
          s.D2.push_back(zk::HasD2(i, loaded.N) ? a.D2[i]
                                                : std::numeric_limits<double>::quiet_NaN());
        }
      }
      out.push_back(std::move(s));
    }
  }
  return out;
}

}  // namespace plottool
