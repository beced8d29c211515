// A path for the standard library from UTF-8 text, and its UTF-8 text: a
// narrow std::filesystem path goes through the system's code page on
// Windows, which garbles every name outside it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vellamir::testing {

std::filesystem::path std_path(std::string_view utf8);
std::string utf8_text(const std::filesystem::path& path);
std::string generic_utf8_text(const std::filesystem::path& path);

}  // namespace vellamir::testing
