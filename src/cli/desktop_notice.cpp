/*
 * Turns a run's record into the words of a notice, or into nullopt when the run was not scheduled
 * or its kind picks no phrase.
 */
#include "cli/desktop_notice.h"

namespace vellamir::cli {

std::optional<DesktopNotice> notice_for(const OutsideRun& run, std::string_view project_id,
                                        std::string_view project_name) {
  if (!run.scheduled) return std::nullopt;
  const char* what = nullptr;
  if (run.kind == OutsideRunKind::kHeld) what = "was held";
  if (run.kind == OutsideRunKind::kFailed) what = "failed";
  if (what == nullptr) return std::nullopt;
  DesktopNotice notice;
  notice.project_id = std::string(project_id);
  notice.title = "Scheduled sync of \u201c" + std::string(project_name) + "\u201d " + what;
  // The body is never empty: a run without a message gets a fixed sentence.
  notice.body = run.message.empty() ? "Open Vellamir to see why." : run.message;
  return notice;
}

}  // namespace vellamir::cli
