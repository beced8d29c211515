/*
 * Finds, describes, measures and deletes the run folders kept in a target. The functions that take
 * a path open the target without following a link, then go through open_runs_folder, which tells a
 * runs folder that is missing from one that cannot be used. Below it a folder counts as a run only
 * when is_run_id accepts its name, and that name also supplies the start time. read_runs joins the
 * names with their journals and returns the runs oldest first; prune_kept_runs and
 * default_undo_run walk that list from the back and depend on its order.
 */
#include "sync/kept_runs.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>

#include "fsutil/file_ops.h"
#include "sync/path_guards.h"

namespace vellamir::sync {

namespace {

// "YYYYMMDDTHHMMSSmmmZ-" + six hexadecimal digits
constexpr size_t kRunIdLength = 26;

// An empty view passes, so is_run_id checks the length before it cuts the id into slices.
bool digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Expects digits only, which run_id_time_ms ensures through is_run_id. Its longest slice is the
// four-digit year, so the int cannot overflow.
int number(std::string_view s) {
  int n = 0;
  for (char c : s) n = n * 10 + (c - '0');
  return n;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day last, so January and February belong to
  // the year before. For 2026-12-16 the year stays 2026, era is 5, yoe 26, doy 275 + 15 = 290 and
  // doe 9786; the result is 730485 + 9786 - 719468 = 20803.
  y -= m <= 2;
  // Integer division truncates toward zero, so a negative year is shifted by 399 first; that
  // rounds down and keeps yoe within 0 to 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Civil {
  int64_t year;
  unsigned month, day;
};

// The inverse of days_from_civil. 20803 becomes z 740271, era 5, doe 9786, yoe 26, doy 290 and mp
// 9, which gives day 290 - 275 + 1 = 16, month 12 and year 2026.
Civil civil_from_days(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

// The link test comes first, so an error that counts as both a link and not a folder is reported
// as a link. `is_file` comes from a separate look at the entry, for an open error that does not
// itself say that a file is in the way.
std::string folder_problem(const std::string& path, const fs::OsError& error, bool is_file) {
  if (error.is_link()) {
    return "\"" + path +
           "\" is a symbolic link / junction, which Vellamir never follows: move it away to keep or undo runs here.";
  }
  if (error.is_not_folder() || is_file) {
    return "\"" + path + "\" is a file where Vellamir keeps its runs: move it away to keep or undo runs here.";
  }
  return "Cannot open \"" + path + "\": " + error.text();
}

// Opens (or makes) the folder `name` in `parent`, refusing a link or file.
fs::Result<fs::Folder> open_own_folder(const fs::Folder& parent, const std::string& name, bool create) {
  auto opened = parent.open_beneath(name);
  if (!opened.ok() && opened.error().is_not_found() && create) {
    fs::Status made = parent.make_folder(name);
    // Another process may make the folder between the failed open and this call. That is accepted,
    // and the second open decides whether what stands there now can be used.
    if (!made.ok() && !made.error().already_exists()) return made.error();
    opened = parent.open_beneath(name);
  }
  return opened;
}

struct Measured {
  uint64_t bytes = 0;
  uint64_t files = 0;
};

// Sums the sizes of every file below `folder`, never following a link.
void measure(const fs::Folder& folder, Measured& out, int depth = 0) {
  // Bounds the recursion, and with it the stack; anything deeper adds nothing to the sums.
  if (depth > 4096) return;
  std::vector<fs::FolderEntry> entries;
  // A folder that cannot be listed adds nothing and does not stop the walk, so the sums cover what
  // could be read.
  if (!folder.list(entries).ok()) return;
  for (const fs::FolderEntry& entry : entries) {
    if (entry.kind == fs::EntryKind::kFolder) {
      auto child = folder.open_beneath(entry.name);
      if (child.ok()) measure(*child, out, depth + 1);
    } else if (entry.kind == fs::EntryKind::kFile) {
      auto meta = folder.child_metadata(entry.name);
      if (meta.ok()) {
        out.bytes += meta->size;
        out.files += 1;
      }
    }
  }
}

// Only what the run kept, not its journal.
void measure_files(const fs::Folder& run_folder, Measured& out) {
  auto files = run_folder.open_beneath(kKeptFilesFolderName);
  if (files.ok()) measure(*files, out);
}

fs::Status remove_run(const fs::Folder& runs_folder, const std::string& id) {
  fs::Status removed = fs::remove_tree_at(runs_folder, id);
  // A run that is already gone counts as removed, so two removals of the same run do not end in an
  // error.
  if (removed.ok() || removed.error().is_not_found()) return {};
  (void)fs::make_tree_writable_at(runs_folder, id);
  // Write-protected entries can make the first attempt fail, so the tree is made writable before
  // this second one. Only the second attempt's error reaches the caller.
  removed = fs::remove_tree_at(runs_folder, id);
  if (removed.ok() || removed.error().is_not_found()) return {};
  return removed;
}

// Runs as the runs folder lists them, read from disk.
std::vector<KeptRun> read_runs(const fs::Folder& runs_folder, bool measure_space) {
  std::vector<fs::FolderEntry> entries;
  (void)runs_folder.list(entries);
  std::vector<KeptRun> runs;
  for (const fs::FolderEntry& entry : entries) {
    if (entry.kind != fs::EntryKind::kFolder || !is_run_id(entry.name)) continue;
    KeptRun run;
    run.id = entry.name;
    // Taken from the name before anything is opened, so a run whose folder or journal cannot be
    // read still has an age to be pruned by.
    run.started_ms = run_id_time_ms(run.id);
    auto folder = runs_folder.open_beneath(entry.name);
    // An unreadable run is listed with its problem instead of being dropped; it can then be shown
    // to the user and still be pruned.
    if (!folder.ok()) {
      run.problem = "Cannot open the run's folder: " + folder.error().text();
      runs.push_back(std::move(run));
      continue;
    }
    if (measure_space) {
      Measured measured;
      measure_files(*folder, measured);
      run.kept_bytes = measured.bytes;
      run.kept_files = measured.files;
    }
    auto journal = read_journal(*folder);
    if (!journal.ok()) {
      run.problem = "Cannot read the run's journal: " + journal.error().text();
      runs.push_back(std::move(run));
      continue;
    }
    run.damaged = std::move(journal->damaged);
    run.complete = journal->ended;
    std::set<std::string> unknown;
    for (const JournalRecord& record : journal->records) {
      // The record must carry the folder's own id, so a journal that sits under another run's name
      // does not give this run a kind. Without a match `kind` stays empty.
      if (record.kind == RecordKind::kRun && run.kind.empty() && record.run_id == run.id) {
        run.kind = record.run_kind;
        if (is_run_id(record.undoes)) run.undoes = record.undoes;
      }
      if (record.kind == RecordKind::kUnknown) unknown.insert(record.kind_name);
    }
    run.unknown_kinds.assign(unknown.begin(), unknown.end());
    run.counts = count_records(journal->records);
    runs.push_back(std::move(run));
  }
  // Ids start with a fixed-width UTC time, so text order is time order; within one millisecond the
  // random digits decide.
  std::sort(runs.begin(), runs.end(), [](const KeptRun& a, const KeptRun& b) { return a.id < b.id; });
  // A second pass, because an undo can mark another run only once the whole list is there. An
  // unfinished undo marks nothing, which leaves its run open to being undone again.
  for (const KeptRun& run : runs) {
    if (run.kind != "undo" || !run.complete || run.undoes.empty()) continue;
    for (KeptRun& other : runs) {
      // An undo can only have worked on an earlier run, so a record that names its own run or a
      // later one is ignored.
      if (other.id == run.undoes && other.id < run.id) other.undone = true;
    }
  }
  return runs;
}

}  // namespace

std::vector<KeptRun> list_runs(const fs::Folder& runs_folder, bool measure) { return read_runs(runs_folder, measure); }

std::string new_run_id(std::chrono::system_clock::time_point start) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(start.time_since_epoch()).count();
  const int64_t seconds = ms / 1000;
  const int64_t days = seconds / 86400;
  // The rest within the day, in seconds: for 09:10:00 it is 33000, so 33000 / 3600 = 9 hours, 550
  // % 60 = 10 minutes and 0 seconds.
  const int64_t in_day = seconds % 86400;
  const Civil date = civil_from_days(days);
  char text[40];
  std::snprintf(text, sizeof text, "%04d%02u%02uT%02d%02d%02d%03dZ-", static_cast<int>(date.year), date.month, date.day,
                static_cast<int>(in_day / 3600), static_cast<int>(in_day / 60 % 60), static_cast<int>(in_day % 60),
                static_cast<int>(ms % 1000));
  // The random part keeps two runs that start in the same millisecond apart. The upper bound
  // 0xffffff fits six hexadecimal digits, so the id keeps the length is_run_id asks for.
  std::random_device device;
  std::uniform_int_distribution<uint32_t> pick(0, 0xffffff);
  char random[8];
  std::snprintf(random, sizeof random, "%06x", pick(device));
  return std::string(text) + random;
}

bool is_run_id(std::string_view id) {
  // The length is 8 date digits, T, 9 time digits, Z, a dash and 6 hexadecimal digits: 26.
  // Checking it first keeps the fixed indexes below in range.
  if (id.size() != kRunIdLength) return false;
  if (!digits(id.substr(0, 8)) || id[8] != 'T' || !digits(id.substr(9, 9)) || id[18] != 'Z' || id[19] != '-') {
    return false;
  }
  // Lower case only, as %06x writes it; the same digits in upper case are not a run id.
  return std::all_of(id.begin() + 20, id.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

int64_t run_id_time_ms(std::string_view id) {
  // A name that is not a run id gives 0, the same value as the start of 1970, so callers check
  // is_run_id first.
  if (!is_run_id(id)) return 0;
  const int64_t days = days_from_civil(number(id.substr(0, 4)), number(id.substr(4, 2)), number(id.substr(6, 2)));
  const int64_t seconds =
      days * 86400 + number(id.substr(9, 2)) * 3600 + number(id.substr(11, 2)) * 60 + number(id.substr(13, 2));
  return seconds * 1000 + number(id.substr(15, 3));
}

RunsFolder open_runs_folder(const fs::Folder& target, const std::string& target_root, bool create) {
  RunsFolder result;
  const std::string keep_path = join_relative(target_root, kKeepFolderName);
  auto keep = open_own_folder(target, std::string(kKeepFolderName), create);
  if (!keep.ok()) {
    // Without `create`, a missing folder only means that nothing was kept yet and is no error.
    // With `create`, the same error is a failure and gets a message.
    if (keep.error().is_not_found() && !create) {
      result.missing = true;
    } else {
      auto meta = target.child_metadata(std::string(kKeepFolderName));
      result.message = folder_problem(keep_path, keep.error(), meta.ok() && meta->is_file());
    }
    return result;
  }
  const std::string runs_path = join_relative(keep_path, kRunsFolderName);
  // Opened beneath the folder just opened, not by its path from the root, so both steps work on
  // the same keep folder even if its name is changed meanwhile.
  auto runs = open_own_folder(*keep, std::string(kRunsFolderName), create);
  if (!runs.ok()) {
    if (runs.error().is_not_found() && !create) {
      result.missing = true;
    } else {
      auto meta = keep->child_metadata(std::string(kRunsFolderName));
      result.message = folder_problem(runs_path, runs.error(), meta.ok() && meta->is_file());
    }
    return result;
  }
  result.folder = std::move(runs.value());
  return result;
}

RunCounts count_records(const std::vector<JournalRecord>& records) {
  RunCounts c;
  for (const JournalRecord& r : records) {
    // With no default case, a compiler that warns about unhandled enum values points here when a
    // kind is added. Restored folders count as created and removed ones as deleted, so a sync and
    // an undo share the same counters.
    switch (r.kind) {
      case RecordKind::kFileCreated:
        ++c.files_created;
        break;
      case RecordKind::kFileReplaced:
        ++c.files_replaced;
        break;
      case RecordKind::kFileDeleted:
        ++c.files_deleted;
        break;
      case RecordKind::kFolderCreated:
      case RecordKind::kFolderRestored:
        ++c.folders_created;
        break;
      case RecordKind::kFolderDeleted:
      case RecordKind::kFolderRemoved:
        ++c.folders_deleted;
        break;
      case RecordKind::kCaseRenamed:
        ++c.case_renamed;
        break;
      case RecordKind::kTimesSet:
        ++c.times_set;
        break;
      case RecordKind::kFileMoved:
        ++c.files_moved;
        break;
      case RecordKind::kFolderMoved:
        ++c.folders_moved;
        break;
      // These records describe no change that can be counted; unknown kinds are reported through
      // `unknown_kinds` instead.
      case RecordKind::kRun:
      case RecordKind::kEnd:
      case RecordKind::kUnknown:
        break;
    }
  }
  return c;
}

KeptRunList list_kept_runs(const std::string& target_root) {
  KeptRunList list;
  auto target = fs::Folder::open_nofollow(target_root);
  if (!target.ok()) {
    list.message = target.error().is_not_found()
                       ? "The target folder \"" + target_root + "\" does not exist."
                       : "Cannot open the target folder \"" + target_root + "\": " + target.error().text();
    return list;
  }
  RunsFolder runs = open_runs_folder(*target, target_root, false);
  if (!runs.message.empty()) {
    list.message = runs.message;
    return list;
  }
  // Nothing kept yet is a valid answer: an empty list with no message.
  if (runs.missing) return list;
  list.runs = read_runs(runs.folder, true);
  return list;
}

const KeptRun* default_undo_run(const KeptRunList& list) {
  // The result points into `list.runs`, so the list must outlive it. With run A and a later
  // unfinished undo B of A, the walk meets B first and returns A.
  for (auto it = list.runs.rbegin(); it != list.runs.rend(); ++it) {
    if (it->undone) continue;
    if (it->kind == "undo" && !it->complete && !it->undoes.empty()) {
      for (const KeptRun& run : list.runs) {
        if (run.id == it->undoes) return &run;
      }
    }
    // Also reached when the run an unfinished undo names is no longer in the list; then the undo
    // itself is returned.
    return &*it;
  }
  return nullptr;
}

PruneOutcome prune_kept_runs(const fs::Folder& runs_folder, const std::vector<KeptRun>& runs, const KeepLimits& limits,
                             std::chrono::system_clock::time_point now, bool new_run_follows) {
  PruneOutcome outcome;
  const int64_t now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // Widened before multiplying: in 32 bits the product would wrap from 50 days on, as 50 *
  // 86,400,000 exceeds 4,294,967,295.
  const int64_t oldest_ms = now_ms - static_cast<int64_t>(limits.days) * 86'400'000;
  // A limit of 5 leaves room for 4 when a new run follows. A limit of 1 or 0 then gives 0, and the
  // comparison keeps the unsigned subtraction from wrapping.
  const size_t room = limits.runs > (new_run_follows ? 1u : 0u) ? limits.runs - (new_run_follows ? 1 : 0) : 0;
  size_t kept = 0;
  // Newest first: the newest runs that are neither undone nor too old stay.
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
    // An undone or outdated run takes no room. With room for 2 and the newest of four recent runs
    // undone, that one goes, the next two stay and the oldest goes.
    const bool stays = !it->undone && it->started_ms >= oldest_ms && kept < room;
    if (stays) {
      ++kept;
      continue;
    }
    fs::Status removed = remove_run(runs_folder, it->id);
    if (removed.ok()) {
      outcome.removed.push_back(it->id);
    } else {
      // A failure does not end the loop, so one stuck run does not keep the others from being
      // pruned.
      outcome.failures.push_back("Cannot remove the kept run " + it->id + ": " + removed.error().text());
    }
  }
  return outcome;
}

PruneOutcome prune_kept_runs(const std::string& target_root, const KeepLimits& limits,
                             std::chrono::system_clock::time_point now, bool new_run_follows) {
  auto target = fs::Folder::open_nofollow(target_root);
  if (!target.ok()) return {};
  RunsFolder runs = open_runs_folder(*target, target_root, false);
  // The folder is invalid both when it is missing and when it is refused; either way the outcome
  // is empty and nothing is removed.
  if (!runs.folder.valid()) return {};
  return prune_kept_runs(runs.folder, read_runs(runs.folder, false), limits, now, new_run_follows);
}

KeptSpace measure_kept_space(const std::string& target_root) {
  KeptSpace space;
  auto target = fs::Folder::open_nofollow(target_root);
  if (!target.ok()) {
    // A target that does not exist holds nothing, so it gives zeros without a message.
    if (!target.error().is_not_found()) {
      space.message = "Cannot open the target folder \"" + target_root + "\": " + target.error().text();
    }
    return space;
  }
  RunsFolder runs = open_runs_folder(*target, target_root, false);
  if (!runs.message.empty()) space.message = runs.message;
  if (!runs.folder.valid()) return space;
  std::vector<fs::FolderEntry> entries;
  (void)runs.folder.list(entries);
  for (const fs::FolderEntry& entry : entries) {
    if (entry.kind != fs::EntryKind::kFolder || !is_run_id(entry.name)) continue;
    // Journals are not read here, so a run with a damaged journal still counts toward the space.
    auto folder = runs.folder.open_beneath(entry.name);
    if (!folder.ok()) continue;
    Measured measured;
    measure_files(*folder, measured);
    space.bytes += measured.bytes;
    space.files += measured.files;
    space.runs += 1;
  }
  return space;
}

std::optional<std::string> clear_kept_runs(const std::string& target_root) {
  auto target = fs::Folder::open_nofollow(target_root);
  if (!target.ok()) {
    if (target.error().is_not_found()) return std::nullopt;
    return "Cannot open the target folder \"" + target_root + "\": " + target.error().text();
  }
  RunsFolder runs = open_runs_folder(*target, target_root, false);
  if (!runs.message.empty()) return runs.message;
  if (!runs.folder.valid()) return std::nullopt;
  std::vector<fs::FolderEntry> entries;
  (void)runs.folder.list(entries);
  // The names were listed before the first removal, so deleting does not disturb the walk. The
  // first failure ends it; runs removed up to then stay removed.
  for (const fs::FolderEntry& entry : entries) {
    if (entry.kind != fs::EntryKind::kFolder || !is_run_id(entry.name)) continue;
    fs::Status removed = remove_run(runs.folder, entry.name);
    if (!removed.ok()) return "Cannot remove the kept run " + entry.name + ": " + removed.error().text();
  }
  return std::nullopt;
}

}  // namespace vellamir::sync
