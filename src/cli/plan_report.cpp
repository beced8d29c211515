/*
 * Prints a plan and a sync result as text for people, from JSON summaries. Small lookup helpers
 * give zero, an empty text or an empty object for a missing field, so the printing code can read
 * fields without checking for each key. print_plan and print_sync_report write to the given
 * stream, while describe_mass_deletion, plan_deletions and describe_deletions hand back counts and
 * sentences that a caller can put into a question or a refusal.
 */
#include "cli/plan_report.h"

#include <string>
#include <vector>

#include "cli/text_format.h"

namespace vellamir::cli {

namespace {

// find() on a value that is not an object gives end(), so a lookup in a null or in the empty
// object from member() also ends in 0.
uint64_t number(const nlohmann::ordered_json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return 0;
  return it->get<uint64_t>();
}

// Copies nothing: the reference points into object, or to one shared empty object when the key is
// missing, so object has to outlive it. A key that is present with null or another type comes back
// as it is, which is why callers test is_array() or is_object() where it matters.
const nlohmann::ordered_json& member(const nlohmann::ordered_json& object, const char* key) {
  static const nlohmann::ordered_json kEmpty = nlohmann::ordered_json::object();
  auto it = object.find(key);
  return it == object.end() ? kEmpty : *it;
}

std::string text(const nlohmann::ordered_json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Measures with text_width and not by the number of bytes. A text that is already wide enough
// comes back whole, never cut.
std::string pad(std::string s, size_t width) {
  size_t w = text_width(s);
  if (w < width) s.append(width - w, ' ');
  return s;
}

std::string pad_left(std::string s, size_t width) {
  size_t w = text_width(s);
  return w < width ? std::string(width - w, ' ') + s : s;
}

// An unknown reason gives an empty text. "moved" is not handled here because its text needs the
// old path, which print_plan adds.
const char* reason_text(const std::string& reason) {
  if (reason == "new") return "New in source";
  if (reason == "size") return "Size differs";
  if (reason == "mtime") return "Timestamp differs";
  if (reason == "type") return "File/folder type conflict";
  if (reason == "extra") return "Not in source";
  if (reason == "case") return "Name differs only in letter case \u2014 renamed";
  return "";
}

std::string describe_scope(const nlohmann::ordered_json& scope) {
  std::string folders;
  for (const auto& f : member(scope, "folders")) {
    if (!f.is_string()) continue;
    if (!folders.empty()) folders += ", ";
    folders += f.get<std::string>();
  }
  // Comparing with true also covers a missing key, since the empty object from member() is not
  // equal to true.
  bool root_files = member(scope, "includeRootFiles") == true;
  if (folders.empty()) return root_files ? "the files at the root only" : "nothing";
  return root_files ? folders + " and the files at the root" : folders;
}

// Keeps the rows in fixed columns: "1 file, 0 folders" is 17 wide and gets 5 spaces in front to
// fill 22.
void print_counter(std::ostream& out, const char* label, const nlohmann::ordered_json& counter,
                   bool with_dirs = false) {
  std::string count = counted(number(counter, "files"), "file");
  if (with_dirs) count += ", " + counted(number(counter, "dirs"), "folder");
  out << "  " << pad(label, 11) << pad_left(count, 22) << "  "
      << format_size(static_cast<double>(number(counter, "bytes"))) << "\n";
}

// "Assets", "Assets and Packages", "Assets, Packages and ProjectSettings".
std::string joined_names(const nlohmann::ordered_json& names) {
  std::vector<std::string> list;
  for (const auto& n : names)
    if (n.is_string()) list.push_back(n.get<std::string>());
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) {
    // The strings were collected first so that the last one is known here: of three names, i = 1
    // gets a comma and i = 2 gets " and ".
    if (i > 0) out += i + 1 == list.size() ? " and " : ", ";
    out += list[i];
  }
  return out;
}

void print_paths(std::ostream& out, const nlohmann::ordered_json& paths, uint64_t count) {
  for (const auto& p : paths)
    if (p.is_string()) out << "    " << p.get<std::string>() << "\n";
  // count is the full number, while paths may hold fewer: 5 found and 3 listed gives "... and 2
  // more". Testing for a greater count also keeps the unsigned subtraction from wrapping.
  if (paths.is_array() && count > paths.size())
    out << "    ... and " << format_integer(count - paths.size()) << " more\n";
}

void print_meta_check(std::ostream& out, const nlohmann::ordered_json& check) {
  const uint64_t missing = number(check, "assetsWithoutMeta");
  const uint64_t orphans = number(check, "metaWithoutAsset");
  if (missing == 0 && orphans == 0) return;
  out << "\nAsset/.meta check:\n";
  if (missing > 0) {
    out << "  " << counted(missing, "asset") << " without a .meta file. "
        << "Unity will give these assets new identities; references to them will break.\n";
    print_paths(out, member(check, "assetsWithoutMetaPaths"), missing);
  }
  if (orphans > 0) {
    out << "  " << counted(orphans, ".meta file") << " without an asset:\n";
    print_paths(out, member(check, "metaWithoutAssetPaths"), orphans);
  }
}

}  // namespace

std::optional<std::string> describe_mass_deletion(const nlohmann::ordered_json& summary) {
  const auto& verdict = member(summary, "massDeletion");
  // A null verdict and a missing key both end here and mean that there is nothing to say.
  if (!verdict.is_object()) return std::nullopt;
  const std::string reason = text(verdict, "reason");
  const std::string deletes = "the sync would delete " + counted(number(verdict, "deleteFiles"), "file") + " of the " +
                              format_integer(number(verdict, "targetFiles")) + " in the target.";
  if (reason == "emptySource")
    return "The source has no files in the scope: " + deletes + " Is the source folder empty or not mounted?";
  if (reason == "missingScopeFolder") {
    const auto& folders = member(verdict, "missingFolders");
    const std::string noun = folders.size() == 1 ? " folder" : " folders";
    return "The source has no files in the " + joined_names(folders) + noun + ": " + deletes +
           " Is this the right source folder?";
  }
  // Other reasons reuse the sentence: "the sync would delete 6 files of the 10 in the target."
  // gets a capital T, loses its full stop and goes on with ", more than half."
  std::string sentence = deletes;
  sentence[0] = 'T';
  return sentence.substr(0, sentence.size() - 1) + ", more than half. Is this the right source folder?";
}

PlanDeletions plan_deletions(const nlohmann::ordered_json& summary) {
  PlanDeletions d;
  const auto& deletes = member(summary, "delete");
  d.files = number(deletes, "files");
  d.folders = number(deletes, "dirs");
  // Replacements are counted by walking the entries, so a summary without entries gives 0.
  for (const auto& entry : member(summary, "entries"))
    if (text(entry, "reason") == "type") ++d.replaced;
  return d;
}

// Empty when nothing is deleted or replaced. With 1 file, no folders and 2 replacements it is "1
// file and 0 folders, and replace 2 entries of another kind (file/folder)".
std::string describe_deletions(const PlanDeletions& d) {
  std::string parts;
  if (d.files > 0 || d.folders > 0) {
    parts = counted(d.files, "file") + " and " + counted(d.folders, "folder");
  }
  if (d.replaced > 0) {
    if (!parts.empty()) parts += ", and ";
    parts += "replace " + counted(d.replaced, "entry", "entries") + " of another kind (file/folder)";
  }
  return parts;
}

void print_plan(std::ostream& out, const nlohmann::ordered_json& summary, bool list, bool keeping) {
  out << "Source: " << text(summary, "source") << "\n";
  out << "Target: " << text(summary, "target") << "\n";
  out << "Scope:  " << describe_scope(member(summary, "scope")) << "\n";
  out << "Scanned in " << format_duration_ms(static_cast<double>(number(summary, "scanMs"))) << " with "
      << counted(number(summary, "scanThreads"), "thread") << ".\n\n";

  print_counter(out, "New", member(summary, "copy"));
  print_counter(out, "Changed", member(summary, "update"));
  print_counter(out, "To verify", member(summary, "verify"));
  print_counter(out, "Delete", member(summary, "delete"), /*with_dirs=*/true);
  print_counter(out, "Unchanged", member(summary, "unchanged"));
  // The rows above are printed even at zero; this one appears only when files move.
  if (number(member(summary, "move"), "files") > 0) print_counter(out, "Move", member(summary, "move"));
  uint64_t total_entries = number(summary, "totalEntries");
  if (total_entries == 0) {
    out << "\nNothing to do: the target already mirrors the source.\n";
  } else {
    out << "\n"
        << counted(total_entries, "change") << ", " << format_size(static_cast<double>(number(summary, "totalBytes")))
        << " to copy or compare.\n";
  }
  const auto& kept = member(summary, "keepAdds");
  // Needs both a run that keeps, as the caller says, and files to keep.
  if (keeping && number(kept, "files") > 0) {
    out << "Kept for undo: " << counted(number(kept, "files"), "file") << ", "
        << format_size(static_cast<double>(number(kept, "bytes"))) << ".\n";
  }

  if (auto verdict = describe_mass_deletion(summary)) out << "\nMass deletion: " << *verdict << "\n";
  print_meta_check(out, member(summary, "metaCheck"));

  const auto& warnings = member(summary, "warnings");
  if (warnings.is_array() && !warnings.empty()) {
    out << "\nWarnings (" << format_integer(warnings.size()) << "):\n";
    for (const auto& w : warnings)
      if (w.is_string()) out << "  " << w.get<std::string>() << "\n";
  }

  if (list && total_entries > 0) {
    const auto& entries = member(summary, "entries");
    out << "\nEntries:\n";
    for (const auto& e : entries) {
      bool dir = member(e, "isDir") == true;
      std::string line = "  " + pad(text(e, "action"), 8) + text(e, "path") + (dir ? "/" : "");
      const std::string reason = text(e, "reason");
      // A folder moved whole carries the bytes of its files.
      if (!dir || reason == "moved") line += "  " + format_size(static_cast<double>(number(e, "size")));
      line +=
          "  (" +
          (reason == "moved" ? "Moved from " + text(e, "from") + (dir ? "/" : "") : std::string(reason_text(reason))) +
          ")";
      out << line << "\n";
    }
    // The flag says that entries was cut short, so its size is both the limit to name and the part
    // to take off the total.
    if (member(summary, "entriesTruncated") == true)
      out << "  ... and " << format_integer(total_entries - entries.size())
          << " more entries not listed (the plan lists at most " << format_integer(entries.size()) << ")\n";
  }
}

void print_sync_report(std::ostream& out, const nlohmann::ordered_json& result) {
  uint64_t error_count = number(result, "errorCount");
  bool cancelled = member(result, "cancelled") == true;
  std::string duration = format_duration_ms(static_cast<double>(number(result, "durationMs")));
  // A cancel goes before errors: a run with both is headed "Cancelled after", and its errors are
  // still listed below.
  if (cancelled)
    out << "Cancelled after " << duration;
  else if (error_count > 0)
    out << "Finished with errors in " << duration;
  else
    out << "Synced in " << duration;
  out << " with " << counted(number(result, "threads"), "thread") << ".\n";

  struct Row {
    const char* label;
    const char* key;
  };
  const Row rows[] = {{"Copied", "copied"},
                      {"Updated", "updated"},
                      {"Verified, same", "verifiedIdentical"},
                      {"Verified, changed", "verifiedChanged"},
                      {"Deleted files", "deletedFiles"},
                      {"Deleted folders", "deletedDirs"}};
  for (const Row& row : rows)
    out << "  " << pad(row.label, 18) << pad_left(format_integer(number(result, row.key)), 12) << "\n";
  if (number(result, "moved") > 0)
    out << "  " << pad("Moved", 18) << pad_left(format_integer(number(result, "moved")), 12) << "\n";
  out << "  " << pad("Written", 18) << pad_left(format_size(static_cast<double>(number(result, "bytesWritten"))), 12)
      << "\n";
  const auto& fallbacks = member(result, "moveFallbacks");
  if (fallbacks.is_array() && !fallbacks.empty()) {
    out << "\n" << counted(fallbacks.size(), "move") << " copied instead:\n";
    for (const auto& f : fallbacks) out << "  " << text(f, "path") << ": " << text(f, "message") << "\n";
  }

  const auto& errors = member(result, "errors");
  if (error_count > 0) {
    out << "\n" << counted(error_count, "error") << ":\n";
    for (const auto& e : errors) {
      std::string path = text(e, "path");
      // An error may come without a path; then the message stands alone, without a colon in front.
      out << "  " << (path.empty() ? "" : path + ": ") << text(e, "message") << "\n";
    }
    // The heading gives the full count, while errors may be shorter: 12 errors with 10 listed end
    // in "... and 2 more not listed".
    if (error_count > errors.size())
      out << "  ... and " << format_integer(error_count - errors.size()) << " more not listed\n";
  }
}

}  // namespace vellamir::cli
