#include "scan/mass_deletion.h"

#include "scan/compare_key.h"

namespace vellamir::scan {

namespace {

uint64_t source_files_below(const std::string& key, const ComparisonOutput& comparison) {
  for (const auto& root : comparison.source_root_files)
    if (root.key == key) return root.files;
  return 0;
}

// The top-level name of a relative path, and whether the path lies below it.
std::string_view top_name(std::string_view path, bool& below) {
  size_t slash = path.find('/');
  below = slash != std::string_view::npos;
  return below ? path.substr(0, slash) : path;
}

// The scope folders that hold files in the target and none in the source
// (absent there, or only empty folders): the plan deletes every file in
// them. Named as the target spells them, in scope order. A source file in
// the folder's place is a change of kind, not a missing folder; folders
// the source could not read, or reached through links, lose nothing.
std::vector<std::string> missing_scope_folders(const SyncScope& scope, const ComparisonOutput& comparison) {
  struct Candidate {
    std::string key;
    std::string spelling;  // the target's, from the first deletion found
    bool replaced_by_file = false;
  };
  std::vector<Candidate> candidates;
  for (const std::string& folder : scope.folders) {
    std::string key = lower_case(folder);
    if (source_files_below(key, comparison) == 0) candidates.push_back({std::move(key), "", false});
  }
  if (candidates.empty()) return {};
  auto deletes_in = [&](std::string_view path, uint64_t files, bool replaced_by_file) {
    bool below = false;
    std::string_view top = top_name(path, below);
    std::string key = lower_case(top);
    for (Candidate& c : candidates) {
      if (c.key != key) continue;
      if (!below && replaced_by_file) c.replaced_by_file = true;
      if (files > 0 && c.spelling.empty()) c.spelling = top;
      return;
    }
  };
  for (const FileDelete& d : comparison.file_deletes) {
    if (!d.counts_as_update && d.path.find('/') != std::string::npos) deletes_in(d.path, 1, false);
  }
  for (const FolderDelete& d : comparison.folder_deletes) deletes_in(d.path, d.files, d.replaced_by_file);
  std::vector<std::string> out;
  for (Candidate& c : candidates) {
    if (!c.spelling.empty() && !c.replaced_by_file) out.push_back(std::move(c.spelling));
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
