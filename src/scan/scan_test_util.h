// Helpers for the scan engine's tests: trees written from short lines, and
// running scans on a real worker pool.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/result.h"
#include "fsutil/file_ops.h"
#include "fsutil/folder.h"
#include "fsutil/paths.h"
#include "scan/plan_summary.h"
#include "scan/scan_operation.h"
#include "scan/scan_pool.h"
#include "scan/scan_progress.h"
#include "scan/tree_scan.h"
#include "testing/privileges.h"
#include "testing/temp_dir.h"

namespace vellamir::scan::testutil {

// 2023-11-14 in ticks: the time every fixture file gets unless told otherwise.
inline constexpr int64_t kBaseTicks = (1'700'000'000LL + 11'644'473'600LL) * 10'000'000LL;

// Writes a tree below `base` (relative to `dir`, "" for its root). Lines:
//   "Assets/Art/"            a folder
//   "Assets/a.png:5"         a file of 5 bytes, time kBaseTicks
//   "Assets/a.png:5@-20000001" the same, that many ticks off kBaseTicks
//   "Assets/Link->../x"      a symbolic link
//   "Assets/a.meta=guid: 1"  a file with that text, time kBaseTicks
inline void build_tree(const testing::TempDir& dir, const std::string& base, const std::vector<std::string>& lines) {
  auto at = [&](const std::string& rel) { return base.empty() ? rel : base + "/" + rel; };
  auto set_time = [&](const std::string& rel, int64_t offset) {
    std::string full = dir.at(at(rel));
    auto folder = fs::Folder::open_nofollow(fs::parent(full));
    ASSERT_TRUE(folder.ok()) << full;
    ASSERT_TRUE(fs::set_times_at(*folder, fs::file_name(full), kBaseTicks + offset, kBaseTicks + offset).ok()) << full;
  };
  if (!base.empty()) dir.mkdir(base);
  for (const std::string& line : lines) {
    if (auto equals = line.find('='); equals != std::string::npos) {
      dir.write(at(line.substr(0, equals)), line.substr(equals + 1));
      set_time(line.substr(0, equals), 0);
    } else if (auto arrow = line.find("->"); arrow != std::string::npos) {
      dir.symlink(at(line.substr(0, arrow)), line.substr(arrow + 2));
    } else if (line.back() == '/') {
      dir.mkdir(at(line.substr(0, line.size() - 1)));
    } else {
      size_t colon = line.rfind(':');
      ASSERT_NE(colon, std::string::npos) << line;
      std::string rel = line.substr(0, colon);
      std::string size_and_time = line.substr(colon + 1);  // "SIZE" or "SIZE@SECONDS"
      int64_t offset = 0;
      if (auto atsign = size_and_time.find('@'); atsign != std::string::npos) {
        offset = std::stoll(size_and_time.substr(atsign + 1));
        size_and_time = size_and_time.substr(0, atsign);
      }
      dir.write(at(rel), std::string(std::stoul(size_and_time), 'x'));
      set_time(rel, offset);
    }
  }
}

// A pool thread hook for tests that need permission bits to count: root
// ignores them, so each pool thread drops the override while it works for
// the scan (oneTBB may not report a thread's exit before the next entry).
inline void without_dac_override(bool entering) {
  thread_local std::unique_ptr<testing::ScopedNoDacOverride> held;
  held.reset();
  if (entering) held = std::make_unique<testing::ScopedNoDacOverride>();
}

inline SyncScope scope_of(std::vector<std::string> folders, bool root_files = true) {
  return SyncScope{std::move(folders), root_files};
}

// Scans one tree on a pool of `threads`.
inline TreeScanOutcome scan_one(const std::string& root, const std::string& label, const SyncScope& scope,
                                unsigned threads = 2, const std::atomic<bool>* cancel = nullptr,
                                std::atomic<uint64_t>* counter = nullptr, ScanPool::ThreadHook hook = {},
                                ScanProgress* progress = nullptr) {
  static const std::atomic<bool> kNoCancel{false};
  std::atomic<bool> abort{false};
  std::atomic<uint64_t> own_counter{0};
  TreeScanRequest request{
      root, label, &scope, cancel ? cancel : &kNoCancel, &abort, counter ? counter : &own_counter, progress};
  auto started = ScanPool::start(threads, "scan", std::move(hook));
  auto pool = std::move(started).value();
  TreeScanOutcome outcome;
  pool->run([&] { outcome = scan_tree(request); });
  return outcome;
}

inline Result<ScanResult, ScanFailure> scan_pair(const std::string& source, const std::string& target,
                                                 const SyncScope& scope, unsigned threads = 2, EventSink events = {},
                                                 ScanPool::ThreadHook hook = {}) {
  static const std::atomic<bool> kNoCancel{false};
  return run_scan(ScanRequest{source, target, scope, 1, threads, std::move(hook)}, kNoCancel, events);
}

// The plan and the summary's counters, entries and warnings as short text
// lines, for comparing against a table of expectations.
inline std::vector<std::string> render(const ScanResult& r) {
  std::vector<std::string> out;
  const PlanCounters& c = r.summary.counters;
  auto fb = [](const FileCounter& f) { return std::to_string(f.files) + "/" + std::to_string(f.bytes); };
  out.push_back("counters copy " + fb(c.copy) + " update " + fb(c.update) + " verify " + fb(c.verify) + " delete " +
                fb(c.del) + "/" + std::to_string(c.delete_dirs) + " unchanged " + fb(c.unchanged) +
                (r.summary.keep_adds.files == 0 ? "" : " keep " + fb(r.summary.keep_adds)) +
                (c.move.files == 0 ? "" : " move " + fb(c.move)));
  for (const SummaryEntry& e : r.summary.entries)
    out.push_back(std::string("entry ") + action_word(e.action) + "/" + reason_word(e.reason) + " " + e.path + " " +
                  std::to_string(e.size) + (e.is_dir ? " dir" : "") + (e.from.empty() ? "" : " from " + e.from));
  for (const FileDelete& d : r.plan.file_deletes)
    out.push_back("file-delete " + d.path + (d.counts_as_update ? " counts-as-update" : ""));
  for (const FolderDelete& d : r.plan.folder_deletes)
    out.push_back("folder-delete " + d.path + " files=" + std::to_string(d.files) + " dirs=" + std::to_string(d.dirs) +
                  (d.replaced_by_file ? " replaced-by-file" : ""));
  for (const CaseFix& f : r.plan.case_fixes)
    out.push_back("case-fix " + f.current_path + " -> " + f.wanted_path +
                  (f.counts_as_update ? " counts-as-update" : ""));
  for (const std::string& f : r.plan.folders_to_create) out.push_back("create " + f);
  for (const Transfer& t : r.plan.transfers)
    out.push_back(std::string("transfer ") + action_word(t.action) + " " + t.source_path + " " +
                  std::to_string(t.size) + (t.target_path == t.source_path ? "" : " to " + t.target_path));
  for (const FolderMove& m : r.plan.folder_moves)
    out.push_back("folder-move " + m.from + " -> " + m.to + " " + std::to_string(m.files) + "/" +
                  std::to_string(m.bytes));
  for (const FileMove& m : r.plan.moves) out.push_back("move " + m.from + " -> " + m.to + " " + std::to_string(m.size));
  for (const std::string& w : r.summary.warnings) out.push_back("warning " + w);
  return out;
}

}  // namespace vellamir::scan::testutil
