// Names of the temporary entries a sync makes in the target. Each fits in
// one file name however long the target's name is: a name that would not
// fit is cut short and ends in a hash of the whole name, so the temporary
// name stays the same from run to run (a leftover is found and removed by
// the next copy of that file) and two names in one folder never share one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vellamir::sync {

// The longest name, in bytes, of the file systems a target lives on
// (Windows drives count 255 UTF-16 units, never fewer than the bytes).
inline constexpr size_t kMaxNameBytes = 255;

inline constexpr std::string_view kTempSuffix = ".vellamir-tmp";

// "{name}.vellamir-tmp", or for a long name its first bytes, "~", sixteen
// hexadecimal digits of a hash of the name and ".vellamir-tmp".
std::string copy_temp_name(std::string_view name);

// "." + name + ".vellamir-case-" + process id + "-" + a process-wide counter
// that starts at 0; a long name is cut short the same way.
std::string case_temp_name(std::string_view name);

}  // namespace vellamir::sync
