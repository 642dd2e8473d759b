// zk-bench-loads: the work of a batch export that goes through every sample of a file, as the
// benchmarks time it. Indexes FILE once, then loads sample 1, 2, ... to the last, one after the
// other, each by the library's own LoadSample; prints how many samples and points were loaded.
//
//   zk-bench-loads FILE
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/fatal_error.h"
#include "datafile/datafile.h"

namespace {

[[noreturn]] void ReportAndExit(std::string_view message, std::string_view location) {
  std::fprintf(stderr, "zk-bench-loads: %.*s at %.*s\n", static_cast<int>(message.size()),
               message.data(), static_cast<int>(location.size()), location.data());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zk-bench-loads FILE\n");
    return 2;
  }
  zk::SetFatalErrorHandler(ReportAndExit);
  const std::string file = zk::ResolveFileName(argv[1]);
  zk::BuildSampleIndex(file);
  long long points = 0;
  double check = 0;
  for (int s = 1; s <= zk::SampleTable.SampleCount; ++s) {
    zk::LoadSample(file, s);
    points += zk::LoadedSample.N;
    if (zk::LoadedSample.N > 0) check += zk::LoadedSample.T[zk::LoadedSample.N];
  }
  std::printf("%d samples, %lld points (last temperatures sum to %.6g)\n",
              zk::SampleTable.SampleCount, points, check);
  return 0;
}
