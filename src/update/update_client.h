// The update client: asks the update server whether a newer version
// exists, downloads its package into a private folder while hashing it,
// checks the Minisign signature against the build's public key before
// anything else may use the file, and hands the verified package to an
// installer.
//
// Each offered update is a handle (`rid`, from 1, never reused) until it is
// released; releasing cancels its download and deletes its file.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "update/failure.h"
#include "update/minisign.h"
#include "update/release_answer.h"
#include "update/version.h"

namespace vellamir::update {

inline constexpr std::chrono::milliseconds kCheckTimeout{15'000};
inline constexpr std::chrono::milliseconds kDownloadTimeout{600'000};
// An answer to a check larger than this is refused.
inline constexpr size_t kMaxAnswerSize = 1 << 20;

struct UpdateSettings {
  // The check address with {{target}}, {{arch}} and {{current_version}}.
  std::string endpoint;
  // The Minisign public key (see parse_public_key()).
  std::string public_key;
  std::string current_version;
  // Lets http reach loopback hosts: tests and loopback test builds only.
  bool allow_loopback_http = false;
  // Where the private download folder is made.
  std::string download_parent;
  // The downloaded file is "{package_prefix}{version}{package_suffix}".
  std::string package_prefix = "vellamir_";
  std::string package_suffix = ".deb";
};

// Installs a verified package. Called on a blocking worker.
class Installer {
 public:
  virtual ~Installer() = default;
  // Why this copy of the program cannot install a package (for example it
  // was not installed from one), or nothing.
  virtual std::optional<std::string> refusal() = 0;
  // Nothing once the package is installed, else the message.
  virtual std::optional<std::string> install(const std::string& package_path, const Version& version) = 0;
};

struct Offer {
  uint64_t rid = 0;
  std::string current_version;
  std::string version;
  std::optional<std::string> notes;
  std::optional<std::string> date;
};

// Told about a download's progress, on the downloading thread.
struct DownloadObserver {
  std::function<void(std::optional<uint64_t> content_length)> started;
  std::function<void(uint64_t chunk_length)> progress;
  std::function<void()> finished;
};

// Progress is reported in chunks of at least this many bytes (the last
// one may be smaller), which keeps the events few on fast connections.
inline constexpr uint64_t kProgressChunk = 256 * 1024;

class UpdateClient {
 public:
  UpdateClient(UpdateSettings settings, std::shared_ptr<Installer> installer);
  ~UpdateClient();  // cancels downloads and deletes every downloaded file
  UpdateClient(const UpdateClient&) = delete;
  UpdateClient& operator=(const UpdateClient&) = delete;

  // A newer version, or nothing when the server offers none (HTTP 204 or a
  // version that is not newer than the running one).
  Result<std::optional<Offer>, Failure> check(std::chrono::milliseconds timeout);

  // Downloads and verifies the offered package. Nothing on success (also
  // when it was verified before), else the failure.
  std::optional<Failure> download(uint64_t rid, std::chrono::milliseconds timeout, const DownloadObserver& observer);

  // Installs the verified package. Nothing once it is installed.
  std::optional<Failure> install(uint64_t rid);

  // Forgets the offer; an unknown rid is ignored.
  void release(uint64_t rid);

  // Ends every running download soon (each answers "The download was
  // cancelled." and keeps its offer), so the program can end without
  // waiting for a slow server.
  void stop_downloads();

 private:
  struct Pending;
  std::shared_ptr<Pending> find(uint64_t rid);
  std::optional<Failure> ensure_download_folder();

  UpdateSettings settings_;
  std::shared_ptr<Installer> installer_;
  std::optional<Failure> setup_error_;  // a build setting the client cannot use
  std::string check_address_;
  PublicKey key_;
  Version current_;

  std::mutex mutex_;  // guards everything below
  uint64_t last_rid_ = 0;
  std::map<uint64_t, std::shared_ptr<Pending>> offers_;
  std::string download_folder_;  // made on the first download
};

}  // namespace vellamir::update
