// HTTP GET through libcurl, for the update check and the package download.
// Only https is spoken (plus http to loopback hosts when allowed, for
// tests); redirects are followed to https addresses only. Transport
// failures come back as sentences the interface's wording recognises:
// "Timed out after ..." or "Network error while ...".
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "update/failure.h"

namespace vellamir::update {

struct TransferOptions {
  std::chrono::milliseconds timeout{15'000};  // for the whole transfer
  bool allow_loopback_http = false;
  std::string user_agent = "Vellamir";
  // What the transfer is for, in failure messages: "while {activity}".
  std::string activity = "reaching the update server";
};

struct HttpAnswer {
  long status = 0;
  std::string body;
};

// The final answer with its body. A body above `max_body` bytes fails with
// `too_large`.
Result<HttpAnswer, Failure> fetch(const std::string& url, const TransferOptions& options, size_t max_body,
                                  const Failure& too_large);

// Receives a download. Each call returns nothing to go on, or the failure
// that ends the transfer.
class DownloadSink {
 public:
  virtual ~DownloadSink() = default;
  // Once, before any data, for a successful (2xx) answer; the length is
  // the Content-Length header when the server sent one.
  virtual std::optional<Failure> started(std::optional<uint64_t> content_length) = 0;
  virtual std::optional<Failure> received(const char* data, size_t size) = 0;
};

// Streams a GET into `sink`. Returns the final HTTP status (a status other
// than 2xx delivers nothing to the sink), or the failure of the transport
// (kNetwork, or kOther for a redirect away from https), of the sink, or
// "The download was cancelled." once `cancel` is set.
Result<long, Failure> download(const std::string& url, const TransferOptions& options, DownloadSink& sink,
                               const std::atomic<bool>& cancel);

// "250 ms", "15 s", "10 min", "90 s".
std::string duration_text(std::chrono::milliseconds duration);

}  // namespace vellamir::update
