/*
 * Maps a target path to one lock file and locks it without waiting. `lock_target` creates the
 * locks folder before it asks `target_lock_path` for the name, since the file needs its folder.
 * Failures come back as a `CommandOutcome` naming the target, and a busy lock has its own kind so
 * that callers can tell it apart.
 */
#include "lib/target_lock.h"

#include <cstdio>

#include "base/text.h"
#include "fsutil/atomic_write.h"
#include "fsutil/paths.h"
#include "lib/settings_safeguard.h"
#include "scan/compare_key.h"
#include "scan/resolve_folder.h"

namespace vellamir {

namespace {

// 64-bit FNV-1a. Separate processes must arrive at the same file name, which `std::hash` does not
// promise. The multiplication wraps by design.
uint64_t fnv1a64(std::string_view text) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

std::string target_lock_path(const std::string& locks_folder, const std::string& target) {
  // Trailing separators are cut below so that "/a/b/" and "/a/b" share a lock; a lone "/" stays.
  std::string key = scan::compare_key(scan::resolve_folder(target));
  while (key.size() > 1 && (key.back() == '/' || key.back() == '\\')) key.pop_back();
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.lock", static_cast<unsigned long long>(fnv1a64(key)));
  return fs::join(locks_folder, name);
}

Result<fs::FileLock, CommandOutcome> lock_target(const std::string& target) {
  const std::string shown = text::to_valid_utf8(target);
  fs::AppDataFolder app = settings_folder();
  if (!app.ok()) return CommandOutcome::failure("Couldn't lock the target " + shown + ": " + app.error);
  const std::string folder = fs::join(app.path, "locks");
  if (auto made = fs::create_folders(folder, 0700); !made.ok())
    return CommandOutcome::failure("Couldn't lock the target " + shown + ": " + made.error().text());
  auto lock = fs::lock_file(target_lock_path(folder, target), false);
  if (lock.ok()) return std::move(lock).value();
  if (lock.error().kind() == fs::OsError::Kind::kBusy)
    return CommandOutcome::failure("Another sync or undo is running on the target " + shown +
                                       " (from the window, the command line or a schedule). Nothing was changed; "
                                       "try again when it has finished.",
                                   kTargetBusyFailure);
  return CommandOutcome::failure("Couldn't lock the target " + shown + ": " + lock.error().text());
}

}  // namespace vellamir
