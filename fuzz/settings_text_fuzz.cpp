// The settings safeguard's reader over any file content.
//
// Checked: text with a NUL byte is damaged; a text taken as an object is
// nested within the limit, and what the store writes from it is taken as
// the same object again (so a save never turns good settings into a file
// the next start moves aside).
#include <string_view>

#include "base/json_input.h"
#include "fuzz_target.h"
#include "lib/settings_safeguard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vellamir;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const SettingsText kind = classify_settings_text(text);
  auto object = parse_settings_object(text);
  FUZZ_CHECK(object.has_value() == (kind == SettingsText::kObject));
  if (text.find('\0') != std::string_view::npos) FUZZ_CHECK(kind == SettingsText::kDamaged);
  if (!object) return 0;
  FUZZ_CHECK(object->is_object());
  FUZZ_CHECK(json_input::depth(*object) <= kMaxSettingsNesting);
  const std::string written = object->dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  FUZZ_CHECK(classify_settings_text(written) == SettingsText::kObject);
  auto again = parse_settings_object(written);
  FUZZ_CHECK(again && again->dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) == written);
  return 0;
}
