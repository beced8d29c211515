// Where the client may connect: the check address made from the build's
// template, and the rule that keeps updates on https.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellamir::update {

// The template with every {{target}}, {{arch}} and {{current_version}}
// replaced: ".../api/update/{{target}}/{{arch}}/{{current_version}}" ->
// ".../api/update/linux/x86_64/0.1.0".
std::string fill_endpoint(std::string_view endpoint_template, std::string_view target, std::string_view arch,
                          std::string_view current_version);

// The running system and processor, as the update server's paths name
// them: "linux"; "x86_64", "aarch64", "armv7", "i686", "riscv64".
std::string_view host_target();
std::string_view host_arch();

// Nothing when the client may fetch `url`, else the message. https is
// always allowed; http only to a loopback host (127.0.0.0/8, localhost,
// [::1]) and only when `allow_loopback_http` is set, which tests and
// loopback test builds do; everything else is refused.
std::optional<std::string> address_refusal(std::string_view url, bool allow_loopback_http);

// True for a loopback host as written in an address.
bool is_loopback_host(std::string_view host);

}  // namespace vellamir::update
