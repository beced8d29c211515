#include "scan/scan_operation.h"

#include <chrono>
#include <cstdlib>
#include <string_view>

#include <tbb/task_group.h>

#include "base/text.h"
#include "fsutil/drive_kind.h"
#include "fsutil/metadata.h"
#include "fsutil/paths.h"
#include "scan/compare_key.h"
#include "scan/comparison.h"
#include "scan/meta_check.h"
#include "scan/resolve_folder.h"
#include "scan/scan_pool.h"
#include "scan/scan_progress.h"
#include "scan/tree_scan.h"
#include "scan/windows_names.h"

namespace vellamir::scan {

namespace {

using Clock = std::chrono::steady_clock;
using Status = TreeScanOutcome::Status;

// What ends the scan after both tree scans returned, if anything.
std::optional<ScanFailure> tree_scans_outcome(const TreeScanOutcome& source, const TreeScanOutcome& target) {
  if (source.status == Status::kFailed) return ScanFailure::refusal(source.message);
  if (target.status == Status::kFailed) return ScanFailure::refusal(target.message);
  if (source.status == Status::kCancelled || target.status == Status::kCancelled) return ScanFailure::cancellation();
  return std::nullopt;
}

// The file system's name limit when a component of `path` is longer than
// it; the limit is that of the nearest folder that exists.
std::optional<size_t> name_limit_passed(const std::string& path) {
  std::string existing = path;
  while (!fs::metadata(existing).ok() && !fs::parent(existing).empty()) existing = fs::parent(existing);
  const size_t limit = fs::max_name_length(existing);
  for (size_t start = 0; start < path.size();) {
    size_t end = path.find(fs::kSeparator, start);
    if (end == std::string::npos) end = path.size();
    if (end - start > limit) return limit;
    start = end + 1;
  }
  return std::nullopt;
}

const char* drive_name(fs::DriveKind kind) {
  switch (kind) {
    case fs::DriveKind::kFat:
      return "FAT";
    case fs::DriveKind::kExfat:
      return "exFAT";
    case fs::DriveKind::kNtfs:
      return "NTFS";
    case fs::DriveKind::kOther:
      break;
  }
  return nullptr;
}

// On a Windows drive: the names the plan would write that the drive cannot
// hold, said before anything is copied. Only new entries: a name the
// target already has is one its drive holds.
void warn_about_refused_names(const std::string& target_root, const ComparisonOutput& compared,
                              std::vector<std::string>& warnings) {
  const char* drive = drive_name(fs::drive_kind(target_root));
  if (drive == nullptr) return;
  std::vector<std::string_view> paths(compared.folders_to_create.begin(), compared.folders_to_create.end());
  for (const auto& transfer : compared.transfers)
    if (transfer.action == PlanAction::kCopy) paths.push_back(transfer.source->rel_path());
  for (std::string& w : refused_name_warnings(std::move(paths), drive)) warnings.push_back(std::move(w));
}

}  // namespace

Result<ScanPaths, std::string> check_scan_paths(const std::string& source, const std::string& target) {
  if (text::trim_white_space(source).empty()) return std::string("Please choose a source folder.");
  if (text::trim_white_space(target).empty()) return std::string("Please choose a target folder.");
  // The system would read a path with a NUL byte as the shorter path before
  // it, and scan or write a folder other than the one named.
  if (source.find('\0') != std::string::npos) return "The source folder name is not valid: " + source;
  if (target.find('\0') != std::string::npos) return "The target folder name is not valid: " + target;
  auto source_meta = fs::metadata(source);
  if (!source_meta.ok()) return "The source folder does not exist: " + source;
  if (!source_meta->is_folder()) return "The source is not a folder: " + source;
  auto target_meta = fs::metadata(target);
  if (target_meta.ok() && !target_meta->is_folder()) return "The target is a file, not a folder: " + target;

  ScanPaths paths{resolve_existing_folder(source), resolve_folder(target)};
  // A folder the sync would have to make under a name the file system
  // refuses: say so now rather than fail at the sync.
  if (auto limit = name_limit_passed(paths.target_root))
    return "The target folder name is not valid: " + target + " (a name is longer than the " + std::to_string(*limit) +
           " bytes the file system allows).";
  const std::string source_key = compare_key(paths.source_root);
  const std::string target_key = compare_key(paths.target_root);
  if (!path_has_parent(paths.target_root) || !path_has_parent(target_key))
    return "The target cannot be the root of a drive or filesystem: " + target;
  if (same_path(source_key, target_key)) return std::string("Source and target are the same folder.");
  if (path_starts_with(target_key, source_key)) return std::string("The target folder is inside the source folder.");
  if (path_starts_with(source_key, target_key)) return std::string("The source folder is inside the target folder.");
  return paths;
}

Result<ScanResult, ScanFailure> run_scan(const ScanRequest& request, const std::atomic<bool>& cancel,
                                         const EventSink& events) {
  const auto started = Clock::now();
  auto checked = check_scan_paths(request.source, request.target);
  if (!checked) return ScanFailure::refusal(std::move(checked).error());
  ScanPaths paths = std::move(checked).value();
  auto validated = validate_scope(request.scope);
  if (!validated) return ScanFailure::refusal(std::move(validated).error());
  const SyncScope scope = std::move(validated).value();

  auto started_pool = ScanPool::start(request.threads, "scan", request.thread_hook);
  if (!started_pool) return ScanFailure::refusal("Cannot start the scan worker threads: " + started_pool.error());
  std::unique_ptr<ScanPool> pool = std::move(started_pool).value();
  const unsigned threads = pool->threads();

  ScanProgress progress(request.op_id, events);
  progress.start();
  std::atomic<bool> abort{false};
  TreeScanRequest source_request{
      paths.source_root, "source", &scope, &cancel, &abort, &progress.source_entries(), &progress, request.check_meta};
  TreeScanRequest target_request{paths.target_root,          "target", &scope, &cancel, &abort,
                                 &progress.target_entries(), &progress};
  TreeScanOutcome source, target;
  // The source runs on this pool thread and the target is forked, so that
  // with one worker the source is walked first and progress reads as
  // "source", then "target".
  pool->run([&] {
    tbb::task_group fork;
    fork.run([&] { target = scan_tree(target_request); });
    source = scan_tree(source_request);
    progress.mark_source_finished();
    fork.wait();
  });
  pool.reset();
  if (auto failure = tree_scans_outcome(source, target)) return *std::move(failure);

  progress.mark_compare_started();
  CompareRequest compare{&source.listing, &target.listing, &cancel, &abort, &progress.compare_entries(), &progress};
  // For the benchmark that measures what detecting moves saves.
  const char* no_moves = std::getenv("VELLAMIR_BENCH_NO_MOVES");
  compare.detect_moves = no_moves == nullptr || std::string_view(no_moves) != "1";
  compare.read_meta_guid = [&paths](bool in_source, std::string_view rel_path) {
    return read_meta_guid(fs::join(in_source ? paths.source_root : paths.target_root, rel_path));
  };
  auto compared = compare_listings(compare);
  if (!compared) return ScanFailure::cancellation();
  progress.send_compare();
  warn_about_refused_names(paths.target_root, *compared, source.listing.warnings);

  AssemblyInput input{request.source,
                      request.target,
                      paths.source_root,
                      paths.target_root,
                      scope,
                      std::move(source.listing.warnings),
                      std::move(target.listing.warnings)};
  AssembledPlan assembled = assemble_plan(std::move(input), std::move(*compared));
  ScanResult result{std::move(assembled.plan), std::move(assembled.summary)};
  result.summary.scan_threads = threads;
  result.summary.meta_check = std::move(source.meta_check);
  result.summary.scan_ms =
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
  return result;
}

}  // namespace vellamir::scan
