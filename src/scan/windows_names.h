// Names Windows drives (FAT, exFAT, NTFS) cannot hold, though Linux file
// systems accept them. Linux drivers of those file systems refuse some of
// them with an unhelpful answer ("No such file or directory") and quietly
// change others (a trailing dot dropped), and Windows cannot open them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellamir::scan {

enum class NameRefusal : uint8_t {
  kCharacter,         // one of \ : * ? " < > |
  kControlCharacter,  // U+0001 to U+001F
  kTrailingDot,
  kTrailingSpace,
  kReservedName,  // CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, with or without an extension
};

struct RefusedName {
  NameRefusal reason;
  std::string part;  // the character or the reserved name, as the name has it
};

// Why a Windows drive refuses the single name `name`, or nothing.
std::optional<RefusedName> windows_name_refusal(std::string_view name);

// The reason in words: "the character \":\"", "a name ending in a dot",
// "the reserved name \"aux\"".
std::string refusal_words(const RefusedName& refused);

// Warnings about the paths (relative, "/" between names) whose own name a
// Windows drive cannot hold: "The target drive (exFAT) cannot hold the
// name of Assets/a:b.txt: Windows drives refuse the character \":\"."
// `drive` names the drive's file system. A path below one already named is
// not named again. In path order, whatever order `paths` has.
std::vector<std::string> refused_name_warnings(std::vector<std::string_view> paths, std::string_view drive);

// The whole rule in words, for a name a drive has refused.
inline constexpr const char* kWindowsNameRule =
    "Windows drives refuse the characters \\ : * ? \" < > |, control characters, a name ending in a dot or a "
    "space, and reserved names such as aux";

}  // namespace vellamir::scan
