#include "shell/updater_service.h"

#include "lib/command_args.h"

namespace vellamir::shell {

namespace {

using json = nlohmann::ordered_json;
using std::chrono::milliseconds;

constexpr int64_t kLongestTimeoutMs = 3'600'000;

// The sentence the page shows for a failed step, with the failure's kind.
CommandOutcome step_failure(const update::Failure& failure, update::Step step) {
  return CommandOutcome::failure(update::step_failure_sentence(failure, step), update::kind_name(failure.kind));
}

CommandOutcome done_or(const std::optional<update::Failure>& failure, update::Step step) {
  return failure ? step_failure(*failure, step) : CommandOutcome::success(nullptr);
}

class AbsentUpdater : public Updater {
 public:
  CommandOutcome check(milliseconds) override { return step_failure(kAbsent, update::Step::kCheck); }
  CommandOutcome download(uint64_t, milliseconds, const EventSink&) override {
    return step_failure(kAbsent, update::Step::kDownload);
  }
  CommandOutcome install(uint64_t) override { return step_failure(kAbsent, update::Step::kInstall); }
  CommandOutcome release(uint64_t) override { return CommandOutcome::failure(kNoUpdateServiceMessage); }
  void stop_downloads() override {}

 private:
  const update::Failure kAbsent = update::fail(kNoUpdateServiceMessage);
};

json text_or_null(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

class ClientUpdater : public Updater {
 public:
  explicit ClientUpdater(std::shared_ptr<update::UpdateClient> client) : client_(std::move(client)) {}

  CommandOutcome check(milliseconds timeout) override {
    auto offered = client_->check(timeout);
    if (!offered) return step_failure(offered.error(), update::Step::kCheck);
    if (!*offered) return CommandOutcome::success(nullptr);
    const update::Offer& offer = **offered;
    json value;
    value["rid"] = offer.rid;
    value["currentVersion"] = offer.current_version;
    value["version"] = offer.version;
    value["notes"] = text_or_null(offer.notes);
    value["date"] = text_or_null(offer.date);
    return CommandOutcome::success(std::move(value));
  }

  CommandOutcome download(uint64_t rid, milliseconds timeout, const EventSink& events) override {
    auto send = [&events, rid](const char* event, const char* field, json value) {
      json payload;
      payload["rid"] = rid;
      payload["event"] = event;
      if (field != nullptr) payload[field] = std::move(value);
      events(kDownloadEvent, payload);
    };
    update::DownloadObserver observer{[&](std::optional<uint64_t> length) {
                                        send("started", "contentLength", length ? json(*length) : json(nullptr));
                                      },
                                      [&](uint64_t chunk) { send("progress", "chunkLength", chunk); },
                                      [&] { send("finished", nullptr, nullptr); }};
    return done_or(client_->download(rid, timeout, observer), update::Step::kDownload);
  }

  CommandOutcome install(uint64_t rid) override { return done_or(client_->install(rid), update::Step::kInstall); }

  CommandOutcome release(uint64_t rid) override {
    client_->release(rid);
    return CommandOutcome::success(nullptr);
  }

  void stop_downloads() override { client_->stop_downloads(); }

 private:
  std::shared_ptr<update::UpdateClient> client_;
};

// `timeoutMs`: missing or null for the default, else 1 ms to one hour.
std::optional<milliseconds> read_timeout(ArgumentReader& args, const std::string& operation, milliseconds fallback,
                                         std::string& error) {
  auto value = args.optional_integer("timeoutMs");
  if (!args.ok()) return std::nullopt;
  if (!value) return fallback;
  if (*value < 1 || *value > kLongestTimeoutMs) {
    error = "Invalid argument `timeoutMs` for command `" + operation +
            "`: expected a number of milliseconds from 1 to 3600000.";
    return std::nullopt;
  }
  return milliseconds(*value);
}

}  // namespace

std::shared_ptr<Updater> make_absent_updater() { return std::make_shared<AbsentUpdater>(); }

std::shared_ptr<Updater> make_client_updater(std::shared_ptr<update::UpdateClient> client) {
  return std::make_shared<ClientUpdater>(std::move(client));
}

void register_updater(Dispatcher& d, std::shared_ptr<Updater> updater, std::function<void()> restart) {
  d.add("updater.check", CommandThread::kBlocking, [updater](const json& raw, const CommandContext&) {
    ArgumentReader args("updater.check", raw);
    std::string error;
    auto timeout = read_timeout(args, "updater.check", update::kCheckTimeout, error);
    if (!args.ok()) return Prepared::now(CommandOutcome::failure(args.error()));
    if (!timeout) return Prepared::now(CommandOutcome::failure(error));
    return Prepared::later([updater, timeout] { return updater->check(*timeout); });
  });
  d.add("updater.download", CommandThread::kBlocking, [updater](const json& raw, const CommandContext& context) {
    ArgumentReader args("updater.download", raw);
    uint64_t rid = args.unsigned_integer("rid");
    std::string error;
    auto timeout = read_timeout(args, "updater.download", update::kDownloadTimeout, error);
    if (!args.ok()) return Prepared::now(CommandOutcome::failure(args.error()));
    if (!timeout) return Prepared::now(CommandOutcome::failure(error));
    return Prepared::later(
        [updater, rid, timeout, events = context.events] { return updater->download(rid, *timeout, events); });
  });
  d.add("updater.install", CommandThread::kBlocking, [updater, restart](const json& raw, const CommandContext&) {
    ArgumentReader args("updater.install", raw);
    uint64_t rid = args.unsigned_integer("rid");
    if (!args.ok()) return Prepared::now(CommandOutcome::failure(args.error()));
    return Prepared::later([updater, restart, rid] {
      CommandOutcome outcome = updater->install(rid);
      if (outcome.ok && restart) restart();
      return outcome;
    });
  });
  d.add("updater.release", CommandThread::kBlocking, [updater](const json& raw, const CommandContext&) {
    ArgumentReader args("updater.release", raw);
    uint64_t rid = args.unsigned_integer("rid");
    if (!args.ok()) return Prepared::now(CommandOutcome::failure(args.error()));
    return Prepared::later([updater, rid] { return updater->release(rid); });
  });
}

}  // namespace vellamir::shell
