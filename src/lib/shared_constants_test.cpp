// The values the core shares with the interface are the ones in the shared
// table, which the interface's tests read too.
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/identity.h"
#include "lib/outside_runs.h"
#include "lib/project_checks.h"
#include "lib/project_schedule.h"
#include "lib/thread_count.h"
#include "scan/sync_scope.h"
#include "scan/worker_threads.h"
#include "sync/kept_runs.h"
#include "sync/sync_progress.h"
#include "testing/contracts.h"

namespace vellamir {
namespace {

// Each check pairs one entry of the table with the C++ constant it must equal. Reading through
// at() makes an entry that has gone from the table throw and fail the test, rather than compare as
// null.
TEST(SharedConstantsTest, AreTheTablesValues) {
  const nlohmann::json table = testing::read_contract("constants.json");
  EXPECT_EQ(table.at("productName"), identity::kProductName);
  EXPECT_EQ(table.at("workCostPerOperation"), sync::kFileCost);
  EXPECT_EQ(table.at("maxThreads"), scan::kMaxWorkerThreads);
  EXPECT_EQ(table.at("automaticThreadCap"), kAutomaticThreadCap);
  // A default-constructed KeepLimits supplies the default values, so the table is held to what the
  // code really starts with.
  const sync::KeepLimits defaults;
  // The whole object is compared, so an extra or missing field fails as surely as a wrong number.
  // The lower bound of 1 is written out here rather than taken from a constant.
  EXPECT_EQ(table.at("keepRuns"),
            (nlohmann::json{{"min", 1}, {"max", sync::kMaxKeepRuns}, {"default", defaults.runs}}));
  EXPECT_EQ(table.at("keepDays"),
            (nlohmann::json{{"min", 1}, {"max", sync::kMaxKeepDays}, {"default", defaults.days}}));
  // Compared as sets, so the two lists may name the folders in different orders.
  std::set<std::string> never_synced(scan::kNeverSyncedFolders.begin(), scan::kNeverSyncedFolders.end());
  EXPECT_EQ(table.at("neverSyncedFolders").get<std::set<std::string>>(), never_synced);
}

TEST(SharedConstantsTest, OutsideRunsSpeakTheTablesCodes) {
  const nlohmann::json table = testing::read_contract("outside-runs.json");
  // Outcomes and reasons are compared as vectors, so their order in the table counts too.
  std::vector<std::string> outcomes;
  for (OutsideRunKind kind : {OutsideRunKind::kSynced, OutsideRunKind::kHeld, OutsideRunKind::kFailed,
                              OutsideRunKind::kSkipped, OutsideRunKind::kCancelled})
    outcomes.push_back(outside_run_kind_code(kind));
  EXPECT_EQ(table.at("outcomes").get<std::vector<std::string>>(), outcomes);
  EXPECT_EQ(table.at("reasons").get<std::vector<std::string>>(),
            (std::vector<std::string>{kReasonMassDeletion, kReasonScanFailed, kReasonSyncFailed, kReasonSyncErrors,
                                      kReasonNotConfirmed, kReasonTargetAbsent, kTargetBusyFailure}));
  // Keyed by code, so the order of the issues is free but each message must match its code
  // exactly.
  nlohmann::json issues = nlohmann::json::object();
  for (const ProjectIssue& issue : kProjectIssues) issues[issue.code] = issue.message;
  EXPECT_EQ(table.at("projectIssues"), issues);
  std::vector<std::string> kinds;
  // A kind counts only if it parses and comes back out of schedule_to_json. One that
  // parse_schedule refuses is left out, which shortens the list and fails the comparison below.
  for (const char* kind : {"off", "daily", "hours", "login"}) {
    nlohmann::ordered_json value = {{"kind", kind}, {"time", "01:00"}, {"everyHours", 1}};
    if (auto parsed = parse_schedule(value)) kinds.push_back(schedule_to_json(parsed.value())["kind"]);
  }
  EXPECT_EQ(table.at("scheduleKinds").get<std::vector<std::string>>(), kinds);
  EXPECT_EQ(table.at("scheduleHours").get<std::vector<int>>(),
            std::vector<int>(std::begin(kScheduleHours), std::end(kScheduleHours)));
}

}  // namespace
}  // namespace vellamir
