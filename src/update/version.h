// Release version numbers: MAJOR.MINOR.PATCH with an optional pre-release
// part ("-beta.2") and build metadata ("+abc"), as Semantic Versioning 2.0
// orders them. A leading "v" is accepted and dropped.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellamir::update {

struct Version {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::vector<std::string> prerelease;  // dot-separated identifiers, empty for a release
  std::string build;                    // ignored by comparisons

  // 1.0.0-alpha < 1.0.0-alpha.1 < 1.0.0-beta < 1.0.0; build metadata never
  // counts, so 1.0.0+a and 1.0.0+b are equal.
  std::strong_ordering operator<=>(const Version& other) const;
  bool operator==(const Version& other) const { return (*this <=> other) == 0; }

  // Without the leading "v": "1.2.3-rc.1+build.5".
  std::string text() const;
};

// Nothing when `text` is not such a version (also for leading zeros,
// empty identifiers, blanks or numbers beyond 64 bits).
std::optional<Version> parse_version(std::string_view text);

}  // namespace vellamir::update
