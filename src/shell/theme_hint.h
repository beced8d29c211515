// The theme hint kept outside the page: a tiny file "theme-hint" in the
// application-data folder, read before the page is created so the first
// paint already has the right theme, whatever the web view's own storage
// does under the custom scheme.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "fsutil/app_data_dir.h"

namespace vellamir::shell {

inline constexpr const char* kThemeHintFileName = "theme-hint";

// "light", "dark" or "system".
bool is_theme_hint(std::string_view text);

class ThemeHintFile {
 public:
  explicit ThemeHintFile(fs::AppDataFolder folder) : folder_(std::move(folder)) {}
  // The file in this user's application-data folder.
  static std::shared_ptr<ThemeHintFile> for_user();

  // The stored hint, or nothing when there is none or it cannot be read
  // (a missing hint only costs a flash of the default theme).
  std::optional<std::string> read() const;
  // Stores `hint`, or removes the file for nothing. Returns the message
  // when it fails; the old hint is then unchanged.
  std::optional<std::string> write(const std::optional<std::string>& hint);

  const fs::AppDataFolder& folder() const { return folder_; }

 private:
  std::string file_path() const;

  fs::AppDataFolder folder_;
  std::mutex write_mutex_;  // one write at a time keeps the last writer's hint
};

}  // namespace vellamir::shell
