// The record of runs made outside the window (scheduled, or by hand with
// `vellamir-cli sync --project`): one small file per project in the
// application-data folder, `runs/<project key>.jsonl`, one JSON object a
// line, oldest first, at most kMaxOutsideRuns lines. The settings file
// stays the window's alone; the window reads these through `outside_runs`.
//
// A line: {"finishedAt": ms, "startedAt": ms, "trigger": "scheduled" |
// "manual", "outcome": "synced" | "held" | "failed" | "skipped" |
// "cancelled", "reason": code or null, "message": words or null,
// "filesWritten", "bytesWritten", "deleted", "errorCount", "durationMs"}.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/dispatcher.h"

namespace vellamir {

inline constexpr size_t kMaxOutsideRuns = 50;

enum class OutsideRunKind : uint8_t { kSynced, kHeld, kFailed, kSkipped, kCancelled };
const char* outside_run_kind_code(OutsideRunKind kind);

// Why a run was held, failed or skipped. Besides these, a project check's
// own code (`noSource`, `sourceMissing`, `sourceNotUnity`, `noTarget`,
// `targetNeedsAck`, `overlap`, `scopeEmpty`) and kTargetBusyFailure.
inline constexpr const char* kReasonMassDeletion = "massDeletion";
inline constexpr const char* kReasonScanFailed = "scanFailed";
inline constexpr const char* kReasonSyncFailed = "syncFailed";
inline constexpr const char* kReasonSyncErrors = "syncErrors";
inline constexpr const char* kReasonNotConfirmed = "notConfirmed";
inline constexpr const char* kReasonTargetAbsent = "targetAbsent";

struct OutsideRun {
  uint64_t started_ms = 0;
  uint64_t finished_ms = 0;
  bool scheduled = false;
  OutsideRunKind kind = OutsideRunKind::kFailed;
  std::string reason;   // "" for none
  std::string message;  // "" for none
  // From run_sync's answer, when the sync ran.
  uint64_t files_written = 0;
  uint64_t bytes_written = 0;
  uint64_t deleted = 0;
  uint64_t error_count = 0;
  uint64_t duration_ms = 0;
};

// The counts of a run_sync answer.
void take_sync_counts(const nlohmann::ordered_json& sync_result, OutsideRun& run);
nlohmann::ordered_json outside_run_to_json(const OutsideRun& run);

// A file name for a project id: the id itself when it is made of letters,
// digits, "-" and "_" (as the window's ids are), else a hex spelling of it.
std::string project_file_key(std::string_view project_id);

// The folder of the records: "<application-data folder>/runs".
std::string outside_runs_folder(const std::string& app_data_folder);

// Appends `run` to the project's record, dropping the oldest lines beyond
// kMaxOutsideRuns; the file is replaced whole (a crash leaves the old or the
// new one) under a lock, so runs ending together both stay. "" or the
// message.
std::string append_outside_run(const std::string& folder, std::string_view project_id, const OutsideRun& run);

// The newest readable line of the project's record; nothing when there is
// none (damaged lines are passed over).
std::optional<nlohmann::ordered_json> newest_outside_run(const std::string& folder, std::string_view project_id);

// Removes the project's record (the project was removed). "" or the message.
std::string remove_outside_runs(const std::string& folder, std::string_view project_id);

// outside_runs {"projectIds": [...]} -> [{"projectId", "run": newest line
// or null}], in the order asked.
void register_outside_run_commands(Dispatcher& dispatcher);

}  // namespace vellamir
