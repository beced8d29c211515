// Protects the settings file from being replaced by an empty store: a
// damaged file is moved aside before the store opens it, and a copy can be
// kept on request. Nothing here ever deletes or overwrites a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fsutil/app_data_dir.h"
#include "lib/dispatcher.h"

namespace vellamir {

inline constexpr const char* kSettingsFileName = "settings.json";
// Deeper objects and arrays make the file damaged.
inline constexpr size_t kMaxSettingsNesting = 128;

// The application-data folder of this product, or why it is unknown.
fs::AppDataFolder settings_folder();

enum class SettingsText : uint8_t {
  kBlank,    // empty, or only ASCII white space (form feed included)
  kObject,   // one JSON object
  kDamaged,  // anything else
};

// One JSON object with only JSON white space (no form feed, no byte-order
// mark) around it and at most kMaxSettingsNesting levels; nullopt for
// anything else, a blank text and anything after a NUL byte included. A
// repeated key keeps its first place and its last value.
std::optional<nlohmann::ordered_json> parse_settings_object(std::string_view text);
SettingsText classify_settings_text(std::string_view text);

// Whole milliseconds since 1970 by the system clock; 0 before 1970.
uint64_t now_unix_ms();

// The bodies of the two commands, for the settings file at `settings_path`
// and the time stamp `now_ms` of the kept copy.
//
// prepare_settings: null when the file is missing, blank or a JSON object;
// otherwise moves it to the first free kept-copy name and returns that
// path. backup_settings: copies the file to the first free kept-copy name
// and returns that path.
CommandOutcome prepare_settings_file(const std::string& settings_path, uint64_t now_ms);
CommandOutcome backup_settings_file(const std::string& settings_path, uint64_t now_ms);

// prepare_settings and backup_settings.
void register_settings_commands(Dispatcher& dispatcher);

}  // namespace vellamir
