#include "shell/theme_hint.h"

#include <unistd.h>
#include <cerrno>

#include "fsutil/atomic_write.h"
#include "fsutil/paths.h"
#include "lib/identity.h"

namespace vellamir::shell {

bool is_theme_hint(std::string_view text) { return text == "light" || text == "dark" || text == "system"; }

std::shared_ptr<ThemeHintFile> ThemeHintFile::for_user() {
  return std::make_shared<ThemeHintFile>(fs::app_data_folder(identity::kBundleIdentifier));
}

std::string ThemeHintFile::file_path() const { return fs::join(folder_.path, kThemeHintFileName); }

std::optional<std::string> ThemeHintFile::read() const {
  if (!folder_.ok()) return std::nullopt;
  auto content = fs::read_file(file_path());
  if (!content) return std::nullopt;
  std::string text = *content;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  if (!is_theme_hint(text)) return std::nullopt;
  return text;
}

std::optional<std::string> ThemeHintFile::write(const std::optional<std::string>& hint) {
  if (!folder_.ok()) return "Could not save the theme hint: " + folder_.error;
  std::lock_guard lock(write_mutex_);
  if (!hint) {
    if (::unlink(file_path().c_str()) != 0 && errno != ENOENT)
      return "Could not remove the theme hint: " + fs::OsError::last().text();
    return std::nullopt;
  }
  fs::Status created = fs::create_folders(folder_.path, 0777);
  if (!created) return "Could not save the theme hint: " + created.error().text();
  fs::Status written = fs::write_file_atomically(file_path(), *hint + "\n");
  if (!written) return "Could not save the theme hint: " + written.error().text();
  return std::nullopt;
}

}  // namespace vellamir::shell
