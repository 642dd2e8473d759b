// The events of a whole sample: each branch's fit windows chosen from what the user gave (a
// window for one branch, or one meant for both that a branch may not hold), the heating lent the
// cooling's first degrees, and what to tell the user. Every program that shows events (the
// export, the figures, the viewer) takes them from here, so they agree.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "methods/methods.h"

namespace zk::methods {

// A fit window as the user gave it, and the words that name it in messages
// ("--cooling-fit-low 100:200").
struct GivenWindow {
  Range range;
  std::string named;
};

// The windows given: one meant for both branches on each side, and one of one branch.
struct WindowChoice {
  std::optional<GivenWindow> fitLow;
  std::optional<GivenWindow> fitHigh;
  std::optional<GivenWindow> heatingFitLow;
  std::optional<GivenWindow> heatingFitHigh;
  std::optional<GivenWindow> coolingFitLow;
  std::optional<GivenWindow> coolingFitHigh;
};

struct SampleEvents {
  bool hasHeating = false;  // a branch of at least two points
  bool hasCooling = false;
  BranchEvents heating;
  BranchEvents cooling;
  // Why a window given does not suit the sample, in words that name the window and the subject;
  // empty when every window does. A sample with a problem has no events.
  std::string problem;
  // What was done instead of what was asked, in the order it happened, to be said and gone on
  // from: a window meant for both branches that one branch does not hold, a lone window with no
  // transformation to place its partner by.
  std::vector<std::string> notices;
};

// The windows of a branch: its own, else the one meant for both when the branch holds at least
// kMinFitPoints of its points, else the automatic one (with a notice). A window meant for both
// that no branch can use, or a branch's own window it cannot use, is the problem. `subject`
// names the sample in the words ("sample 2 of run.znk").
SampleEvents FindSampleEvents(const SampleBranches& branches, const EventSettings& settings,
                              const WindowChoice& windows, std::string_view subject);

}  // namespace zk::methods
