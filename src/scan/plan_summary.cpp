/*
 * Turns a finished comparison into a summary to show and a stored plan to carry out. assemble_plan
 * fills both, moving the lists it can out of its inputs, and summary_to_json later writes the
 * summary as JSON. The summary's entries and warnings are capped, while its counters come straight
 * from the comparison and the plan's lists are not cut. assemble_plan does not set the plan id,
 * the scan time, the thread count or the meta check, so these must be filled in before the JSON is
 * made.
 */
#include "scan/plan_summary.h"

#include <algorithm>

namespace vellamir::scan {

namespace {

// The path decides between equal keys, as with two names that differ only in letter case, so the
// order does not depend on how the entries came in.
bool by_key_then_path(const PlanEntry& a, const PlanEntry& b) {
  int c = key_compare(a.key, b.key);
  return c != 0 ? c < 0 : a.path < b.path;
}

// Deletes first, then by key and path: what is kept when the list is cut.
bool deletes_first(const PlanEntry& a, const PlanEntry& b) {
  // When just one of the two is a delete, x is true exactly if that one is `a`, so `a` goes first.
  // Otherwise neither kind leads and key and path decide.
  bool x = a.action == PlanAction::kDelete, y = b.action == PlanAction::kDelete;
  if (x != y) return x;
  return by_key_then_path(a, b);
}

std::vector<std::string> capped_warnings(std::vector<std::string> all) {
  if (all.size() <= kMaxSummaryWarnings) return all;
  // The note comes on top of the limit: three warnings too many give a list of kMaxSummaryWarnings
  // + 1 lines ending in "... and 3 more warnings".
  size_t more = all.size() - kMaxSummaryWarnings;
  all.resize(kMaxSummaryWarnings);
  all.push_back("... and " + std::to_string(more) + " more warnings");
  return all;
}

std::vector<SummaryEntry> summary_entries(std::vector<PlanEntry>& entries, uint64_t total, bool& truncated) {
  // Judged by the total and not by the list's size, so the flag is also right when the list handed
  // in holds fewer entries than were counted.
  truncated = total > kMaxSummaryEntries;
  if (entries.size() > kMaxSummaryEntries) {
    auto cut = entries.begin() + static_cast<std::ptrdiff_t>(kMaxSummaryEntries);
    // Only moves the entries to keep in front of the cut, in no particular order. Deletes thus win
    // the places in a list that is too long, but the sort below puts them back among the others by
    // key.
    std::nth_element(entries.begin(), cut, entries.end(), deletes_first);
    entries.erase(cut, entries.end());
  }
  std::sort(entries.begin(), entries.end(), by_key_then_path);
  std::vector<SummaryEntry> out;
  out.reserve(entries.size());
  for (const PlanEntry& e : entries)
    out.push_back(SummaryEntry{std::string(e.path), std::string(e.from), e.action, e.reason, e.size, e.is_dir});
  return out;
}

nlohmann::ordered_json files_and_bytes(const FileCounter& c) {
  nlohmann::ordered_json j;
  j["files"] = c.files;
  j["bytes"] = c.bytes;
  return j;
}

}  // namespace

const char* action_word(PlanAction action) {
  // There is no default case, so compilers that check switches over enums can warn when an action
  // is added without a word.
  switch (action) {
    case PlanAction::kCopy:
      return "copy";
    case PlanAction::kUpdate:
      return "update";
    case PlanAction::kVerify:
      return "verify";
    case PlanAction::kDelete:
      return "delete";
    case PlanAction::kMove:
      return "move";
  }
  return "";
}

const char* reason_word(PlanReason reason) {
  switch (reason) {
    case PlanReason::kNew:
      return "new";
    case PlanReason::kSize:
      return "size";
    case PlanReason::kMtime:
      return "mtime";
    case PlanReason::kType:
      return "type";
    case PlanReason::kExtra:
      return "extra";
    case PlanReason::kCase:
      return "case";
    case PlanReason::kMoved:
      return "moved";
  }
  return "";
}

// Both arguments are taken by value and emptied piece by piece, so anything read from them has to
// be read before its move.
AssembledPlan assemble_plan(AssemblyInput input, ComparisonOutput comparison) {
  AssembledPlan out;
  PlanSummary& summary = out.summary;
  // Source warnings come first, then the target's, then the comparison's, so when the list is
  // capped the comparison's are the first to go.
  std::vector<std::string> warnings = std::move(input.source_warnings);
  warnings.reserve(warnings.size() + input.target_warnings.size() + comparison.warnings.size());
  for (auto& w : input.target_warnings) warnings.push_back(std::move(w));
  for (auto& w : comparison.warnings) warnings.push_back(std::move(w));
  summary.warnings = capped_warnings(std::move(warnings));

  summary.total_entries = comparison.total_entries;
  summary.entries = summary_entries(comparison.entries, comparison.total_entries, summary.entries_truncated);
  summary.counters = comparison.counters;
  const PlanCounters& c = comparison.counters;
  // Moves and deletes add nothing here. Copies of 10 bytes, updates of 20 and verifies of 5 give
  // 35.
  summary.total_bytes = c.copy.bytes + c.update.bytes + c.verify.bytes;
  summary.source = std::move(input.source_text);
  summary.target = std::move(input.target_text);
  summary.scope = input.scope;
  // Must stay above the moves below, which empty the comparison's lists. Its entries have already
  // been cut and sorted by summary_entries at this point, but its counters and delete lists are
  // whole.
  summary.mass_deletion = judge_mass_deletion(input.scope, comparison);
  // Replaced and deleted files together: 2 replaced files of 30 bytes and 3 deleted ones of 50
  // give 5 files and 80 bytes.
  summary.keep_adds = FileCounter{c.replaced.files + c.del.files, c.replaced.bytes + c.del.bytes};

  StoredPlan& plan = out.plan;
  plan.source_root = std::move(input.source_root);
  plan.target_root = std::move(input.target_root);
  plan.scope_folders = input.scope.folders;
  plan.include_root_files = input.scope.include_root_files;
  plan.file_deletes = std::move(comparison.file_deletes);
  plan.folder_deletes = std::move(comparison.folder_deletes);
  plan.case_fixes = std::move(comparison.case_fixes);
  // The source pass met the folders in key order, which puts every folder
  // after its parent.
  plan.folders_to_create = std::move(comparison.folders_to_create);
  plan.moves = std::move(comparison.moves);
  plan.folder_moves = std::move(comparison.folder_moves);
  // Largest first, so that big files start early; equal sizes by path.
  auto& planned = comparison.transfers;
  std::sort(planned.begin(), planned.end(), [](const auto& a, const auto& b) {
    if (a.source->size != b.source->size) return a.source->size > b.source->size;
    return a.source->rel_path() < b.source->rel_path();
  });
  plan.transfers.reserve(planned.size());
  // The source records are still read here through pointers, so the listing must be alive until
  // this loop ends. Each transfer then owns its path, the same relative one in both places.
  for (const auto& t : planned) {
    std::string path(t.source->rel_path());
    plan.transfers.push_back(Transfer{path, path, t.source->size, t.action});
  }
  plan.fold_case = true;
  return out;
}

// ordered_json writes the keys in the order they are set here, so moving a line changes the text.
nlohmann::ordered_json summary_to_json(const PlanSummary& s) {
  nlohmann::ordered_json j;
  j["planId"] = s.plan_id;
  j["source"] = s.source;
  j["target"] = s.target;
  j["scope"] = scope_to_json(s.scope);
  j["copy"] = files_and_bytes(s.counters.copy);
  j["update"] = files_and_bytes(s.counters.update);
  j["verify"] = files_and_bytes(s.counters.verify);
  // Built by hand because deletes also report a folder count, which files_and_bytes has no place
  // for.
  nlohmann::ordered_json del;
  del["files"] = s.counters.del.files;
  del["bytes"] = s.counters.del.bytes;
  del["dirs"] = s.counters.delete_dirs;
  j["delete"] = std::move(del);
  j["unchanged"] = files_and_bytes(s.counters.unchanged);
  j["totalBytes"] = s.total_bytes;
  nlohmann::ordered_json entries = nlohmann::ordered_json::array();
  for (const SummaryEntry& e : s.entries) {
    nlohmann::ordered_json item;
    item["path"] = e.path;
    item["action"] = action_word(e.action);
    item["reason"] = reason_word(e.reason);
    item["size"] = e.size;
    item["isDir"] = e.is_dir;
    // Only moves have a "from" key, so readers must not expect it in other entries.
    if (e.action == PlanAction::kMove) item["from"] = e.from;
    entries.push_back(std::move(item));
  }
  j["entries"] = std::move(entries);
  j["entriesTruncated"] = s.entries_truncated;
  j["totalEntries"] = s.total_entries;
  j["warnings"] = s.warnings;
  j["scanMs"] = s.scan_ms;
  j["scanThreads"] = s.scan_threads;
  // This key and "metaCheck" are present even without a result; their value is then null.
  j["massDeletion"] = mass_deletion_to_json(s.mass_deletion);
  j["metaCheck"] = meta_check_to_json(s.meta_check);
  j["keepAdds"] = files_and_bytes(s.keep_adds);
  j["move"] = files_and_bytes(s.counters.move);
  return j;
}

}  // namespace vellamir::scan
