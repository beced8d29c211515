// The values the core shares with the interface are the ones in the shared
// table, which the interface's tests read too.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "lib/identity.h"
#include "lib/thread_count.h"
#include "scan/sync_scope.h"
#include "scan/worker_threads.h"
#include "sync/kept_runs.h"
#include "sync/sync_progress.h"
#include "testing/contracts.h"

namespace vellamir {
namespace {

TEST(SharedConstantsTest, AreTheTablesValues) {
  const nlohmann::json table = testing::read_contract("constants.json");
  EXPECT_EQ(table.at("productName"), identity::kProductName);
  EXPECT_EQ(table.at("workCostPerOperation"), sync::kFileCost);
  EXPECT_EQ(table.at("maxThreads"), scan::kMaxWorkerThreads);
  EXPECT_EQ(table.at("automaticThreadCap"), kAutomaticThreadCap);
  const sync::KeepLimits defaults;
  EXPECT_EQ(table.at("keepRuns"),
            (nlohmann::json{{"min", 1}, {"max", sync::kMaxKeepRuns}, {"default", defaults.runs}}));
  EXPECT_EQ(table.at("keepDays"),
            (nlohmann::json{{"min", 1}, {"max", sync::kMaxKeepDays}, {"default", defaults.days}}));
  std::set<std::string> never_synced(scan::kNeverSyncedFolders.begin(), scan::kNeverSyncedFolders.end());
  EXPECT_EQ(table.at("neverSyncedFolders").get<std::set<std::string>>(), never_synced);
}

}  // namespace
}  // namespace vellamir
