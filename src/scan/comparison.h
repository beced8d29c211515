// Compares the source and target listings of one scan and decides, entry by
// entry, what a sync must do. Reads no disk but, through the request's
// reader, the few ".meta" files that may pair a moved asset.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/listing_key.h"
#include "scan/stored_plan.h"
#include "scan/tree_listing.h"

namespace vellamir::scan {

class ScanProgress;

// One line of the plan as the interface shows it. The texts point into the
// listings, which outlive the assembly.
struct PlanEntry {
  KeyRef key;             // ordering only
  std::string_view path;  // the source's path; the target's for a delete
  std::string_view from;  // a move: the target's path
  uint64_t size = 0;
  bool is_dir = false;
  PlanAction action = PlanAction::kCopy;
  PlanReason reason = PlanReason::kNew;
};

struct FileCounter {
  uint64_t files = 0;
  uint64_t bytes = 0;
};

struct PlanCounters {
  FileCounter copy;
  FileCounter update;
  FileCounter verify;
  FileCounter del;
  uint64_t delete_dirs = 0;
  FileCounter unchanged;
  // Target files the plan writes over (updates, a file that becomes a
  // folder), at their target sizes: with `del`, what keeping would keep.
  FileCounter replaced;
  // Files renamed within the target instead of copied and deleted; the
  // counters above do not count them.
  FileCounter move;
};

// The summary lists at most this many plan entries.
inline constexpr size_t kMaxSummaryEntries = 20000;

struct ComparisonOutput {
  // The plan entries that can reach the summary: the first
  // kMaxSummaryEntries of each pass (the source pass makes no deletes, the
  // target pass nothing else, each in key order), so a plan of millions of
  // entries does not hold them all. total_entries counts them all.
  std::vector<PlanEntry> entries;
  uint64_t total_entries = 0;
  std::vector<FileDelete> file_deletes;
  std::vector<FolderDelete> folder_deletes;
  std::vector<CaseFix> case_fixes;
  std::vector<std::string> folders_to_create;
  std::vector<FileMove> moves;
  std::vector<FolderMove> folder_moves;
  // Files to write, kept small until the assembly orders them and spells
  // out the plan's paths.
  struct PlannedTransfer {
    const ListedEntry* source;
    PlanAction action;
  };
  std::vector<PlannedTransfer> transfers;
  std::vector<std::string> warnings;
  PlanCounters counters;
  // Every file listed in each tree's scope, whatever the plan does with it.
  uint64_t source_files = 0;
  uint64_t target_files = 0;
  // The source's files below each top-level folder that has any, by the
  // folder's key, in key order. A scope folder missing here holds no file
  // in the source (absent, or only empty folders).
  struct RootFiles {
    std::string key;
    uint64_t files = 0;
  };
  std::vector<RootFiles> source_root_files;
};

// Times at most this many 100 ns ticks apart (2 s) count as equal.
inline constexpr uint64_t kTimeTolerance = 20'000'000;

// Whether two times count as equal: drives keep times in steps of their own
// (two seconds on FAT).
template <typename Ticks>
constexpr bool times_match(Ticks a, Ticks b) {
  return static_cast<uint64_t>(a > b ? a - b : b - a) <= kTimeTolerance;
}

struct CompareRequest {
  const TreeListing* source = nullptr;
  const TreeListing* target = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  const std::atomic<bool>* abort = nullptr;
  std::atomic<uint64_t>* counter = nullptr;  // entries taken so far
  ScanProgress* progress = nullptr;          // told after each entry; may be null
  bool detect_moves = true;
  // The `guid:` of a ".meta" file by its relative path, in the source
  // (true) or the target; nothing when it cannot be read. Asked only for
  // new and deleted ".meta" files with a file of the same size and time on
  // the other side. Null: moves are found by name only.
  std::function<std::optional<std::string>(bool in_source, std::string_view rel_path)> read_meta_guid;
};

// Nothing when the cancel or abort flag was seen before an entry or at the
// end. Writes scratch marks into the listings' nodes (each listing is
// compared once).
std::optional<ComparisonOutput> compare_listings(const CompareRequest& request);

}  // namespace vellamir::scan
