/*
 * Reads the window's settings file into SavedSettings and finds one project in it by id or name. A
 * record with unusable fields still gives a project, with defaults in their place, whereas a file
 * that can't be read or has the wrong outer shape gives an error sentence. Names are compared as
 * display_name shows them, so lookup and error lists agree. Text that goes into a message is first
 * made valid UTF-8, while the stored path and names keep their bytes.
 */
#include "lib/saved_projects.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "base/text.h"
#include "fsutil/atomic_write.h"
#include "lib/settings_safeguard.h"
#include "sync/kept_runs.h"

namespace vellamir {

namespace {

using Json = nlohmann::ordered_json;

// Bounds the window applies to the threads it lets the user choose.
constexpr int64_t kMinChosenThreads = 2;
constexpr int64_t kMaxChosenThreads = 32;

// A missing, non-string or blank path counts as no folder chosen. A usable path is returned as
// stored, with its outer spaces, since trimming serves just the blank test.
std::optional<std::string> folder_path(const Json& record, const char* key) {
  auto it = record.find(key);
  if (it == record.end() || !it->is_string()) return std::nullopt;
  const std::string& path = it->get_ref<const std::string&>();
  if (text::trim_white_space(path).empty()) return std::nullopt;
  return path;
}

// The last component of a path written with "/" or "\".
std::string folder_name(std::string_view path) {
  std::string_view trimmed = text::trim_white_space(path);
  while (!trimmed.empty() && (trimmed.back() == '/' || trimmed.back() == '\\')) trimmed.remove_suffix(1);
  // Nothing is left of a path made up of separators, such as "/", so the root is shown as "/"; an
  // empty path gives an empty name.
  if (trimmed.empty()) return path.empty() ? "" : "/";
  // With trailing separators gone, "/w/Quiet/" gives "Quiet"; a text without a separator is
  // returned whole.
  size_t cut = trimmed.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? trimmed : trimmed.substr(cut + 1));
}

// Trimmed usable names, first spelling of each kept; a stored scope that is
// not well-formed takes the default.
scan::SyncScope read_scope(const Json& record) {
  auto it = record.find("scope");
  // The scope is taken whole or not at all: a single folder entry that isn't a string also
  // discards the stored includeRootFiles. The checks are ordered so that a member is looked up
  // after it is known to exist.
  const bool valid =
      it != record.end() && it->is_object() && it->contains("includeRootFiles") &&
      (*it)["includeRootFiles"].is_boolean() && it->contains("folders") && (*it)["folders"].is_array() &&
      std::all_of((*it)["folders"].begin(), (*it)["folders"].end(), [](const Json& f) { return f.is_string(); });
  scan::SyncScope stored = scan::default_scope();
  if (valid) {
    stored.include_root_files = (*it)["includeRootFiles"].get<bool>();
    stored.folders.clear();
    for (const Json& folder : (*it)["folders"]) stored.folders.push_back(folder.get<std::string>());
  }
  // The default scope goes through the same filter as a stored one.
  scan::SyncScope out;
  out.include_root_files = stored.include_root_files;
  std::set<std::string> seen;
  for (const std::string& raw : stored.folders) {
    std::string name(text::trim_white_space(raw));
    if (scan::folder_name_problem(name) != scan::FolderNameProblem::kNone) continue;
    // Compared without ASCII case, so " Assets " followed by "assets" keeps just "Assets".
    // Unusable names were skipped above and don't claim a spelling.
    if (!seen.insert(text::ascii_lower(name)).second) continue;
    out.folders.push_back(std::move(name));
  }
  return out;
}

SavedProject read_project(const Json& record) {
  SavedProject p;
  auto id = record.find("id");
  if (id != record.end() && id->is_string()) p.id = id->get<std::string>();
  p.source = folder_path(record, "source");
  p.target = folder_path(record, "target");
  auto name = record.find("name");
  if (name != record.end() && name->is_string())
    p.name = name->get<std::string>();
  else if (p.source)
    p.name = folder_name(*p.source);
  p.scope = read_scope(record);
  // Nothing but a literal true confirms the target, and nothing but a literal false turns keep
  // off; a string, a number or null leaves the default.
  p.target_ack = record.value("targetAck", Json(false)) == Json(true);
  p.keep = record.value("keep", Json(true)) != Json(false);
  // A schedule this version cannot read counts as off.
  if (auto schedule = record.find("schedule"); schedule != record.end())
    if (auto parsed = parse_schedule(*schedule)) p.schedule = parsed.value();
  return p;
}

// The setting as a whole number from low to high, or the fallback when it is missing or not a
// finite number. A number out of range is moved to the nearer bound and doesn't take the fallback.
uint32_t read_limit(const Json& settings, const char* key, uint32_t low, uint32_t high, uint32_t fallback) {
  auto it = settings.find(key);
  if (it == settings.end() || !it->is_number() || !std::isfinite(it->get<double>())) return fallback;
  double rounded = std::round(it->get<double>());
  // Clamped while still a double, because casting a negative or huge double to uint32_t is
  // undefined.
  return static_cast<uint32_t>(std::clamp(rounded, double(low), double(high)));
}

void read_app_settings(const Json& file, SavedSettings& out) {
  const sync::KeepLimits defaults;
  Json settings = file.value("appSettings", Json::object());
  // An appSettings of another type is treated as empty, which keeps the lookups below from
  // throwing.
  if (!settings.is_object()) settings = Json::object();
  out.keep_runs = read_limit(settings, "keepRuns", 1, sync::kMaxKeepRuns, defaults.runs);
  out.keep_days = read_limit(settings, "keepDays", 1, sync::kMaxKeepDays, defaults.days);
  const bool multi = settings.value("multiThreaded", Json(true)) != Json(false);
  if (!multi) {
    // With multithreading off the stored thread count is ignored, even if it is valid. Otherwise
    // threads stays unset unless the file holds a finite number.
    out.threads = 1;
    return;
  }
  auto threads = settings.find("threads");
  if (threads != settings.end() && threads->is_number() && std::isfinite(threads->get<double>()))
    out.threads = static_cast<int64_t>(
        std::clamp(std::round(threads->get<double>()), double(kMinChosenThreads), double(kMaxChosenThreads)));
}

std::string in_quotes(std::string_view s) { return "\u201c" + text::to_valid_utf8(s) + "\u201d"; }

// "“A”, “B” (id 1), “B” (id 2)": ids only where a name repeats.
std::string list_projects(const std::vector<const SavedProject*>& projects) {
  // Counts the shown names first, because the first of two equal names needs its id as much as the
  // second.
  std::map<std::string, int> uses;
  for (const SavedProject* p : projects) ++uses[display_name(*p)];
  std::string out;
  for (const SavedProject* p : projects) {
    if (!out.empty()) out += ", ";
    out += in_quotes(display_name(*p));
    if (uses[display_name(*p)] > 1) out += " (id " + text::to_valid_utf8(p->id.empty() ? "none" : p->id) + ")";
  }
  return out;
}

}  // namespace

std::string display_name(const SavedProject& project) {
  std::string_view name = text::trim_white_space(project.name);
  if (!name.empty()) return std::string(name);
  // An untitled project without a source, or with an empty one, ends up with the fixed text.
  std::string from_source = project.source ? folder_name(*project.source) : "";
  return from_source.empty() ? "Untitled project" : from_source;
}

Result<SavedSettings, std::string> read_saved_settings(const std::string& path) {
  SavedSettings out;
  out.path = path;
  const std::string shown = text::to_valid_utf8(path);
  auto content = fs::read_file(path);
  if (!content.ok()) {
    if (content.error().is_not_found()) {
      // Still called with nothing to read, because it fills in the default keep limits;
      // SavedSettings itself starts them at 0.
      read_app_settings(Json::object(), out);
      return out;
    }
    return "Couldn't read the settings file " + shown + ": " + content.error().text();
  }
  // A blank file counts as a missing one and must be caught before the parse, which would report
  // it as damaged.
  if (classify_settings_text(*content) == SettingsText::kBlank) {
    read_app_settings(Json::object(), out);
    return out;
  }
  auto file = parse_settings_object(*content);
  if (!file)
    return "The settings file " + shown +
           " is damaged: it does not hold one JSON object. It was left as it is; open the window to keep a copy "
           "and start afresh.";
  // A missing project list is fine and leaves the projects empty, but one that is present and not
  // an array is an error, null included.
  auto projects = file->find("projects");
  if (projects != file->end()) {
    if (!projects->is_array())
      return "The settings file " + shown +
             " is damaged: its project list is not a list. It was left as it is; open the window to keep a copy "
             "and start afresh.";
    // Entries that aren't objects are skipped, so positions in projects can differ from positions
    // in the file.
    for (const Json& record : *projects)
      if (record.is_object()) out.projects.push_back(read_project(record));
  }
  read_app_settings(*file, out);
  return out;
}

Result<SavedProject, std::string> find_saved_project(const SavedSettings& settings, std::string_view wanted) {
  std::vector<const SavedProject*> all;
  // These pointers lead into settings and are used within this call; the project found is returned
  // as a copy.
  for (const SavedProject& p : settings.projects) all.push_back(&p);
  if (all.empty())
    return "There are no saved projects in " + text::to_valid_utf8(settings.path) +
           ". Add the project in the window first.";
  // Ids are tried over the whole list before names, so an id wins over another project that has
  // the same text as its name. The match is exact, without trimming, and an empty id can't be
  // asked for.
  for (const SavedProject* p : all)
    if (!p->id.empty() && p->id == wanted) return *p;
  // Shown names are trimmed, so the wanted one is too; case still counts, and "game" doesn't find
  // "Game".
  const std::string name(text::trim_white_space(wanted));
  std::vector<const SavedProject*> named;
  for (const SavedProject* p : all)
    if (display_name(*p) == name) named.push_back(p);
  if (named.size() == 1) return *named.front();
  if (named.empty())
    return "No saved project is named " + in_quotes(wanted) +
           " or has that id. The projects are: " + list_projects(all) + ".";
  // These projects share one shown name, so list_projects adds the id to each of them.
  return "More than one saved project is named " + in_quotes(name) +
         "; name it by its id instead: " + list_projects(named) + ".";
}

}  // namespace vellamir
