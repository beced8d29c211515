// Which runs outside the window tell the desktop, and in which words.
#include "cli/desktop_notice.h"

#include <gtest/gtest.h>

namespace vellamir::cli {
namespace {

// Each row fills a fresh OutsideRun with just the three fields the rows vary, so nothing carries
// over from one row to the next.
TEST(DesktopNoticeTest, OnlyAHeldOrFailedScheduledRunNotifiesWithTheProjectAndTheReason) {
  struct Case {
    const char* name;
    bool scheduled;
    OutsideRunKind kind;
    const char* message;
    const char* title;  // nullptr: no notice
    const char* body;
  };
  // The two rows by hand repeat the held and failed rows with scheduled turned off, so that flag
  // alone accounts for their silence.
  const Case cases[] = {
      {"held", true, OutsideRunKind::kHeld, "The plan would delete 3 of 3 files.",
       "Scheduled sync of \u201cGame\u201d was held", "The plan would delete 3 of 3 files."},
      {"failed", true, OutsideRunKind::kFailed, "The source folder is missing",
       "Scheduled sync of \u201cGame\u201d failed", "The source folder is missing"},
      {"failed without words", true, OutsideRunKind::kFailed, "", "Scheduled sync of \u201cGame\u201d failed",
       "Open Vellamir to see why."},
      {"skipped", true, OutsideRunKind::kSkipped, "The target is not there.", nullptr, nullptr},
      {"synced", true, OutsideRunKind::kSynced, "", nullptr, nullptr},
      {"cancelled", true, OutsideRunKind::kCancelled, "", nullptr, nullptr},
      {"held by hand", false, OutsideRunKind::kHeld, "The plan would delete 3 of 3 files.", nullptr, nullptr},
      {"failed by hand", false, OutsideRunKind::kFailed, "The source folder is missing", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, since all rows share the same checks.
    SCOPED_TRACE(c.name);
    OutsideRun run;
    run.scheduled = c.scheduled;
    run.kind = c.kind;
    run.message = c.message;
    auto notice = notice_for(run, "g-1", "Game");
    // A null title stands for no notice. ASSERT ends the test on a mismatch, so a notice that
    // should not exist never reaches the comparisons with null strings below.
    ASSERT_EQ(notice.has_value(), c.title != nullptr);
    if (!notice) continue;
    EXPECT_EQ(notice->project_id, "g-1");
    EXPECT_EQ(notice->title, c.title);
    EXPECT_EQ(notice->body, c.body);
  }
}

}  // namespace
}  // namespace vellamir::cli
