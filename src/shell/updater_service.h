// The update client as the page reaches it:
//
//   updater.check    {timeoutMs?}       -> null | {rid, currentVersion, version, notes, date}
//   updater.download {rid, timeoutMs?}  -> null once the package is downloaded and its
//                                          signature checked; meanwhile the event
//                                          "updater-download" carries {rid, event: "started",
//                                          contentLength}, {rid, event: "progress", chunkLength}
//                                          and {rid, event: "finished"}
//   updater.install  {rid}              -> null once installed; the application then restarts
//   updater.release  {rid}              -> null
//
// The time-outs default to 15 s for a check and 10 min for a download.
// A failed step answers the sentence the user reads and the failure's kind
// (update/failure.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "lib/dispatcher.h"
#include "update/update_client.h"

namespace vellamir::shell {

inline constexpr const char* kNoUpdateServiceMessage = "No update service is available.";
inline constexpr const char* kDownloadEvent = "updater-download";

// Called on a blocking worker.
class Updater {
 public:
  virtual ~Updater() = default;
  virtual CommandOutcome check(std::chrono::milliseconds timeout) = 0;
  virtual CommandOutcome download(uint64_t rid, std::chrono::milliseconds timeout, const EventSink& events) = 0;
  virtual CommandOutcome install(uint64_t rid) = 0;
  virtual CommandOutcome release(uint64_t rid) = 0;
  // Ends running downloads soon, before the program ends (from any thread).
  virtual void stop_downloads() = 0;
};

// A build without an update service: every operation says so.
std::shared_ptr<Updater> make_absent_updater();

// The page's operations served by an update client.
std::shared_ptr<Updater> make_client_updater(std::shared_ptr<update::UpdateClient> client);

// Registers the four operations. `restart` runs after a successful install
// (on the worker); the window ends and starts the installed program.
void register_updater(Dispatcher& dispatcher, std::shared_ptr<Updater> updater, std::function<void()> restart);

}  // namespace vellamir::shell
