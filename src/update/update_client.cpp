/*
 * Takes an update from the server's answer to an installed package. check() stores each newer
 * release as a Pending under a number, the rid, and the caller passes that rid to download(), then
 * install(), and to release() when done with it. A Pending's stage, guarded by the client's mutex,
 * decides which call may act; the slow work runs without the mutex, so that a download can be
 * stopped meanwhile. The file belongs to its Pending and is deleted with the last reference to it.
 * A failed setup is remembered and returned by these steps instead of being thrown.
 */
#include "update/update_client.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "fsutil/os_error.h"
#include "fsutil/paths.h"
#include "fsutil/private_folder.h"
#include "update/endpoint.h"
#include "update/http_transfer.h"

namespace vellamir::update {

namespace {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

constexpr const char* kNoService = "No update service is available.";
constexpr const char* kUnknownOffer = "This update is no longer available; check for updates again.";

std::string announced_text(uint64_t size) { return "the " + std::to_string(size) + " bytes announced for the update"; }

// Writes the download to its file and hashes it on the way; the progress
// goes out in chunks of kProgressChunk.
class PackageWriter : public DownloadSink {
 public:
  PackageWriter(std::FILE* file, uint64_t announced, const DownloadObserver& observer)
      : file_(file), announced_(announced), observer_(observer) {}

  // A server may leave the length out; the count in received() and finish() then still enforces
  // the announced size. A wrong length is refused before a byte is written.
  std::optional<Failure> started(std::optional<uint64_t> length) override {
    if (length && *length != announced_)
      return refused("the server offers " + std::to_string(*length) + " bytes instead of " +
                     announced_text(announced_));
    if (observer_.started) observer_.started(length);
    return std::nullopt;
  }

  std::optional<Failure> received(const char* data, size_t size) override {
    // The subtraction cannot wrap, because received_ never passes announced_. With 100 bytes
    // announced and 90 received, a piece of 20 exceeds the 10 left and is refused before it
    // reaches the file.
    if (size > announced_ - received_) return refused("the server sent more than " + announced_text(announced_));
    if (std::fwrite(data, 1, size, file_) != size) return write_failure();
    hasher_.update(data, size);
    received_ += size;
    unreported_ += size;
    if (unreported_ >= kProgressChunk) report();
    return std::nullopt;
  }

  // After the transfer: the rest of the progress, the size, the data on disk.
  std::optional<Failure> finish() {
    // Sends the remainder smaller than a chunk, so the reported pieces add up to the bytes
    // received.
    report();
    if (received_ != announced_)
      return refused("the download ended after " + std::to_string(received_) + " of " + announced_text(announced_));
    // fwrite() may only have filled a buffer, so an error such as a full disk can first show up
    // here.
    if (std::fflush(file_) != 0) return write_failure();
    return std::nullopt;
  }

  // Ends the hash, so it is called once, after the last received().
  Digest digest() { return hasher_.finish(); }

 private:
  void report() {
    if (unreported_ > 0 && observer_.progress) observer_.progress(unreported_);
    unreported_ = 0;
  }
  static Failure write_failure() { return fail("Could not save the update: " + fs::OsError::last().text() + "."); }
  static Failure refused(const std::string& why) {
    return fail("Download request failed: " + why + ".", Failure::Kind::kDownloadRefused);
  }

  std::FILE* file_;
  uint64_t announced_;
  // Only a reference is kept, so the observer must outlive the writer; download() keeps both
  // within one call.
  const DownloadObserver& observer_;
  Blake2b512 hasher_;
  uint64_t received_ = 0;
  uint64_t unreported_ = 0;
};

Result<Digest, Failure> hash_file(const std::string& path) {
  FilePtr file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return fail("Could not read the downloaded update: " + fs::OsError::last().text() + ".");
  Blake2b512 hasher;
  std::vector<char> buffer(1 << 20);
  while (size_t n = std::fread(buffer.data(), 1, buffer.size(), file.get())) hasher.update(buffer.data(), n);
  // fread() returns 0 both at the end of the file and on an error. Without this test a partly read
  // file would give a digest as if it were complete.
  if (std::ferror(file.get())) return fail("Could not read the downloaded update: " + fs::OsError::last().text() + ".");
  return hasher.finish();
}

}  // namespace

// One offered release and its progress. The stage moves from kOffered through kDownloading,
// kVerified and kInstalling to kInstalled. A failed or stopped download goes back to kOffered, and
// a failed installation to kVerified, so either can be tried again.
struct UpdateClient::Pending {
  enum class Stage { kOffered, kDownloading, kVerified, kInstalling, kInstalled };

  explicit Pending(Release r) : release(std::move(r)) {}
  // Runs when the map and any running call have dropped their references, so a file is not deleted
  // under a download or installation still using it. An empty path means there is nothing to
  // delete.
  ~Pending() {
    if (!package_path.empty()) std::remove(package_path.c_str());
  }

  const Release release;
  // Atomic because the transfer is given this flag and runs without the mutex.
  std::atomic<bool> cancel{false};
  // Guarded by the client's mutex.
  Stage stage = Stage::kOffered;
  std::string package_path;  // the file while it exists
  Digest digest{};           // of the verified file
};

// Does not throw on bad settings: the first problem found is kept in setup_error_, and key_ and
// current_ are set only when there is none.
UpdateClient::UpdateClient(UpdateSettings settings, std::shared_ptr<Installer> installer)
    : settings_(std::move(settings)), installer_(std::move(installer)) {
  if (settings_.endpoint.empty() || settings_.public_key.empty()) {
    setup_error_ = fail(kNoService);
    return;
  }
  auto key = parse_public_key(settings_.public_key);
  auto current = parse_version(settings_.current_version);
  check_address_ = fill_endpoint(settings_.endpoint, host_target(), host_arch(), settings_.current_version);
  if (!key) {
    setup_error_ = key.error();
  } else if (!current) {
    setup_error_ = fail("The running version \"" + settings_.current_version + "\" is not a version number.");
  } else if (auto refused = address_refusal(check_address_, settings_.allow_loopback_http)) {
    setup_error_ = fail(*refused);
  } else {
    key_ = *key;
    current_ = *current;
  }
  if (settings_.download_parent.empty()) settings_.download_parent = fs::temporary_folder();
}

UpdateClient::~UpdateClient() {
  std::map<uint64_t, std::shared_ptr<Pending>> offers;
  {
    std::lock_guard lock(mutex_);
    // Moves the offers out under the mutex, so their files are deleted after it is unlocked.
    offers.swap(offers_);
    for (auto& [rid, pending] : offers) pending->cancel = true;
  }
  offers.clear();  // deletes the files; running downloads hold their own reference
  if (!download_folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(download_folder_, ignored);
  }
}

Result<std::optional<Offer>, Failure> UpdateClient::check(std::chrono::milliseconds timeout) {
  if (setup_error_) return *setup_error_;
  TransferOptions options;
  options.timeout = timeout;
  options.allow_loopback_http = settings_.allow_loopback_http;
  options.user_agent = "Vellamir/" + settings_.current_version;
  options.activity = "reaching the update server";
  auto answer = fetch(
      check_address_, options, kMaxAnswerSize,
      fail("Could not fetch a valid release JSON: the answer is larger than 1 MiB.", Failure::Kind::kInvalidAnswer));
  if (!answer) return answer.error();
  if (answer->status == 204) return std::optional<Offer>();
  if (answer->status != 200)
    return fail(
        "Could not fetch a valid release JSON: the update server answered HTTP " + std::to_string(answer->status) + ".",
        Failure::Kind::kInvalidAnswer);
  auto release = parse_release_answer(answer->body);
  if (!release) return release.error();
  // Compares numbers, not text, so an answer naming the running version as "v0.2.0" instead of
  // "0.2.0" is still no update. An older version is treated the same way.
  if (release->number <= current_) return std::optional<Offer>();
  // The package address comes from the server and the parser does not check it, so it must pass
  // the same test as the check address before an offer exists.
  if (auto refused = address_refusal(release->url, settings_.allow_loopback_http)) return fail(*refused);

  Offer offer;
  offer.current_version = settings_.current_version;
  offer.version = release->version;
  offer.notes = release->notes;
  offer.date = release->date;
  std::lock_guard lock(mutex_);
  offer.rid = ++last_rid_;
  // The release is moved away here, so the offer's copies are made above. Each successful check
  // adds an offer with a new rid, even for the same version; older ones stay until released.
  offers_[offer.rid] = std::make_shared<Pending>(std::move(*release));
  return std::optional<Offer>(std::move(offer));
}

std::optional<Failure> UpdateClient::download(uint64_t rid, std::chrono::milliseconds timeout,
                                              const DownloadObserver& observer) {
  using Stage = Pending::Stage;
  if (setup_error_) return setup_error_;
  auto pending = find(rid);
  if (!pending) return fail(kUnknownOffer);
  {
    std::lock_guard lock(mutex_);
    if (pending->stage == Stage::kDownloading) return fail("This update is already being downloaded.");
    if (pending->stage != Stage::kOffered) return std::nullopt;  // verified before
  }
  if (auto refused = installer_->refusal()) return fail(*refused);
  // What can be checked without the file is checked before fetching it.
  const Release& release = pending->release;
  // The signature came with the answer, so a wrong key or version is refused before any of the
  // package is fetched.
  auto signature = parse_signature(release.signature);
  if (!signature) return signature.error();
  if (auto refused = check_signature_header(key_, *signature, release.version))
    return fail(*refused, Failure::Kind::kSignature);

  std::string path;
  {
    std::lock_guard lock(mutex_);
    // The stage is looked at again because the mutex was free during the checks above, and two
    // calls for one rid could both have passed the first look. Only one can move it to
    // kDownloading.
    if (pending->stage != Stage::kOffered) return fail("This update is already being downloaded.");
    if (auto error = ensure_download_folder()) return error;
    // The rid keeps offers of the same version apart, as in "3-" and "4-" before the same name.
    // The parsed number is used rather than the server's version text, so that text does not
    // become part of a path.
    path = fs::join(download_folder_, std::to_string(rid) + "-" + settings_.package_prefix + release.number.text() +
                                          settings_.package_suffix);
    pending->stage = Stage::kDownloading;
    // Recorded before the file exists, so that the file is deleted with the Pending if the offer
    // is released during the transfer.
    pending->package_path = path;
  }
  // Gathers the ways the download can fail into one result, so the stage and the file are put
  // right in one place below. It runs without the mutex, which lets stop_downloads() and release()
  // set the cancel flag.
  auto outcome = [&]() -> std::optional<Failure> {
    // The "x" makes fopen() fail if the path already exists, instead of overwriting what is there.
    FilePtr file(std::fopen(path.c_str(), "wbx"), &std::fclose);
    if (!file) return fail("Could not save the update: " + fs::OsError::last().text() + ".");
    PackageWriter writer(file.get(), release.size, observer);
    TransferOptions options;
    options.timeout = timeout;
    options.allow_loopback_http = settings_.allow_loopback_http;
    options.user_agent = "Vellamir/" + settings_.current_version;
    options.activity = "downloading the update";
    auto status = update::download(release.url, options, writer, pending->cancel);
    if (!status) return status.error();
    if (*status != 200)
      return fail("Download request failed: the server answered HTTP " + std::to_string(*status) + ".",
                  Failure::Kind::kDownloadRefused);
    if (auto error = writer.finish()) return error;
    // The file is closed by hand because closing can still report a write error, which the smart
    // pointer would drop. Taking it out of the pointer first prevents a second close.
    if (std::fclose(file.release()) != 0) return fail("Could not save the update: " + fs::OsError::last().text() + ".");
    if (observer.finished) observer.finished();
    Digest digest = writer.digest();
    if (auto refused = check_file_digest(key_, *signature, digest)) return fail(*refused, Failure::Kind::kSignature);
    // Written without the mutex, but install() reads it only after seeing kVerified, which is set
    // under the mutex further down.
    pending->digest = digest;
    return std::nullopt;
  }();

  std::lock_guard lock(mutex_);
  // A cancel wins even over a finished and verified download, so a stop that arrives just after
  // the last byte still counts.
  if (pending->cancel) {
    auto it = offers_.find(rid);
    // The offer has left the map, so its stage no longer matters. The file is deleted when this
    // call drops its own reference.
    if (it == offers_.end() || it->second != pending)
      return fail("The download was cancelled.");  // released: the file goes with it
    // If the flag stayed set, the next download of this offer would be cancelled too.
    pending->cancel = false;                       // stopped, but still offered: it may be downloaded again
    outcome = fail("The download was cancelled.");
  }
  if (outcome) {
    // A retry builds the same path and needs it to be free, so the file goes now. Clearing
    // package_path also keeps the destructor from deleting that path again.
    std::remove(path.c_str());
    pending->package_path.clear();
    pending->stage = Stage::kOffered;
    return outcome;
  }
  pending->stage = Stage::kVerified;
  return std::nullopt;
}

// Only asks the downloads to stop and does not wait for them. Each download() call ends by itself
// and puts its offer back to kOffered.
void UpdateClient::stop_downloads() {
  std::lock_guard lock(mutex_);
  for (auto& [rid, pending] : offers_) {
    if (pending->stage == Pending::Stage::kDownloading) pending->cancel = true;
  }
}

// Accepts only a verified package, and reports success at once if this offer is already installed.
// The shared reference from find() keeps the file in place even if release() is called meanwhile.
std::optional<Failure> UpdateClient::install(uint64_t rid) {
  using Stage = Pending::Stage;
  if (setup_error_) return setup_error_;
  auto pending = find(rid);
  if (!pending) return fail(kUnknownOffer);
  std::string path;
  Digest verified;
  {
    std::lock_guard lock(mutex_);
    switch (pending->stage) {
      case Stage::kOffered:
        return fail("The update has not been downloaded yet.");
      case Stage::kDownloading:
        return fail("The update is still being downloaded.");
      case Stage::kInstalling:
        return fail("The update is already being installed.");
      case Stage::kInstalled:
        return std::nullopt;
      case Stage::kVerified:
        break;
    }
    // Claims the package before the mutex is released, so a second call is turned away while this
    // one hashes and installs.
    pending->stage = Stage::kInstalling;
    path = pending->package_path;
    verified = pending->digest;
  }
  auto outcome = [&]() -> std::optional<Failure> {
    // The file sat in a folder of ours since it was verified; make sure it
    // is still exactly what was signed.
    auto digest = hash_file(path);
    if (!digest) return digest.error();
    if (*digest != verified)
      return fail("The downloaded update changed after its signature was checked; it was not installed.",
                  Failure::Kind::kSignature);
    // Asked again although download() asked before, since much time may lie between the two calls.
    if (auto refused = installer_->refusal()) return fail(*refused);
    if (auto failed = installer_->install(path, pending->release.number)) return fail(*failed);
    return std::nullopt;
  }();
  std::lock_guard lock(mutex_);
  // After a failure the verified file is kept, so a new attempt needs no new download.
  pending->stage = outcome ? Stage::kVerified : Stage::kInstalled;
  return outcome;
}

void UpdateClient::release(uint64_t rid) {
  // Declared outside the locked block, so that if this is the last reference, the file is deleted
  // after the mutex is unlocked.
  std::shared_ptr<Pending> released;
  {
    std::lock_guard lock(mutex_);
    auto it = offers_.find(rid);
    if (it == offers_.end()) return;
    released = std::move(it->second);
    offers_.erase(it);
    released->cancel = true;
  }
  // The file is deleted here, or by a download still running once it ends.
}

// Returns a shared reference, or null for an unknown or released rid. The caller can go on using
// the Pending after the mutex is free, even if the offer is taken out of the map.
std::shared_ptr<UpdateClient::Pending> UpdateClient::find(uint64_t rid) {
  std::lock_guard lock(mutex_);
  auto it = offers_.find(rid);
  return it == offers_.end() ? nullptr : it->second;
}

// Called with the mutex held, so two first downloads cannot each make a folder. The folder is made
// at the first download, shared by later ones and removed by the client's destructor; after a
// failure the path stays empty and the next download tries again.
std::optional<Failure> UpdateClient::ensure_download_folder() {
  if (!download_folder_.empty()) return std::nullopt;
  auto folder = fs::make_private_folder(settings_.download_parent, "vellamir-update-");
  if (!folder)
    return fail("Could not make a folder for the update in " + settings_.download_parent + ": " +
                folder.error().text() + ".");
  download_folder_ = *folder;
  return std::nullopt;
}

}  // namespace vellamir::update
