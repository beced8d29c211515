#include "scan/mass_deletion.h"

#include "scan/compare_key.h"

namespace vellamir::scan {

namespace {

// The target folders the plan deletes as a whole, with files in them, at
// the place of a scope folder: the source has nothing there (a file there
// would replace the folder instead, and an unreadable or linked source
// folder keeps it).
std::vector<std::string> missing_scope_folders(const SyncScope& scope, const ComparisonOutput& comparison) {
  std::vector<std::string> out;
  for (const std::string& folder : scope.folders) {
    const std::string key = lower_case(folder);
    for (const FolderDelete& d : comparison.folder_deletes) {
      if (d.replaced_by_file || d.files == 0 || d.path.find('/') != std::string::npos) continue;
      if (lower_case(d.path) == key) {
        out.push_back(d.path);
        break;
      }
    }
  }
  return out;
}

}  // namespace

std::optional<MassDeletion> judge_mass_deletion(const SyncScope& scope, const ComparisonOutput& comparison) {
  MassDeletion verdict;
  verdict.delete_files = comparison.counters.del.files;
  verdict.target_files = comparison.target_files;
  verdict.source_files = comparison.source_files;
  if (verdict.delete_files == 0) return std::nullopt;
  verdict.missing_folders = missing_scope_folders(scope, comparison);
  if (verdict.source_files == 0 && verdict.target_files > 0) {
    verdict.reason = MassDeletion::Reason::kEmptySource;
  } else if (!verdict.missing_folders.empty()) {
    verdict.reason = MassDeletion::Reason::kMissingScopeFolder;
  } else if (verdict.delete_files >= kMassDeletionMinFiles && verdict.delete_files * 2 > verdict.target_files) {
    verdict.reason = MassDeletion::Reason::kMostFilesDeleted;
  } else {
    return std::nullopt;
  }
  return verdict;
}

const char* mass_deletion_reason_word(MassDeletion::Reason reason) {
  switch (reason) {
    case MassDeletion::Reason::kEmptySource:
      return "emptySource";
    case MassDeletion::Reason::kMissingScopeFolder:
      return "missingScopeFolder";
    case MassDeletion::Reason::kMostFilesDeleted:
      return "mostFilesDeleted";
  }
  return "";
}

nlohmann::ordered_json mass_deletion_to_json(const std::optional<MassDeletion>& verdict) {
  if (!verdict) return nullptr;
  nlohmann::ordered_json j;
  j["reason"] = mass_deletion_reason_word(verdict->reason);
  j["deleteFiles"] = verdict->delete_files;
  j["targetFiles"] = verdict->target_files;
  j["sourceFiles"] = verdict->source_files;
  j["missingFolders"] = verdict->missing_folders;
  return j;
}

}  // namespace vellamir::scan
