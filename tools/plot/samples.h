// The samples a figure shows: INPUT arguments (FILE or FILE:K[,K...]), each file found as the
// viewer finds it, each sample loaded by the viewer's own reader and copied out of the run's
// state, so that several files can be drawn in one frame.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/tool_text.h"

namespace plottool {

// What ends the run: a Failure is an error line and exit 1, a UsageFailure exit 2.
using zk::tools::Failure;
using zk::tools::UsageFailure;

struct InputArgument {
  std::string file;          // as given, before completion
  std::vector<int> samples;  // empty: every sample of the file
};
// FILE:K[,K...] when what follows the last colon is whole numbers and commas; FILE otherwise.
// "FILE:" or a list with an empty or unreadable number is a UsageFailure.
InputArgument ParseInput(std::string_view argument);

struct PlotSample {
  std::string file;  // the file as named, completed as it was looked for
  int number = 0;
  std::string name;  // UTF-8
  // Points 1 to N; element 0 is point 1.
  std::vector<float> T;
  std::vector<float> Y;
  std::vector<double> time;  // seconds at every point, or empty: the file gives none
  // The viewer's second derivative at the points where its estimator reaches (D2 NaN
  // elsewhere) against its prepared temperatures TD, and the point it takes as the top.
  std::vector<double> TD;
  std::vector<double> D2;
  int analysisIMax = 0;
};

// "sample 2 of cc1.znk", for messages; with its name after it, "sample 2 of cc1.znk (CC1)".
std::string Subject(const PlotSample& sample);
std::string NamedSubject(const PlotSample& sample);

// Every sample the inputs name, in the order named, each prepared as the viewer prepares it for
// its top (analysisIMax). withD2 also computes the derivatives and keeps the second one. What
// the data file room says of a file or a load goes into notices, in words without a program name.
std::vector<PlotSample> LoadSamples(const std::vector<std::string>& inputs, bool withD2,
                                    std::vector<std::string>& notices);

}  // namespace plottool
