// The update server's answer to a check. HTTP 204 (no content) means there
// is no update; HTTP 200 carries one JSON object (docs/updates.md):
//
//   {
//     "version": "0.2.0",                        required, a version number
//     "notes": "What changed ...",               optional, text or null
//     "date": "2025-03-01T12:00:00Z",            optional, RFC 3339 text or null
//     "url": "https://.../vellamir_0.2.0_amd64.deb",  required
//     "size": 14839220,                          required, bytes of the package
//     "signature": "dW50cnVzdGVk..."             required, the .minisig file or its Base64
//   }
//
// Other fields are ignored, so the server can add some without breaking
// older clients.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "update/failure.h"
#include "update/version.h"

namespace vellamir::update {

struct Release {
  std::string version;  // as the server wrote it ("v0.2.0" stays so)
  Version number;
  std::optional<std::string> notes;
  std::optional<std::string> date;
  std::string url;
  uint64_t size = 0;
  std::string signature;
};

// The largest package the client accepts.
inline constexpr uint64_t kMaxPackageSize = uint64_t{4} << 30;

// The release, or "Could not fetch a valid release JSON: {why}." The url
// is not checked here (see endpoint.h).
Result<Release, Failure> parse_release_answer(std::string_view body);

}  // namespace vellamir::update
