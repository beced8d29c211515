/*
 * Decides whether a single name breaks the Windows naming rules and turns the answer into words
 * for the user. windows_name_refusal returns the first rule broken, refusal_words phrases that
 * rule, and refused_name_warnings puts both to work on the last name of the relative paths it is
 * given. Nothing is kept between calls, and no file system is asked: the rules are applied to the
 * text alone.
 */
#include "scan/windows_names.h"

#include <algorithm>
#include <array>

#include "base/text.h"

namespace vellamir::scan {

namespace {

constexpr std::string_view kRefusedCharacters = "\\:*?\"<>|";

// Device names Windows reserves, alone or before an extension ("aux.txt").
bool is_reserved(std::string_view base) {
  static constexpr std::array<std::string_view, 4> kDevices = {"con", "prn", "aux", "nul"};
  for (std::string_view device : kDevices)
    if (text::equals_ascii_ignore_case(base, device)) return true;
  // Just the digits 1 to 9 count, so "com0" is free, and "com10" is too long to match.
  if (base.size() != 4 || base[3] < '1' || base[3] > '9') return false;
  return text::equals_ascii_ignore_case(base.substr(0, 3), "com") ||
         text::equals_ascii_ignore_case(base.substr(0, 3), "lpt");
}

}  // namespace

std::optional<RefusedName> windows_name_refusal(std::string_view name) {
  for (char c : name) {
    // Characters are checked before endings and reserved names, and the earliest one is reported:
    // "pipe|and*star" gives "|".
    if (kRefusedCharacters.find(c) != std::string_view::npos) return RefusedName{NameRefusal::kCharacter, {c}};
    // Where char is signed, the bytes of UTF-8 letters are negative; the lower bound keeps them
    // from passing for control characters.
    if (c > 0 && c < 0x20) return RefusedName{NameRefusal::kControlCharacter, {c}};
  }
  if (name.empty()) return std::nullopt;
  if (name.back() == '.') return RefusedName{NameRefusal::kTrailingDot, "."};
  if (name.back() == ' ') return RefusedName{NameRefusal::kTrailingSpace, " "};
  // Without a dot, find gives npos and the whole name is the base. "aux.tar.gz" gives "aux", and
  // ".hidden" gives an empty base, which matches no device.
  std::string_view base = name.substr(0, name.find('.'));
  if (is_reserved(base)) return RefusedName{NameRefusal::kReservedName, std::string(base)};
  return std::nullopt;
}

std::string refusal_words(const RefusedName& refused) {
  switch (refused.reason) {
    case NameRefusal::kCharacter:
      return "the character \"" + refused.part + "\"";
    case NameRefusal::kControlCharacter:
      return "control characters";
    case NameRefusal::kTrailingDot:
      return "a name ending in a dot";
    case NameRefusal::kTrailingSpace:
      return "a name ending in a space";
    case NameRefusal::kReservedName:
      return "the reserved name \"" + refused.part + "\"";
  }
  return {};
}

std::vector<std::string> refused_name_warnings(std::vector<std::string_view> paths, std::string_view drive) {
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> warnings;
  std::string_view named;  // the last path named; what lies below it is not named again
  for (std::string_view path : paths) {
    if (!named.empty() && path.size() > named.size() && path.substr(0, named.size()) == named &&
        path[named.size()] == '/')
      continue;
    // For a path without a slash, rfind gives npos, and adding 1 wraps it to 0, so the whole path
    // is the name.
    auto refused = windows_name_refusal(path.substr(path.rfind('/') + 1));
    if (!refused) continue;
    // Every such drive refuses the characters; endings and reserved names
    // some Linux drivers take (or change) while Windows cannot open them.
    const bool certain =
        refused->reason == NameRefusal::kCharacter || refused->reason == NameRefusal::kControlCharacter;
    warnings.push_back("The target drive (" + std::string(drive) + ") " + (certain ? "cannot" : "may not") +
                       " hold the name of " + std::string(path) + ": Windows drives refuse " + refusal_words(*refused) +
                       ".");
    named = path;
  }
  return warnings;
}

}  // namespace vellamir::scan
