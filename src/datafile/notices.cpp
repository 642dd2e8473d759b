// The notices of the index and the load, in words, and the handler a program installs for them.
#include <string>

#include "datafile/datafile.h"

namespace zk {
namespace {

// Null until a program installs a handler; while it is null, SayNotices drops what it is given.
DataFileNoticeHandler NoticeHandler = nullptr;

}  // namespace

// Which fields count depends on the kind: sample and headerLine are read only for points left out,
// and count is not read for lone line feeds.
std::string NoticeText(const DataFileNotice& notice) {
  using std::to_string;
  switch (notice.kind) {
    case DataFileNoticeKind::kLoneLineFeeds:
      return notice.fileName +
             " ends its lines with carriage returns but also holds line feeds alone; these end "
             "no line, so the text after each is read as part of the line before it.";
    case DataFileNoticeKind::kSamplesLeftOut:
      // The count is the full total, not the excess: with 3 headers too many, BuildSampleIndex
      // passes kMaxSamples + 3.
      return notice.fileName + " holds " + to_string(notice.count) + " samples; only the first " +
             to_string(kMaxSamples) + " are listed, the rest are left out.";
    case DataFileNoticeKind::kPointsLeftOut:
      return "sample " + to_string(notice.sample) + " (header on line " +
             to_string(notice.headerLine) + " of " + notice.fileName + ") has " +
             to_string(notice.count) + " data lines; only the first " + to_string(kMaxPoints) +
             " are loaded.";
  }
  // A kind that no case names gives an empty text.
  return {};
}

// One handler is kept at a time: a new one replaces the last, and null turns the notices off.
void SetDataFileNoticeHandler(DataFileNoticeHandler handler) {
  NoticeHandler = handler;
}

void SayNotices(const DataFileNotices& notices) {
  if (NoticeHandler == nullptr) return;
  // The handler runs here, once per notice in list order, before SayNotices returns.
  for (const DataFileNotice& notice : notices) NoticeHandler(notice);
}

}  // namespace zk
