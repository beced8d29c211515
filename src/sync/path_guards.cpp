/*
 * Judges a relative path by its text and the folders leading to it by what is on disk.
 * path_in_scope works on the text alone; check_folder_chain inspects the disk and notes approved
 * folders in the caller's cache, so later paths below them skip those lookups. Both take their
 * components from split, as join_relative does, and so agree on where a name begins and ends.
 */
#include "sync/path_guards.h"

#include <vector>

#include "fsutil/folder.h"
#include "fsutil/metadata.h"
#include "fsutil/paths.h"
#include "scan/compare_key.h"
#include "scan/sync_scope.h"

namespace vellamir::sync {

namespace {

// Empty components are kept, which path_in_scope needs to refuse them: "a//b" gives "a", "", "b"
// and "a/" gives "a", "". The views point into the caller's text and must not outlive it.
std::vector<std::string_view> split(std::string_view relative) {
  std::vector<std::string_view> parts;
  if (relative.empty()) return parts;
  size_t i = 0;
  for (;;) {
    size_t end = relative.find('/', i);
    if (end == std::string_view::npos) {
      parts.push_back(relative.substr(i));
      return parts;
    }
    parts.push_back(relative.substr(i, end - i));
    i = end + 1;
  }
}

// Windows drops trailing spaces and dots, so "Assets." could reach "Assets" under another
// spelling.
bool ends_badly(std::string_view name) { return name.empty() || name.back() == ' ' || name.back() == '.'; }

// An 8.3 short name such as "RE~1.TXT" may alias another entry.
bool has_tilde_digit(std::string_view name) {
  for (size_t i = 0; i + 1 < name.size(); ++i) {
    if (name[i] == '~' && name[i + 1] >= '0' && name[i + 1] <= '9') return true;
  }
  return false;
}

bool is_scope_folder(const scan::StoredPlan& plan, std::string_view name) {
  // Stricter than the rule for top-level files: any "~" refuses the name, with or without a digit
  // after it.
  if (name.find('~') != std::string_view::npos || ends_badly(name)) return false;
  if (!plan.fold_case) {
    for (const std::string& folder : plan.scope_folders) {
      if (folder == name) return true;
    }
    return false;
  }
  std::string key = fold_key(name, true);
  for (const std::string& folder : plan.scope_folders) {
    if (fold_key(folder, true) == key) return true;
  }
  return false;
}

// The root itself may be the root of a mount (a drive); only a symbolic
// link there is refused.
bool root_is_symbolic_link(const std::string& path) {
  // Only an error that says link counts; any other failure to open gives false.
  auto opened = fs::Folder::open_nofollow(path);
  return !opened.ok() && opened.error().is_link();
}

}  // namespace

std::string fold_key(std::string_view text, bool fold_case) {
  return fold_case ? scan::lower_case(text) : std::string(text);
}

bool path_in_scope(const scan::StoredPlan& plan, std::string_view relative) {
  std::vector<std::string_view> parts = split(relative);
  if (parts.empty()) return false;
  for (std::string_view part : parts) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  std::string_view first = parts.front();
  // Comes before the scope lookup, so listing such a name in `scope_folders` does not let it in.
  if (scan::is_never_synced(first) || scan::is_keep_folder(first)) return false;
  if (parts.size() == 1) {
    if (ends_badly(first) || has_tilde_digit(first)) return false;
    if (plan.include_root_files) return true;
  }
  // Also reached by a single name when root files are excluded: "Assets" passes as a scope folder,
  // "readme.txt" does not.
  return is_scope_folder(plan, first);
}

std::string join_relative(const std::string& root, std::string_view relative) {
  std::string out = root;
  for (std::string_view part : split(relative)) {
    if (out.empty() || out.back() != fs::kSeparator) out += fs::kSeparator;
    out += part;
  }
  return out;
}

std::string link_refusal_message(const std::string& absolute_path) {
  return "Refusing to go through a symbolic link / junction (created after the scan?): " + absolute_path;
}

std::string not_a_folder_message(const std::string& absolute_path) { return absolute_path + " is no longer a folder"; }

std::optional<std::string> check_folder_chain(FolderCheckCache& cache, const std::string& root,
                                              std::string_view relative, bool check_last) {
  std::vector<std::string_view> parts = split(relative);
  const size_t n = parts.size();
  // For "Assets/a/b.png" n is 3: the walk ends at the entry with `check_last`, else at "Assets/a".
  // An empty path inspects the root alone, and the test for 0 keeps `n - 1` from wrapping.
  const size_t last = check_last ? n : (n == 0 ? 0 : n - 1);
  std::string path = root;
  for (size_t k = 0; k <= last; ++k) {
    if (k > 0) {
      if (path.empty() || path.back() != fs::kSeparator) path += fs::kSeparator;
      path += parts[k - 1];
    }
    const bool final_entry = check_last && k == n;
    if (!final_entry && cache.contains(path)) continue;
    auto meta = fs::symlink_metadata(path);
    if (!meta.ok()) {
      // Nothing can lie below a missing folder, so there is no link to refuse. It is not cached
      // and will be looked up again next time.
      if (meta.error().is_not_found()) return std::nullopt;
      return "Cannot inspect " + path + ": " + meta.error().text();
    }
    if (meta->is_link() && (k > 0 || root_is_symbolic_link(path))) {
      return link_refusal_message(path);
    }
    if (final_entry) return std::nullopt;
    // A link can get this far only as the root, when it proved to be a mount and not a symbolic
    // link.
    if (!meta->is_folder() && !meta->is_link()) return not_a_folder_message(path);
    cache.insert(path);
  }
  return std::nullopt;
}

}  // namespace vellamir::sync
