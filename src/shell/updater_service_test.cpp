#include "shell/updater_service.h"

#include <chrono>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "lib/core.h"
#include "testing/loopback_server.h"
#include "testing/minisign_keys.h"
#include "testing/temp_dir.h"
#include "update/endpoint.h"

namespace vellamir::shell {
namespace {

using json = nlohmann::ordered_json;

class StandInInstaller : public update::Installer {
 public:
  std::optional<std::string> refusal() override { return std::nullopt; }
  std::optional<std::string> install(const std::string&, const update::Version& version) override {
    installed.push_back(version.text());
    return failure;
  }
  std::vector<std::string> installed;
  std::optional<std::string> failure;
};

// The four operations on the core's dispatcher, over the real client
// against a loopback server, with a stand-in installer.
class UpdaterServiceTest : public ::testing::Test {
 protected:
  UpdaterServiceTest() {
    update::UpdateSettings settings;
    settings.endpoint = server_.url("/u/{{target}}/{{arch}}/{{current_version}}");
    settings.public_key = keys_.public_key_base64();
    settings.current_version = "0.1.0";
    settings.allow_loopback_http = true;
    settings.download_parent = downloads_.path();
    auto client = std::make_shared<update::UpdateClient>(settings, installer_);
    register_updater(*dispatcher_, make_client_updater(client), [this] { ++restarts_; });

    package_ = std::string(300'000, 'p');
    json answer;
    answer["version"] = "0.2.0";
    answer["notes"] = nullptr;
    answer["date"] = "2025-03-01";
    answer["url"] = server_.url("/pkg");
    answer["size"] = package_.size();
    answer["signature"] = keys_.sign(package_, "version:0.2.0");
    server_.answer("/u/linux/" + std::string(update::host_arch()) + "/0.1.0", 200, answer.dump());
    server_.answer("/pkg", 200, package_, "application/octet-stream");
  }

  std::string call(const std::string& name, const json& args = json::object()) {
    CommandOutcome outcome = dispatcher_->call_and_wait(name, args);
    if (outcome.ok) return "ok " + to_json_text(outcome.value);
    return "err " + (outcome.kind.empty() ? "" : "(" + outcome.kind + ") ") + outcome.error;
  }

  testing::MinisignKeys keys_;
  testing::TempDir downloads_;
  testing::LoopbackServer server_;
  std::string package_;
  std::shared_ptr<StandInInstaller> installer_ = std::make_shared<StandInInstaller>();
  std::mutex mutex_;
  std::vector<std::string> events_;
  int restarts_ = 0;
  std::unique_ptr<Dispatcher> dispatcher_ = make_core_dispatcher([this](const std::string& name, const json& payload) {
    std::lock_guard lock(mutex_);
    events_.push_back(name + " " + to_json_text(payload));
  });
};

TEST_F(UpdaterServiceTest, CheckDownloadInstallAndReleaseAsThePageCallsThem) {
  EXPECT_EQ(call("updater.check", {{"timeoutMs", 15000}}),
            R"(ok {"rid":1,"currentVersion":"0.1.0","version":"0.2.0","notes":null,"date":"2025-03-01"})");
  EXPECT_EQ(call("updater.download", {{"rid", 1}, {"timeoutMs", 600000}}), "ok null");
  {
    // Progress comes in chunks of at least 256 KiB, the rest at the end.
    std::lock_guard lock(mutex_);
    ASSERT_EQ(events_.size(), 4u);
    EXPECT_EQ(events_[0], R"(updater-download {"rid":1,"event":"started","contentLength":300000})");
    const std::string progress = R"(updater-download {"rid":1,"event":"progress","chunkLength":)";
    ASSERT_TRUE(events_[1].starts_with(progress) && events_[2].starts_with(progress)) << events_[1] << events_[2];
    uint64_t first = std::stoull(events_[1].substr(progress.size()));
    uint64_t second = std::stoull(events_[2].substr(progress.size()));
    EXPECT_GE(first, update::kProgressChunk);
    EXPECT_EQ(first + second, 300000u);
    EXPECT_EQ(events_[3], R"(updater-download {"rid":1,"event":"finished"})");
  }
  EXPECT_EQ(restarts_, 0);
  EXPECT_EQ(call("updater.install", {{"rid", 1}}), "ok null");
  EXPECT_EQ(installer_->installed, std::vector<std::string>{"0.2.0"});
  EXPECT_EQ(restarts_, 1);
  EXPECT_EQ(call("updater.release", {{"rid", 1}}), "ok null");
  EXPECT_EQ(call("updater.install", {{"rid", 1}}),
            "err (other) The installer couldn't be started: This update is no longer available; check for updates "
            "again.");
}

TEST_F(UpdaterServiceTest, NoRestartWithoutAnInstall) {
  installer_->failure = "The update was not installed: the administrator password prompt was dismissed.";
  ASSERT_EQ(call("updater.check").substr(0, 11), "ok {\"rid\":1");
  ASSERT_EQ(call("updater.download", {{"rid", 1}}), "ok null");
  EXPECT_EQ(call("updater.install", {{"rid", 1}}),
            "err (other) The installer couldn't be started: " + *installer_->failure);
  EXPECT_EQ(restarts_, 0);
}

TEST_F(UpdaterServiceTest, ArgumentsAreReadBeforeAnythingIsFetched) {
  const std::pair<const char*, json> cases[] = {
      {"updater.check", {{"timeoutMs", 0}}},
      {"updater.check", {{"timeoutMs", 3600001}}},
      {"updater.check", {{"timeoutMs", "15000"}}},
      {"updater.check", json::array()},
      {"updater.download", json::object()},
      {"updater.download", {{"rid", -1}}},
      {"updater.download", {{"rid", 1}, {"timeoutMs", -5}}},
      {"updater.install", {{"rid", "1"}}},
      {"updater.release", {{"rid", nullptr}}},
  };
  const char* const messages[] = {
      "Invalid argument `timeoutMs` for command `updater.check`: expected a number of milliseconds from 1 to 3600000.",
      "Invalid argument `timeoutMs` for command `updater.check`: expected a number of milliseconds from 1 to 3600000.",
      "Invalid argument `timeoutMs` for command `updater.check`: expected an integer or null.",
      "Invalid arguments for command `updater.check`: expected a JSON object.",
      "Invalid argument `rid` for command `updater.download`: missing required key.",
      "Invalid argument `rid` for command `updater.download`: expected an unsigned integer.",
      "Invalid argument `timeoutMs` for command `updater.download`: expected a number of milliseconds from 1 to "
      "3600000.",
      "Invalid argument `rid` for command `updater.install`: expected an unsigned integer.",
      "Invalid argument `rid` for command `updater.release`: expected an unsigned integer.",
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(call(cases[i].first, cases[i].second), std::string("err ") + messages[i]) << i;
  }
  EXPECT_TRUE(server_.requests().empty());
}

// The kind decides the sentence; the page shows it as it comes.
TEST_F(UpdaterServiceTest, FailuresAnswerTheSentenceForTheStepAndTheKind) {
  server_.answer("/u/linux/" + std::string(update::host_arch()) + "/0.1.0", 200, "{\"version\":");
  EXPECT_EQ(call("updater.check"),
            "err (invalidAnswer) The update server didn't send a valid answer. Try again later.");
  server_.answer("/u/linux/" + std::string(update::host_arch()) + "/0.1.0", 200,
                 R"({"version":"0.2.0",)"
                 R"("url":")" +
                     server_.url("/pkg") + R"(","size":300000,"signature":"RWQ"})");
  ASSERT_EQ(call("updater.check").substr(0, 11), "ok {\"rid\":1");
  EXPECT_EQ(call("updater.download", {{"rid", 1}}),
            "err (signature) The downloaded update failed the signature check and was not installed.");
}

TEST_F(UpdaterServiceTest, TheTimeOutComesFromThePage) {
  // The server answers "no update" after 3 s: within the default time-out,
  // but not within the page's.
  server_.route("/u/linux/" + std::string(update::host_arch()) + "/0.1.0",
                [](const httplib::Request&, httplib::Response& res) {
                  std::this_thread::sleep_for(std::chrono::seconds(3));
                  res.status = 204;
                });
  EXPECT_EQ(call("updater.check", {{"timeoutMs", 200}}),
            "err (network) Couldn't reach the update server. Check your internet connection and try again.");
  EXPECT_EQ(call("updater.check"), "ok null");
}

TEST(AbsentUpdaterTest, EveryStepSaysThereIsNoService) {
  auto dispatcher = make_core_dispatcher([](const std::string&, const json&) {});
  register_updater(*dispatcher, make_absent_updater(), {});
  auto call = [&](const char* name, const json& args) {
    CommandOutcome outcome = dispatcher->call_and_wait(name, args);
    return outcome.kind + ": " + outcome.error;
  };
  EXPECT_EQ(call("updater.check", json::object()), "other: No update service is available.");
  EXPECT_EQ(call("updater.download", {{"rid", 1}}), "other: No update service is available.");
  EXPECT_EQ(call("updater.install", {{"rid", 1}}),
            "other: The installer couldn't be started: No update service is available.");
  EXPECT_EQ(call("updater.release", {{"rid", 1}}), ": No update service is available.");
}

}  // namespace
}  // namespace vellamir::shell
