/*
 * Performs HTTP GETs with libcurl, either collecting a small answer in memory (fetch) or streaming
 * a large one into a sink (download). Both first ask address_refusal about the address, then set
 * up a Session, whose callbacks pass data to a handler and watch the cancel flag. A handler that
 * returns false makes libcurl end the transfer with an error code of its own, so after perform()
 * both functions look at their own recorded reason before they look at that code.
 */
#include "update/http_transfer.h"

#include <cstdio>
#include <cstdlib>
#include <functional>

#include <curl/curl.h>

#include "update/endpoint.h"

namespace vellamir::update {

namespace {

// The static is initialised once, even when several threads arrive together. Without libcurl no
// transfer can work, so a failure ends the program.
void ensure_curl() {
  static const bool ready = [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      std::fputs("vellamir: fatal: libcurl could not be initialised\n", stderr);
      std::abort();
    }
    return true;
  }();
  (void)ready;
}

bool is_success(long status) { return status >= 200 && status <= 299; }

// One easy handle set up for a GET of `url`.
class Session {
 public:
  using DataHandler = std::function<bool(const char* data, size_t size)>;

  // The options and the cancel flag are kept by reference and pointer, so both must outlive the
  // session. The address need not: libcurl copies string options.
  Session(const std::string& url, const TransferOptions& options, const std::atomic<bool>* cancel, DataHandler on_data)
      : options_(options), cancel_(cancel), on_data_(std::move(on_data)) {
    ensure_curl();
    curl_ = curl_easy_init();
    if (curl_ == nullptr) {
      std::fputs("vellamir: fatal: libcurl could not make a handle\n", stderr);
      std::abort();
    }
    const char* protocols = options.allow_loopback_http ? "http,https" : "https";
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl_, CURLOPT_MAXREDIRS, 5L);
    // Applies to redirects even when http is allowed for the first request, so a loopback server
    // cannot redirect to another http address.
    curl_easy_setopt(curl_, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl_, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    // Keeps libcurl from using signals for its timeouts, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    // Covers the whole transfer, body included, so a large download needs a longer limit than a
    // check.
    curl_easy_setopt(curl_, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
    curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.timeout.count()));
    curl_easy_setopt(curl_, CURLOPT_USERAGENT, options.user_agent.c_str());
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, error_);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Session::write);
    // libcurl keeps this pointer and the one to error_, which is why a Session must not be copied.
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, &Session::progress);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, this);
    // The progress callback, and with it cancelling, works only when this is switched off.
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
    // A test server on this machine must not be asked through a proxy.
    CURLU* parsed = curl_url();
    char* host = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK && is_loopback_host(host))
      curl_easy_setopt(curl_, CURLOPT_NOPROXY, "*");
    curl_free(host);
    curl_url_cleanup(parsed);
  }
  ~Session() { curl_easy_cleanup(curl_); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  CURLcode perform() {
    // libcurl may leave the buffer untouched on some errors, and an old text must not be taken for
    // the new reason.
    error_[0] = '\0';
    return curl_easy_perform(curl_);
  }

  long status() const {
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }

  std::optional<uint64_t> content_length() const {
    // libcurl reports -1 when the length is not known, which becomes nothing here and not a huge
    // unsigned number.
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0)
      return std::nullopt;
    return static_cast<uint64_t>(length);
  }

  bool cancelled() const { return cancel_ != nullptr && cancel_->load(); }

  // Why the transfer failed.
  Failure failure(CURLcode code) const {
    if (code == CURLE_OPERATION_TIMEDOUT)
      return fail("Timed out after " + duration_text(options_.timeout) + " while " + options_.activity + ".",
                  Failure::Kind::kNetwork);
    if (code == CURLE_UNSUPPORTED_PROTOCOL) {
      char* target = nullptr;
      if (curl_easy_getinfo(curl_, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target != nullptr)
        return fail("The update server redirected to \"" + std::string(target) +
                    "\", which is not https; updates are only fetched over https.");
    }
    // The buffer holds the more exact text when libcurl filled it. Its ending is stripped because
    // a full stop is added below: "Connection reset.\n" ends as "Connection reset."
    std::string detail = error_[0] != '\0' ? error_ : curl_easy_strerror(code);
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '.' || detail.back() == ' '))
      detail.pop_back();
    return fail("Network error while " + options_.activity + ": " + detail + ".", Failure::Kind::kNetwork);
  }

 private:
  static size_t write(char* data, size_t size, size_t count, void* self) {
    size_t bytes = size * count;
    // Returning fewer bytes than were offered tells libcurl to stop with a write error.
    return static_cast<Session*>(self)->on_data_(data, bytes) ? bytes : 0;
  }
  static int progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // Any value other than 0 makes libcurl abort the transfer.
    return static_cast<Session*>(self)->cancelled() ? 1 : 0;
  }

  CURL* curl_ = nullptr;
  const TransferOptions& options_;
  const std::atomic<bool>* cancel_;
  DataHandler on_data_;
  char error_[CURL_ERROR_SIZE] = {};
};

}  // namespace

Result<HttpAnswer, Failure> fetch(const std::string& url, const TransferOptions& options, size_t max_body,
                                  const Failure& too_large) {
  if (auto refused = address_refusal(url, options.allow_loopback_http)) return fail(*refused);
  HttpAnswer answer;
  bool overflow = false;
  // The handler needs the session's status but has to exist before the session does. The pointer
  // is set before perform(), and the handler runs only inside perform().
  Session* session_ptr = nullptr;
  Session session(url, options, nullptr, [&](const char* data, size_t size) {
    // Going on, and not stopping, lets the transfer end normally, so the caller receives the
    // status with an empty body.
    if (!is_success(session_ptr->status())) return true;  // an error page is not kept
    // Exactly max_body bytes still fit: with a limit of 10, 8 held and 2 arriving pass, 8 and 3 do
    // not. Checked before appending, so the body never grows past the limit.
    if (answer.body.size() + size > max_body) {
      overflow = true;
      return false;
    }
    answer.body.append(data, size);
    return true;
  });
  session_ptr = &session;
  CURLcode code = session.perform();
  // Must come before the check of the code, which is a write error by now and would read as a
  // network failure.
  if (overflow) return too_large;
  if (code != CURLE_OK) return session.failure(code);
  answer.status = session.status();
  return answer;
}

Result<long, Failure> download(const std::string& url, const TransferOptions& options, DownloadSink& sink,
                               const std::atomic<bool>& cancel) {
  if (auto refused = address_refusal(url, options.allow_loopback_http)) return fail(*refused);
  bool began = false;
  long status = 0;
  std::optional<Failure> sink_failure;
  Session* session_ptr = nullptr;
  // Runs at the first data, when the headers are in and the status and length can be read. Only a
  // 2xx answer reaches the sink.
  auto begin = [&] {
    began = true;
    status = session_ptr->status();
    if (is_success(status)) sink_failure = sink.started(session_ptr->content_length());
  };
  Session session(url, options, &cancel, [&](const char* data, size_t size) {
    if (!began) begin();
    // An error page is not worth reading: the status says enough.
    if (sink_failure || !is_success(status)) return false;
    sink_failure = sink.received(data, size);
    return !sink_failure;
  });
  session_ptr = &session;
  CURLcode code = session.perform();
  // The order decides what is reported. A sink failure and a refused error page both stop the
  // transfer on purpose, so they come before libcurl's code; so does cancelling, which would
  // otherwise look like a network failure. A flag set just after the last byte still counts as
  // cancelled.
  if (sink_failure) return *sink_failure;
  if (began && !is_success(status)) return status;
  if (session.cancelled()) return fail("The download was cancelled.");
  if (code != CURLE_OK) return session.failure(code);
  // Without a body the data handler never ran, so the status is read and the sink is started here.
  if (!began) {  // an empty body
    begin();
    if (sink_failure) return *sink_failure;
  }
  return status;
}

std::string duration_text(std::chrono::milliseconds duration) {
  auto ms = duration.count();
  // Uses the largest unit that divides evenly: 1500 gives "1500 ms", 90000 gives "90 s" and 600000
  // gives "10 min".
  if (ms < 1000 || ms % 1000 != 0) return std::to_string(ms) + " ms";
  auto seconds = ms / 1000;
  if (seconds >= 60 && seconds % 60 == 0) return std::to_string(seconds / 60) + " min";
  return std::to_string(seconds) + " s";
}

}  // namespace vellamir::update
