#include "lib/inspect_project.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "base/text.h"
#include "fsutil/metadata.h"
#include "fsutil/paths.h"
#include "fsutil/walk_dir.h"
#include "lib/command_args.h"
#include "scan/compare_key.h"
#include "scan/resolve_folder.h"
#include "scan/sync_scope.h"

namespace vellamir {

namespace {

constexpr std::string_view kVersionPrefix = "m_EditorVersion:";
// The real file is a few hundred bytes; anything far larger is not one and
// must not be read into memory whole.
constexpr size_t kMaxVersionFileBytes = 1 << 20;

bool is_blank(std::string_view p) { return text::trim_white_space(p).empty(); }

// A path with a NUL byte cannot be handed to the system: it would name a
// shorter path than the one given.
bool is_usable_path(const std::string& p) { return p.find('\0') == std::string::npos; }

// Through the path: a link to a folder counts as the folder.
bool is_real_folder(const std::string& path) {
  auto meta = fs::metadata(path);
  return meta.ok() && meta->is_folder();
}

struct Listing {
  bool is_empty = false;
  std::vector<std::string> folders;
};

// The immediate sub-folders. A link to a folder, or the root of another
// mount, is not a folder of the project and is left out.
Listing list_folder(const std::string& path) {
  Listing listing;
  auto dir = fs::WalkDir::open(path);
  if (!dir.ok()) return listing;
  size_t entries = 0;
  fs::WalkEntry entry;
  std::vector<std::string> candidates;
  while (dir->next(entry)) {
    // What syncs kept is no content of the folder.
    if (!entry.error && scan::is_keep_folder(entry.name)) continue;
    ++entries;
    if (entry.error || entry.kind != fs::EntryKind::kFolder) continue;
    if (!scan::is_valid_utf8(entry.name)) continue;
    candidates.emplace_back(entry.name);
  }
  // A listing that broke off still yielded an item: the error itself.
  listing.is_empty = entries == 0 && !dir->error();
  for (auto& name : candidates) {
    auto meta = dir->child_metadata(name);
    if (meta.ok() && meta->is_folder()) listing.folders.push_back(std::move(name));
  }
  return listing;
}

// Case-insensitive order, then the names themselves, so the order is total
// and does not depend on the listing.
void sort_names(std::vector<std::string>& names) {
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(names.size());
  for (auto& name : names) keyed.emplace_back(scan::lower_case(name), std::move(name));
  std::sort(keyed.begin(), keyed.end());
  names.clear();
  for (auto& [key, name] : keyed) names.push_back(std::move(name));
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The whole content of a small regular file; nothing for anything else (a
// pipe or a device would block or never end).
std::optional<std::string> read_small_file(const std::string& path) {
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::is_regular_file(status)) return std::nullopt;
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::nullopt;
  std::string content;
  char buffer[16 * 1024];
  for (;;) {
    size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
    content.append(buffer, n);
    if (content.size() > kMaxVersionFileBytes) return std::nullopt;
    if (n < sizeof buffer) break;
  }
  if (std::ferror(file.get())) return std::nullopt;
  return content;
}

}  // namespace

std::optional<std::string> parse_project_version(std::string_view text) {
  for (;;) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = text::trim_white_space(line);
    if (line.starts_with(kVersionPrefix)) {
      std::string_view version = text::trim_white_space(line.substr(kVersionPrefix.size()));
      if (!version.empty()) return std::string(version);
    }
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return std::nullopt;
}

ProjectInfo inspect_project(const std::string& path) {
  ProjectInfo info;
  info.path = path;
  // A path with a NUL byte names no folder and compares equal to none.
  if (is_blank(path) || !is_usable_path(path)) return info;
  // The untrimmed path, whether or not it exists: a folder that does not
  // exist yet compares through its nearest existing ancestor.
  info.compare_path = scan::compare_key(scan::resolve_folder(path));
  if (!is_real_folder(path)) return info;
  info.exists = true;

  Listing listing = list_folder(path);
  info.is_empty = listing.is_empty;
  sort_names(listing.folders);
  info.root_dirs = std::move(listing.folders);

  info.is_unity_project = is_real_folder(fs::join(path, "Assets")) && is_real_folder(fs::join(path, "ProjectSettings"));

  auto content = read_small_file(fs::join(fs::join(path, "ProjectSettings"), "ProjectVersion.txt"));
  if (content && scan::is_valid_utf8(*content)) info.unity_version = parse_project_version(*content);
  return info;
}

nlohmann::ordered_json project_info_to_json(const ProjectInfo& info) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  j["path"] = info.path;
  j["exists"] = info.exists;
  j["isEmpty"] = info.is_empty;
  j["isUnityProject"] = info.is_unity_project;
  j["unityVersion"] = info.unity_version ? nlohmann::ordered_json(*info.unity_version) : nullptr;
  j["rootDirs"] = nlohmann::ordered_json::array();
  for (const auto& name : info.root_dirs) j["rootDirs"].push_back(name);
  j["comparePath"] = info.compare_path;
  return j;
}

namespace {

Prepared inspect_project_command(const nlohmann::ordered_json& args, const CommandContext&) {
  ArgumentReader reader("inspect_project", args);
  std::string path = reader.path("path");
  if (!reader.ok()) return Prepared::now(CommandOutcome::failure(reader.error()));
  return Prepared::later(
      [path = std::move(path)] { return CommandOutcome::success(project_info_to_json(inspect_project(path))); });
}

}  // namespace

void register_inspect_commands(Dispatcher& d) {
  d.add("inspect_project", CommandThread::kBlocking, inspect_project_command);
}

}  // namespace vellamir
