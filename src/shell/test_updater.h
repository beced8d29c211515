// The test bridge's updater: no update service until a test gives it an
// endpoint and a public key, then the real update client (with http
// allowed to loopback hosts) whose installs go to a stand-in that only
// records them. The installed application never contains this.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/updater_service.h"

namespace vellamir::shell {

class TestUpdater : public Updater {
 public:
  TestUpdater();

  // {"endpoint": TEMPLATE | null, "publicKey": TEXT, "installRefusal": TEXT | null,
  //  "installFailure": TEXT | null}: an endpoint of null goes back to no
  // update service; installRefusal is what a copy that cannot install
  // says, installFailure what a failed install says. Returns the message
  // when the body has another shape; nothing changes then.
  std::optional<std::string> configure(const nlohmann::ordered_json& body);

  // {"configured": bool, "installs": [{"version": "0.2.0", "bytes": N}], "restarts": N}
  nlohmann::ordered_json report() const;

  // The application would restart now.
  void note_restart();

  CommandOutcome check(std::chrono::milliseconds timeout) override;
  CommandOutcome download(uint64_t rid, std::chrono::milliseconds timeout, const EventSink& events) override;
  CommandOutcome install(uint64_t rid) override;
  CommandOutcome release(uint64_t rid) override;
  void stop_downloads() override;

 private:
  class RecordingInstaller;
  struct Records {
    std::mutex mutex;
    nlohmann::ordered_json installs = nlohmann::ordered_json::array();
    int restarts = 0;
  };

  std::shared_ptr<Updater> current() const;

  std::shared_ptr<Records> records_;
  mutable std::mutex mutex_;
  std::shared_ptr<Updater> updater_;
  bool configured_ = false;
};

}  // namespace vellamir::shell
