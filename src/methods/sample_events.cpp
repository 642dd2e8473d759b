// The windows of each branch of a sample, and the events found with them.
#include "methods/sample_events.h"

#include <algorithm>

namespace zk::methods {
namespace {

// Both limits count as inside, and every temperature is checked, so the order of the points does
// not matter. A branch without points gives 0.
int PointsIn(const Branch& branch, Range range) {
  return static_cast<int>(std::count_if(branch.T.begin(), branch.T.end(), [&](double t) {
    return t >= range.low && t <= range.high;
  }));
}

std::string PointsText(int points) {
  return std::to_string(points) + (points == 1 ? " point" : " points");
}

}  // namespace

// Works in two passes: the first picks a low and a high window for each branch, the second runs
// FindEvents with them. The first problem met is the one kept, and it stops the second pass, so
// events of a branch not yet reached stay at their defaults.
SampleEvents FindSampleEvents(const SampleBranches& sample, const EventSettings& base,
                              const WindowChoice& windows, std::string_view subjectText) {
  const std::string subject(subjectText);
  SampleEvents out;
  out.hasHeating = sample.heating.size() >= 2;
  out.hasCooling = sample.cooling.size() >= 2;
  const std::string needed = " (at least " + std::to_string(kMinFitPoints) + " needed)";
  // [side][branch]: side 0 the low window, 1 the high one; branch 0 heating, 1 cooling.
  const std::optional<GivenWindow>* both[2] = {&windows.fitLow, &windows.fitHigh};
  const std::optional<GivenWindow>* own[2][2] = {
      {&windows.heatingFitLow, &windows.coolingFitLow},
      {&windows.heatingFitHigh, &windows.coolingFitHigh}};
  const Branch* branches[2] = {&sample.heating, &sample.cooling};
  const bool present[2] = {out.hasHeating, out.hasCooling};
  const char* names[2] = {"heating", "cooling"};
  // Points into `windows`, nothing is copied; null means that FindEvents gets no window for that
  // side of the branch.
  const GivenWindow* chosen[2][2] = {{nullptr, nullptr}, {nullptr, nullptr}};
  std::vector<std::string> notices;
  for (int side = 0; side < 2; ++side) {
    bool offered = false;
    bool used = false;
    std::string holds;
    for (int k = 0; k < 2; ++k) {
      // A branch's own window goes before the general one and has no fallback: with too few points
      // it is a problem, even where the branch is empty and the count is 0.
      if (const std::optional<GivenWindow>& mine = *own[side][k]) {
        const int points = PointsIn(*branches[k], mine->range);
        if (points < kMinFitPoints && out.problem.empty()) {
          out.problem = mine->named + " holds " + PointsText(points) + " of the " + names[k] +
                        " branch of " + subject + needed;
        }
        chosen[side][k] = &*mine;
        continue;
      }
      const std::optional<GivenWindow>& general = *both[side];
      // An absent branch does not count as offered, so a general window is not blamed for missing
      // it.
      if (!general || !present[k]) continue;
      offered = true;
      const int points = PointsIn(*branches[k], general->range);
      if (points >= kMinFitPoints) {
        chosen[side][k] = &*general;
        used = true;
        continue;
      }
      holds +=
          (holds.empty() ? "" : " and ") + PointsText(points) + " of the " + names[k] + " branch";
      // Held back for now: if the other branch cannot use the window either, this becomes a
      // problem instead of a notice.
      notices.push_back(general->named + " holds " + PointsText(points) + " of the " + names[k] +
                        " branch of " + subject + ": that branch keeps its automatic window");
    }
    // One branch that can use the general window is enough. Where both branches have their own, it
    // was never offered and its points are not checked.
    if (offered && !used && out.problem.empty()) {
      out.problem = (*both[side])->named + " holds " + holds + " of " + subject + needed;
    }
  }
  if (out.problem.empty()) out.notices = std::move(notices);
  for (int k = 0; k < 2 && out.problem.empty(); ++k) {
    if (!present[k]) continue;
    EventSettings settings = base;
    // Overwrites whatever windows `base` carried, also with nullopt.
    settings.fitLow = chosen[0][k] ? std::optional<Range>(chosen[0][k]->range) : std::nullopt;
    settings.fitHigh = chosen[1][k] ? std::optional<Range>(chosen[1][k]->range) : std::nullopt;
    BranchEvents& events = k == 0 ? out.heating : out.cooling;
    // Only heating is given a following branch, and only when cooling has its two points.
    const Branch* following = k == 0 && present[1] ? branches[1] : nullptr;
    events = FindEvents(*branches[k], settings, following);
    if (events.problem != WindowProblem::kNone) {
      const GivenWindow* given = chosen[events.problem == WindowProblem::kLow ? 0 : 1][k];
      out.problem = (given ? given->named : std::string("a window")) + ": the " +
                    PointsText(events.problemPoints) + " of the " + names[k] + " branch of " +
                    subject + " in it lie at too few temperatures for a line";
      break;
    }
    // One window given and nothing found to place the other by: the given window is not dropped
    // without a word.
    if (settings.fitLow.has_value() != settings.fitHigh.has_value() && !events.region) {
      // Exactly one side is set here, so the pointer picked is never null.
      out.notices.push_back((settings.fitLow ? chosen[0][k] : chosen[1][k])->named + ": the " +
                            names[k] + " branch of " + subject +
                            " shows no transformation to place its other window by; give both "
                            "windows of the branch for the lever rule there");
    }
  }
  return out;
}

}  // namespace zk::methods
