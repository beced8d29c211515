// The journal of one kept run: an append-only text file, one JSON object a
// line, each written before the change it describes. Every record names its
// kind in "kind", so later features add kinds without changing the format;
// a reader keeps a kind it does not know as such (undo then refuses the run
// rather than guess). A run cut off at any moment leaves every line up to
// the cut; a line that was torn or damaged later is reported and skipped.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fsutil/file_ops.h"
#include "fsutil/folder.h"
#include "fsutil/metadata.h"
#include "fsutil/result.h"

namespace vellamir::sync {

inline constexpr const char* kJournalName = "journal";
inline constexpr int kJournalVersion = 1;

// The name written in "kind" is in the comment.
enum class RecordKind : uint8_t {
  kRun,             // "run": the first line; id, runKind, undoes, started, version
  kFileCreated,     // "fileCreated": a file now at `path` that was not there (size, modified as written)
  kFileReplaced,    // "fileReplaced": the file at `path` was kept at `kept`, a new one (size, modified) took its place
  kFileDeleted,     // "fileDeleted": the file at `path` was kept at `kept`
  kFolderCreated,   // "folderCreated": an empty folder made at `path`
  kFolderDeleted,   // "folderDeleted": the folder at `path`, with all it held, was kept at `kept`
  kFolderRestored,  // "folderRestored": a whole kept folder was moved back to `path`
  kFolderRemoved,   // "folderRemoved": the empty folder at `path` was removed
  kCaseRenamed,     // "caseRenamed": `path` was renamed to `to` (letter case) through `temp`
  kTimesSet,        // "timesSet": the file at `path` got the time `modified`; it had `oldModified`/`oldAccessed`
  kFileMoved,       // "fileMoved": the file at `path` was renamed to `to` (size, modified as it is there)
  kFolderMoved,     // "folderMoved": the folder at `path`, with all it held, was renamed to `to`
  kEnd,             // "end": the run finished
  kUnknown,         // a kind this version does not know
};

std::string_view record_kind_name(RecordKind kind);

// One line. `size`/`modified` describe what the change leaves at `path`;
// `old*` what it displaced (for kept files, what undo puts back).
struct JournalRecord {
  RecordKind kind = RecordKind::kUnknown;
  std::string kind_name;  // as written, for an unknown kind
  std::string path;
  std::string to;    // kCaseRenamed, kFileMoved, kFolderMoved
  std::string temp;  // kCaseRenamed: the name between the two renames
  std::string kept;  // relative to the run folder
  uint64_t size = 0;
  fs::FileTicks modified = 0;
  uint64_t old_size = 0;
  fs::FileTicks old_modified = 0;
  fs::FileTicks old_accessed = 0;
  // kRun
  std::string run_id;
  std::string run_kind;  // "sync" or "undo"
  std::string undoes;
  int64_t started_ms = 0;
  int version = 0;
};

nlohmann::ordered_json record_to_json(const JournalRecord& record);

struct DamagedLine {
  uint64_t line = 0;  // from 1
  std::string reason;
};

struct JournalContents {
  std::vector<JournalRecord> records;  // in the order written, unknown kinds included
  std::vector<DamagedLine> damaged;
  bool ended = false;
};

std::optional<JournalRecord> parse_record(std::string_view line, std::string& reason);
JournalContents parse_journal(std::string_view text);
fs::Result<JournalContents> read_journal(const fs::Folder& run_folder);

// Appends records; several threads may append at once. Each record is one
// write of one whole line, so a process killed between two writes leaves
// whole lines and at most one torn last line.
class JournalWriter {
 public:
  static fs::Result<std::unique_ptr<JournalWriter>> create(const fs::Folder& run_folder);

  // After a failed write every later append fails with the same error: a
  // journal with a gap would mislead undo.
  fs::Status append(const JournalRecord& record);
  fs::Status close();

 private:
  explicit JournalWriter(fs::File file) : file_(std::move(file)) {}
  std::mutex mutex_;
  fs::File file_;
  std::optional<fs::OsError> failure_;
};

}  // namespace vellamir::sync
