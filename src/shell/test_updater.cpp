#include "shell/test_updater.h"

#include <filesystem>

#include "fsutil/private_folder.h"
#include "lib/identity.h"

namespace vellamir::shell {

using json = nlohmann::ordered_json;

class TestUpdater::RecordingInstaller : public update::Installer {
 public:
  RecordingInstaller(std::shared_ptr<Records> records, std::optional<std::string> refusal,
                     std::optional<std::string> failure)
      : records_(std::move(records)), refusal_(std::move(refusal)), failure_(std::move(failure)) {}

  std::optional<std::string> refusal() override { return refusal_; }

  std::optional<std::string> install(const std::string& path, const update::Version& version) override {
    std::error_code error;
    auto bytes = std::filesystem::file_size(path, error);
    json record;
    record["version"] = version.text();
    record["bytes"] = error ? json(nullptr) : json(bytes);
    std::lock_guard lock(records_->mutex);
    records_->installs.push_back(std::move(record));
    return failure_;
  }

 private:
  std::shared_ptr<Records> records_;
  std::optional<std::string> refusal_;
  std::optional<std::string> failure_;
};

namespace {

// A text field that may be missing or null; false when it has another type.
bool read_optional_text(const json& body, const char* name, std::optional<std::string>& out) {
  auto it = body.find(name);
  if (it == body.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

}  // namespace

TestUpdater::TestUpdater() : records_(std::make_shared<Records>()), updater_(make_absent_updater()) {}

std::optional<std::string> TestUpdater::configure(const json& body) {
  if (!body.is_object()) return "Expected a JSON object.";
  std::optional<std::string> endpoint, key, refusal, failure;
  if (!read_optional_text(body, "endpoint", endpoint) || !read_optional_text(body, "publicKey", key) ||
      !read_optional_text(body, "installRefusal", refusal) || !read_optional_text(body, "installFailure", failure))
    return "`endpoint`, `publicKey`, `installRefusal` and `installFailure` are text or null.";
  std::shared_ptr<Updater> next;
  if (!endpoint) {
    next = make_absent_updater();
  } else {
    if (!key) return "`publicKey` is needed with an `endpoint`.";
    update::UpdateSettings settings;
    settings.endpoint = *endpoint;
    settings.public_key = *key;
    settings.current_version = identity::kVersion;
    settings.allow_loopback_http = true;
    settings.download_parent = fs::temporary_folder();
    auto installer = std::make_shared<RecordingInstaller>(records_, refusal, failure);
    next = make_client_updater(std::make_shared<update::UpdateClient>(settings, installer));
  }
  std::lock_guard lock(mutex_);
  updater_ = std::move(next);
  configured_ = endpoint.has_value();
  return std::nullopt;
}

json TestUpdater::report() const {
  json out;
  {
    std::lock_guard lock(mutex_);
    out["configured"] = configured_;
  }
  std::lock_guard lock(records_->mutex);
  out["installs"] = records_->installs;
  out["restarts"] = records_->restarts;
  return out;
}

void TestUpdater::note_restart() {
  std::lock_guard lock(records_->mutex);
  ++records_->restarts;
}

std::shared_ptr<Updater> TestUpdater::current() const {
  std::lock_guard lock(mutex_);
  return updater_;
}

CommandOutcome TestUpdater::check(std::chrono::milliseconds timeout) { return current()->check(timeout); }
CommandOutcome TestUpdater::download(uint64_t rid, std::chrono::milliseconds timeout, const EventSink& events) {
  return current()->download(rid, timeout, events);
}
CommandOutcome TestUpdater::install(uint64_t rid) { return current()->install(rid); }
CommandOutcome TestUpdater::release(uint64_t rid) { return current()->release(rid); }
void TestUpdater::stop_downloads() { current()->stop_downloads(); }

}  // namespace vellamir::shell
