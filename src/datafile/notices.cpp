// The notices of the index and the load, in words, and the handler a program installs for them.
#include <string>

#include "datafile/datafile.h"

namespace zk {
namespace {

DataFileNoticeHandler noticeHandler = nullptr;

}  // namespace

std::string NoticeText(const DataFileNotice& notice) {
  using std::to_string;
  switch (notice.Kind) {
    case DataFileNoticeKind::kLoneLineFeeds:
      return notice.FileName +
             " ends its lines with carriage returns but also holds line feeds alone; these end "
             "no line, so the text after each is read as part of the line before it.";
    case DataFileNoticeKind::kSamplesLeftOut:
      return notice.FileName + " holds " + to_string(notice.Count) + " samples; only the first " +
             to_string(kMaxSamples) + " are listed, the rest are left out.";
    case DataFileNoticeKind::kPointsLeftOut:
      return "sample " + to_string(notice.Sample) + " (header on line " +
             to_string(notice.HeaderLine) + " of " + notice.FileName + ") has " +
             to_string(notice.Count) + " data lines; only the first " + to_string(kMaxPoints) +
             " are loaded.";
  }
  return {};
}

void SetDataFileNoticeHandler(DataFileNoticeHandler handler) {
  noticeHandler = handler;
}

void SayNotices(const DataFileNotices& notices) {
  if (noticeHandler == nullptr) return;
  for (const DataFileNotice& notice : notices) noticeHandler(notice);
}

}  // namespace zk
