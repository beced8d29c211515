/*
 * Keeps a short history of finished runs for each project and answers the newest one on request.
 * An append reads the old lines, adds its own, trims from the front and replaces the file, all
 * under a lock; reading takes no lock and relies on that whole replacement. Both go through the
 * same line reader, so a damaged line is ignored when reading and gone from disk after the next
 * append. Record and lock file are both named by project_file_key, which append, read and removal
 * must share to meet at the same file. The functions that change the disk return an empty string
 * for success and a message otherwise.
 */
#include "lib/outside_runs.h"

#include <algorithm>
#include <deque>

#include "base/json_input.h"
#include "base/text.h"
#include "fsutil/atomic_write.h"
#include "fsutil/file_lock.h"
#include "fsutil/file_ops.h"
#include "fsutil/folder.h"
#include "fsutil/paths.h"
#include "lib/command_args.h"
#include "lib/settings_safeguard.h"

namespace vellamir {

namespace {

using Json = nlohmann::ordered_json;

std::string record_path(const std::string& folder, std::string_view project_id) {
  return fs::join(folder, project_file_key(project_id) + ".jsonl");
}

// The record's lines that read as objects, oldest first.
std::deque<std::string> readable_lines(const std::string& path) {
  std::deque<std::string> lines;
  auto content = fs::read_file(path);
  // A project without a record yet ends here, and its first append starts from an empty list.
  if (!content.ok()) return lines;
  size_t start = 0;
  const std::string& text = *content;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The last line may lack its newline. For "{}\n{}" the ends are 2 and 5, and start then
    // becomes 6, past the size of 5, which stops the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    auto parsed = json_input::parse(line);
    if (parsed && parsed->is_object()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

Json text_or_null(const std::string& s) { return s.empty() ? Json(nullptr) : Json(s); }

}  // namespace

// The switch has no default, so compilers that warn about unhandled enumerators point here when a
// kind is added. The codes are written to disk, and changing one leaves older lines with the
// former word.
const char* outside_run_kind_code(OutsideRunKind kind) {
  switch (kind) {
    case OutsideRunKind::kSynced:
      return "synced";
    case OutsideRunKind::kHeld:
      return "held";
    case OutsideRunKind::kFailed:
      return "failed";
    case OutsideRunKind::kSkipped:
      return "skipped";
    case OutsideRunKind::kCancelled:
      return "cancelled";
  }
  return "failed";
}

void take_sync_counts(const Json& r, OutsideRun& run) {
  // A key that is absent counts as 0, but value() throws when r is not an object or the key holds
  // something that isn't a number.
  auto n = [&r](const char* key) { return r.value(key, uint64_t{0}); };
  // Three separate counts in the answer become one: copied 3, updated 2 and verifiedChanged 1 give
  // 6. Kind, times and texts of the run stay as the caller set them.
  run.files_written = n("copied") + n("updated") + n("verifiedChanged");
  run.bytes_written = n("bytesWritten");
  run.deleted = n("deletedFiles") + n("deletedDirs");
  run.error_count = n("errorCount");
  run.duration_ms = n("durationMs");
}

Json outside_run_to_json(const OutsideRun& run) {
  Json out;
  out["finishedAt"] = run.finished_ms;
  out["startedAt"] = run.started_ms;
  out["trigger"] = run.scheduled ? "scheduled" : "manual";
  out["outcome"] = outside_run_kind_code(run.kind);
  out["reason"] = text_or_null(run.reason);
  out["message"] = text_or_null(run.message);
  out["filesWritten"] = run.files_written;
  out["bytesWritten"] = run.bytes_written;
  out["deleted"] = run.deleted;
  out["errorCount"] = run.error_count;
  out["durationMs"] = run.duration_ms;
  return out;
}

// Keeps separators and dots out of the file name. "a b" holds a space and becomes "x612062", while
// an empty id becomes "x". At most 100 bytes are spelled out, giving 201 characters, which leaves
// room for the suffixes within the usual limit of 255.
std::string project_file_key(std::string_view project_id) {
  auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  };
  bool all_plain = !project_id.empty() && project_id.size() <= 100;
  for (char c : project_id) all_plain = all_plain && plain(c);
  if (all_plain) return std::string(project_id);
  static const char kHex[] = "0123456789abcdef";
  std::string out = "x";
  // Unsigned, because a byte above 127 in a signed char would shift to a negative index into kHex.
  for (unsigned char c : project_id.substr(0, 100)) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

std::string outside_runs_folder(const std::string& app_data_folder) { return fs::join(app_data_folder, "runs"); }

std::string append_outside_run(const std::string& folder, std::string_view project_id, const OutsideRun& run) {
  if (auto made = fs::create_folders(folder, 0700); !made.ok())
    return "Couldn't record the run in " + text::to_valid_utf8(folder) + ": " + made.error().text();
  const std::string path = record_path(folder, project_id);
  // Taken before the read: two runs ending together could otherwise read the same lines, and the
  // later write would drop the other's. The lock is on a file of its own because the record is
  // replaced, and a lock on the record would stay with the old file.
  auto lock = fs::lock_file(path + ".lock", true);
  if (!lock.ok()) return "Couldn't record the run in " + text::to_valid_utf8(path) + ": " + lock.error().text();
  std::deque<std::string> lines = readable_lines(path);
  // The text must hold no raw newline, since the reader splits there. With 50 lines already kept
  // this makes 51, and the loop below drops the oldest.
  lines.push_back(to_json_text(outside_run_to_json(run)));
  while (lines.size() > kMaxOutsideRuns) lines.pop_front();
  std::string content;
  for (const std::string& line : lines) content += line + "\n";
  if (auto written = fs::write_file_atomically(path, content); !written.ok())
    return "Couldn't record the run in " + text::to_valid_utf8(path) + ": " + written.error().text();
  return "";
}

std::optional<Json> newest_outside_run(const std::string& folder, std::string_view project_id) {
  std::deque<std::string> lines = readable_lines(record_path(folder, project_id));
  if (lines.empty()) return std::nullopt;
  // Parses again a line that readable_lines has already accepted as an object.
  return json_input::parse(lines.back());
}

std::string remove_outside_runs(const std::string& folder, std::string_view project_id) {
  auto opened = fs::Folder::open_nofollow(folder);
  // No folder means no record was made, so there is nothing to remove and the call succeeds.
  if (!opened.ok()) return opened.error().is_not_found() ? "" : opened.error().text();
  for (const std::string& name :
       {project_file_key(project_id) + ".jsonl", project_file_key(project_id) + ".jsonl.lock"}) {
    auto removed = fs::remove_file_at(*opened, name);
    // Either file may be missing, so removal can be repeated. Another failure stops here, and if
    // it concerns the record, the lock file stays too.
    if (!removed.ok() && !removed.error().is_not_found())
      return "Couldn't remove " + text::to_valid_utf8(fs::join(folder, name)) + ": " + removed.error().text();
  }
  return "";
}

void register_outside_run_commands(Dispatcher& d) {
  d.add("outside_runs", CommandThread::kBlocking, [](const Json& args, const CommandContext&) {
    auto ids = args.find("projectIds");
    // Checked before any work is queued. An empty list is valid and answers an empty array.
    const bool valid = ids != args.end() && ids->is_array() &&
                       std::all_of(ids->begin(), ids->end(), [](const Json& id) { return id.is_string(); });
    if (!valid)
      return Prepared::now(CommandOutcome::failure(
          "Invalid argument `projectIds` for command `outside_runs`: expected a list of strings."));
    std::vector<std::string> wanted;
    for (const Json& id : *ids) wanted.push_back(id.get<std::string>());
    // Holds its own copy of the ids, as args is only a reference and the work runs later.
    return Prepared::later([wanted] {
      fs::AppDataFolder app = settings_folder();
      if (!app.ok()) return CommandOutcome::failure(app.error);
      const std::string folder = outside_runs_folder(app.path);
      Json out = Json::array();
      for (const std::string& id : wanted) {
        Json entry;
        entry["projectId"] = id;
        auto newest = newest_outside_run(folder, id);
        // A project without a readable line still gets its entry, with null, so the answer has as
        // many entries as the request.
        entry["run"] = newest ? std::move(*newest) : Json(nullptr);
        out.push_back(std::move(entry));
      }
      return CommandOutcome::success(std::move(out));
    });
  });
}

}  // namespace vellamir
