// The mass-deletion verdict: a plan that would delete most of a good target
// because the source is empty, not mounted or the wrong folder. Decided
// once, from the comparison's output, so that every client sees the same
// verdict; it never changes the plan.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scan/comparison.h"
#include "scan/sync_scope.h"

namespace vellamir::scan {

// A plan deleting fewer files than this is never a mass deletion by share.
inline constexpr uint64_t kMassDeletionMinFiles = 10;

struct MassDeletion {
  enum class Reason : uint8_t {
    kEmptySource,         // no file in the source's scope, while the target has some
    kMissingScopeFolder,  // a scope folder holds files in the target and none in the source
    kMostFilesDeleted,    // more than half of the target's files, and at least kMassDeletionMinFiles
  };
  Reason reason = Reason::kMostFilesDeleted;
  uint64_t delete_files = 0;  // files the plan deletes from the target
  uint64_t target_files = 0;  // the target's files in the scope
  uint64_t source_files = 0;  // the source's files in the scope
  // Every scope folder (as the target spells it, in scope order) whose
  // files in the target the plan deletes because the source has none there.
  std::vector<std::string> missing_folders;
};

// Nothing when the plan deletes no file, or none of the reasons holds.
// When several hold, the first in the order of Reason is given; the counts
// and missing_folders are always filled in.
std::optional<MassDeletion> judge_mass_deletion(const SyncScope& scope, const ComparisonOutput& comparison);

const char* mass_deletion_reason_word(MassDeletion::Reason reason);

// {"reason", "deleteFiles", "targetFiles", "sourceFiles", "missingFolders"}, or null.
nlohmann::ordered_json mass_deletion_to_json(const std::optional<MassDeletion>& verdict);

}  // namespace vellamir::scan
