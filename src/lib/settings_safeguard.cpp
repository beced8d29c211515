/*
 * Guards the settings file by classifying its text and, when that is damaged, renaming the file to
 * a time-stamped name beside it; a second command makes a copy under the same kind of name. Both
 * commands go through settings_command, which resolves the path first and defers the file work,
 * and through with_kept_copy_name, which finds a free name.
 */
#include "lib/settings_safeguard.h"

#include <algorithm>
#include <chrono>
#include <functional>

#include "base/json_input.h"
#include "base/text.h"
#include "fsutil/atomic_write.h"
#include "fsutil/metadata.h"
#include "fsutil/paths.h"
#include "lib/command_args.h"
#include "lib/identity.h"

namespace vellamir {

namespace {

// Vertical tab is left out on purpose of the kBlank rule: a file holding only "\v" counts as
// damaged and is kept.
bool is_ascii_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Tries `use` on kept-copy names of `settings_path` in order until one is
// free: a name is skipped when anything is there, also when it appears
// between the look and the use. Returns the name used and the outcome.
std::pair<std::string, fs::Status> with_kept_copy_name(const std::string& settings_path, uint64_t now_ms,
                                                       const std::function<fs::Status(const std::string&)>& use) {
  std::string name = fs::file_name(settings_path);
  // A path without a last part still gets a usable name for the copy.
  if (name.empty()) name = kSettingsFileName;
  std::string folder = fs::parent(settings_path);
  std::string stem = (folder.empty() ? name : fs::join(folder, name)) + ".bak-" + std::to_string(now_ms);
  // With the stamp 1700000000123 the names tried end in .bak-1700000000123, then
  // .bak-1700000000123-1, then -2, and so on.
  for (uint64_t k = 0;; ++k) {
    std::string candidate = k == 0 ? stem : stem + "-" + std::to_string(k);
    if (fs::symlink_metadata(candidate).ok()) continue;
    fs::Status status = use(candidate);
    // Someone else took the name after the look above, so the next one is tried. Any other error
    // would repeat for every name and is returned instead of looping forever.
    if (!status.ok() && status.error().already_exists()) continue;
    return {candidate, status};
  }
}

}  // namespace

fs::AppDataFolder settings_folder() { return fs::app_data_folder(identity::kBundleIdentifier); }

std::optional<nlohmann::ordered_json> parse_settings_object(std::string_view text) {
  // The parser would skip a byte-order mark silently; it is not JSON.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return std::nullopt;
  auto value = json_input::parse(text, nullptr, {.max_depth = kMaxSettingsNesting, .mark_duplicates = false});
  if (!value || !value->is_object()) return std::nullopt;
  return value;
}

// Blank is tested before parsing, because an empty text or one of form feeds is not a JSON object
// and would otherwise be called damaged.
SettingsText classify_settings_text(std::string_view text) {
  bool blank = true;
  for (char c : text) blank = blank && is_ascii_white_space(c);
  if (blank) return SettingsText::kBlank;
  return parse_settings_object(text) ? SettingsText::kObject : SettingsText::kDamaged;
}

uint64_t now_unix_ms() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
  // A clock set before 1970 gives a negative count, which the cast would turn into a huge number.
  return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

CommandOutcome prepare_settings_file(const std::string& settings_path, uint64_t now_ms) {
  const std::string kFailed = "Couldn't check the settings file: ";
  auto content = fs::read_file(settings_path);
  if (!content.ok()) {
    // A missing file is normal, as before the first save, and there is nothing to protect.
    if (content.error().is_not_found()) return CommandOutcome::success(nullptr);
    return CommandOutcome::failure(kFailed + content.error().text());
  }
  if (classify_settings_text(*content) != SettingsText::kDamaged) return CommandOutcome::success(nullptr);
  // A rename keeps the damaged bytes exactly as they are and frees the original name in one step.
  auto [kept, status] = with_kept_copy_name(
      settings_path, now_ms, [&](const std::string& to) { return fs::rename_to_new_name(settings_path, to); });
  if (!status.ok()) return CommandOutcome::failure(kFailed + status.error().text());
  // The path goes into a JSON answer, which needs valid UTF-8, so the returned text can differ
  // from a file name that is not.
  return CommandOutcome::success(text::to_valid_utf8(kept));
}

// Copies without looking at the content, so a damaged file can be backed up too. Unlike in
// prepare_settings_file, a missing file is a failure, since no copy was made.
CommandOutcome backup_settings_file(const std::string& settings_path, uint64_t now_ms) {
  auto [kept, status] = with_kept_copy_name(
      settings_path, now_ms, [&](const std::string& to) { return fs::copy_to_new_file(settings_path, to); });
  if (!status.ok()) return CommandOutcome::failure("Couldn't back up the settings file: " + status.error().text());
  return CommandOutcome::success(text::to_valid_utf8(kept));
}

namespace {

// Both commands find the file the same way before any file work.
CommandFunction settings_command(const char* name, CommandOutcome (*body)(const std::string&, uint64_t)) {
  return [name, body](const nlohmann::ordered_json& args, const CommandContext&) {
    ArgumentReader reader(name, args);
    if (!reader.ok()) return Prepared::now(CommandOutcome::failure(reader.error()));
    fs::AppDataFolder folder = settings_folder();
    if (!folder.ok()) return Prepared::now(CommandOutcome::failure(folder.error));
    std::string path = fs::join(folder.path, kSettingsFileName);
    // The clock is read when the work runs, so the stamp gives the time of the copy, not of the
    // request.
    return Prepared::later([path, body] { return body(path, now_unix_ms()); });
  };
}

}  // namespace

void register_settings_commands(Dispatcher& d) {
  d.add("prepare_settings", CommandThread::kBlocking, settings_command("prepare_settings", prepare_settings_file));
  d.add("backup_settings", CommandThread::kBlocking, settings_command("backup_settings", backup_settings_file));
}

}  // namespace vellamir
