/*
 * Builds the address of the update check and decides which addresses may be fetched at all.
 * fill_endpoint puts the system, processor and version into the template, and address_refusal then
 * judges an address by its parsed scheme and host. The parsing is left to libcurl, so the rule
 * reads an address the way the transfer library does and not by comparing prefixes.
 */
#include "update/endpoint.h"

#include <algorithm>
#include <memory>

#include <curl/curl.h>

#include "base/text.h"

namespace vellamir::update {

namespace {

// The search goes on behind the inserted text, so a replacement that contains the placeholder
// itself cannot make the loop endless.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// One part of a parsed address, lower-cased; nothing when it is absent.
std::optional<std::string> url_part(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) return std::nullopt;
  std::string text = text::ascii_lower(value);
  // libcurl allocated the text, so it has to be released with curl_free once it is copied.
  curl_free(value);
  return text;
}

}  // namespace

std::string fill_endpoint(std::string_view endpoint_template, std::string_view target, std::string_view arch,
                          std::string_view current_version) {
  std::string url(endpoint_template);
  replace_all(url, "{{target}}", target);
  replace_all(url, "{{arch}}", arch);
  replace_all(url, "{{current_version}}", current_version);
  return url;
}

std::string_view host_target() {
#if defined(__linux__)
  return "linux";
#elif defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "darwin";
#else
  return "unknown";
#endif
}

std::string_view host_arch() {
#if defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "aarch64";
#elif defined(__arm__)
  return "armv7";
#elif defined(__i386__) || defined(_M_IX86)
  return "i686";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#else
  return "unknown";
#endif
}

// Accepts the IPv6 address with or without brackets, since libcurl hands out the host part with
// them.
bool is_loopback_host(std::string_view host) {
  std::string h = text::ascii_lower(host);
  if (h == "localhost" || h == "[::1]" || h == "::1") return true;
  // 127.0.0.0/8 written as four decimal numbers.
  if (!h.starts_with("127.")) return false;
  int dots = 0;
  for (char c : h) {
    if (c == '.') {
      ++dots;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  // Three dots alone would let an empty number through: "127.0.0." and "127..0.1" both have three.
  // "127.1" fails the count.
  return dots == 3 && !h.ends_with('.') && h.find("..") == std::string::npos;
}

std::optional<std::string> address_refusal(std::string_view address, bool allow_loopback_http) {
  std::string text(address);
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
  // With flags 0 libcurl does not guess a missing scheme, so "updates.example/api" is refused
  // here.
  if (!url || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
    return "The update address \"" + text + "\" is not a valid address.";
  auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  auto host = url_part(url.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return "The update address \"" + text + "\" is not a valid address.";
  if (*scheme == "https") return std::nullopt;
  // All three conditions are needed: the flag alone does not open http to other hosts.
  if (*scheme == "http" && allow_loopback_http && is_loopback_host(*host)) return std::nullopt;
  return "The update address \"" + text + "\" uses " + *scheme + "; updates are only fetched over https.";
}

}  // namespace vellamir::update
