// libFuzzer target: arbitrary bytes as a data file, through everything the viewer does with a
// file short of the keyboard: the index, the load of the samples, the preparation in both modes,
// the derivatives and both views drawn into the headless framebuffer.
//
// A fatal error ("Input past end of file", "Overflow", "Division by zero"...) is how the program
// answers bad data, so it ends the sample being worked on and is no finding. A crash, a sanitizer
// report, a hang or a pixel outside the palette is.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "analysis/analysis.h"
#include "base/fatal_error.h"
#include "datafile/datafile.h"
#include "display/headless.h"
#include "display/screen.h"
#include "run/run.h"
#include "selection/selection.h"
#include "views/views.h"

namespace {

// A spread of samples, the first and the last included, finds the faults that every sample of a
// file of many would, at a fraction of the drawing.
constexpr int kMaxLoadsPerInput = 8;

// A plain array, not a string: the exit handler that removes the file runs after static
// objects are destroyed.
char InputPathBytes[4096];

const char* InputPath() {
  return InputPathBytes;
}

bool WriteInput(const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(InputPath(), "wb");
  if (file == nullptr) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

// The sixteen-colour screen holds colours 0 to 15 only; anything else is garbage on screen.
// The pixels are OR-ed together rather than compared one by one, and the loop is kept out of
// the coverage instrumentation: it would otherwise cost more than the code under test.
__attribute__((no_sanitize("coverage"))) void CheckFramebuffer() {
  const zk::Framebuffer& fb = zk::CurrentFramebuffer();
  if (fb.mode != zk::ScreenMode::kSixteenColours && fb.mode != zk::ScreenMode::kTwoColours)
    return;  // a fatal error came before the first drawing
  if (fb.pixels.size() != static_cast<size_t>(fb.width) * static_cast<size_t>(fb.height)) {
    std::fprintf(stderr, "framebuffer of %zu pixels for %dx%d\n", fb.pixels.size(), fb.width,
                 fb.height);
    std::abort();
  }
  unsigned all = 0;
  for (const uint8_t colour : fb.pixels) all |= colour;
  const unsigned outside = fb.mode == zk::ScreenMode::kSixteenColours ? ~15u : ~1u;
  if ((all & outside) != 0) {
    std::fprintf(stderr, "pixel outside the palette of mode %d\n", static_cast<int>(fb.mode));
    std::abort();
  }
}

// As the viewer shows a sample, with its curvature view, in Original and then in Corrected mode.
// A fatal error ends the showing in which it happens, as it would end the run.
void ShowSampleInBothModes(int s) {
  using namespace zk;
  for (const ViewModes mode : {ViewModes::Original, ViewModes::Corrected}) {
    Selection.ViewMode = mode;
    Selection.ModeKey = mode == ViewModes::Corrected ? "C" : "O";
    try {
      ShowSample(s);
      DrawCurvatureCurve();
    } catch (const FatalErrorThrown&) {
    }
  }
}

void RemoveInput() {
  std::remove(InputPath());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zk::SetFatalErrorHandler(zk::ThrowingFatalErrorHandler);
  const std::string path =
      (std::filesystem::temp_directory_path() /
       ("zornikat-fuzz-" + std::to_string(static_cast<long>(getpid())) + ".znk"))
          .string();
  std::snprintf(InputPathBytes, sizeof InputPathBytes, "%s", path.c_str());
  std::atexit(RemoveInput);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!WriteInput(data, size)) {
    std::perror(InputPath());
    std::abort();
  }
  // Each input starts from the state a fresh run starts from, so every finding reproduces alone.
  zk::ResetRunState();
  zk::UseHeadlessBackend();
  zk::SampleTable.DataFileName = InputPath();
  try {
    zk::BuildSampleIndex(zk::SampleTable.DataFileName);
  } catch (const zk::FatalErrorThrown&) {
    return 0;
  }
  const int count = zk::SampleTable.SampleCount;
  if (count < 0 || count > zk::kMaxSamples) {
    std::fprintf(stderr, "SampleCount %d\n", count);
    std::abort();
  }
  const int loads = std::min(count, kMaxLoadsPerInput);
  for (int k = 0; k < loads; ++k) {
    // Evenly spread over 1..count, first and last included.
    const int s =
        loads == 1 ? 1 : 1 + static_cast<int>((static_cast<long>(count - 1) * k) / (loads - 1));
    ShowSampleInBothModes(s);
    if (zk::LoadedSample.N < 0 || zk::LoadedSample.N > zk::kMaxPoints) {
      std::fprintf(stderr, "N %d after loading sample %d\n", zk::LoadedSample.N, s);
      std::abort();
    }
    CheckFramebuffer();
  }
  return 0;
}
