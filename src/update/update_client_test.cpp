/*
 * Drives the update client end to end against an HTTP server on loopback, with real Minisign
 * signatures, a temporary download folder and an installer that only takes notes. A test serves an
 * answer to the check, takes the handle from the resulting offer and passes it to download,
 * install and release, then compares messages and failure kinds, the files left on disk and what
 * reached the installer. The signing keys and the package are made once and shared, so tests must
 * not change them. Server, folder, installer and client are new for each test, so handles start at
 * 1 again. Two tests run a download on a second thread, held up by the server, to end it from
 * outside.
 */
#include "update/update_client.h"

#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/loopback_server.h"
#include "testing/minisign_keys.h"
#include "testing/temp_dir.h"
#include "update/endpoint.h"

namespace vellamir::update {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;
using testing::LoopbackServer;
using testing::MinisignKeys;
using testing::TempDir;

// Records what it was asked to install; never runs a package manager.
class StandInInstaller : public Installer {
 public:
  std::optional<std::string> refusal() override { return refuse; }
  // Reads the file during the call, because the client deletes it on release and a test may look
  // at the content later. The call is recorded before `result` is returned, so a failing install
  // counts in `installs` too.
  std::optional<std::string> install(const std::string& path, const Version& version) override {
    std::ifstream file(path, std::ios::binary);
    // The stream-buffer iterators copy raw bytes; reading with >> would skip bytes that look like
    // whitespace, and the comparison with the package would fail.
    installs.push_back({path, version.text(), std::string(std::istreambuf_iterator<char>(file), {})});
    return result;
  }

  struct Install {
    std::string path;
    std::string version;
    std::string content;
  };
  // Empty means this copy can install; a text makes refusal() give that reason.
  std::optional<std::string> refuse;
  // Empty means install() succeeds; a text is returned as its failure message.
  std::optional<std::string> result;
  std::vector<Install> installs;
};

// What a download told its observer, as text: "started 700000", "progress
// 262144", ..., "finished".
struct EventLog {
  std::vector<std::string> lines;
  uint64_t progress_total = 0;
  // The callbacks hold a pointer to this log, so it must stay in place and outlive the download.
  // They append without a lock, on the downloading thread; read the log only after download() has
  // returned.
  DownloadObserver observer() {
    return {[this](std::optional<uint64_t> length) {
              lines.push_back("started " + (length ? std::to_string(*length) : std::string("null")));
            },
            [this](uint64_t chunk) {
              lines.push_back("progress " + std::to_string(chunk));
              progress_total += chunk;
            },
            [this] { lines.push_back("finished"); }};
  }
};

using Kind = Failure::Kind;

// The message of a failure, or "" for none.
std::string message_of(const std::optional<Failure>& failure) { return failure ? failure->message : ""; }

// The fixed seed gives the same bytes in every run, so a failing case can be repeated. Each byte
// is the low eight bits of one generator value.
std::string random_bytes(size_t size) {
  std::mt19937 random(7);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

class UpdateClientTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The objects live behind static pointers because
  // every test has its own fixture object, which could not carry them over.
  static void SetUpTestSuite() {
    keys_ = new MinisignKeys();
    other_keys_ = new MinisignKeys();
    package_ = new std::string(random_bytes(700'000));
  }
  static void TearDownTestSuite() {
    delete keys_;
    delete other_keys_;
    delete package_;
  }

  // Every client made here shares the fixture's installer, so `installer_` also shows what a
  // client with altered settings installed.
  std::unique_ptr<UpdateClient> make_client(UpdateSettings settings) {
    return std::make_unique<UpdateClient>(std::move(settings), installer_);
  }
  // A working configuration that tests copy and then change in one place. Plain http has to be
  // allowed because the test server is reached over http.
  UpdateSettings settings() const {
    UpdateSettings s;
    s.endpoint = server_.url("/api/update/{{target}}/{{arch}}/{{current_version}}");
    s.public_key = keys_->public_key_base64();
    s.current_version = "0.1.0";
    s.allow_loopback_http = true;
    s.download_parent = downloads_.path();
    return s;
  }
  // The path the client must produce from the endpoint in settings(). Both spell out the same
  // pattern and version 0.1.0, so a change to one needs the same change in the other, or the
  // server gets requests for a path it has no answer for.
  std::string check_path() const { return "/api/update/linux/" + std::string(host_arch()) + "/0.1.0"; }

  // Offers `version` at the check address, with the package at /pkg.
  void offer(const std::string& version, const std::string& signature, uint64_t size) {
    json answer;
    answer["version"] = version;
    answer["notes"] = "Faster scans.";
    answer["date"] = "2025-03-01T12:00:00Z";
    answer["url"] = server_.url("/pkg");
    // The announced size is a parameter of its own, so a test can promise a different number of
    // bytes than /pkg delivers.
    answer["size"] = size;
    // The answer carries the whole Minisign text wrapped once more in base64. check() does not
    // verify it, which is why tests that never download can pass just "sig".
    answer["signature"] = testing::base64(signature);
    server_.answer(check_path(), 200, answer.dump());
  }
  void offer_signed_package() {
    // The signed comment must name the offered version: a valid signature that says 0.1.5 is
    // refused for an offer of 0.2.0.
    offer("0.2.0", keys_->sign(*package_, "version:0.2.0"), package_->size());
    server_.answer("/pkg", 200, *package_, "application/vnd.debian.binary-package");
  }

  // The result has two layers: the outer one tells whether the check worked, the inner one whether
  // there is an offer. Googletest's ASSERT macros need a void function, so a failure is recorded
  // with EXPECT and 0 is returned, which is never a valid handle.
  uint64_t checked_rid() {
    auto offered = client_->check(kCheckTimeout);
    EXPECT_TRUE(offered && *offered) << (offered ? "no update" : offered.error().message);
    return offered && *offered ? (*offered)->rid : 0;
  }

  // A download running on another thread whose server sent half the
  // package and then stalls (until the test ends).
  struct StalledDownload {
    std::promise<void> hold;
    std::future<std::optional<Failure>> result;
    // Runs before the members are destroyed, and that order matters: destroying a future from
    // std::async waits for its thread. Releasing the server first lets the download end, so a test
    // that leaves early is not stuck until the download timeout.
    ~StalledDownload() { hold.set_value(); }
  };
  // Sets `rid` before the thread starts, and the thread takes its own copy of the value. The
  // result sits behind a pointer because the struct, with its own destructor and a promise inside,
  // can be neither copied nor moved.
  std::unique_ptr<StalledDownload> start_stalled_download(uint64_t& rid) {
    offer("0.2.0", keys_->sign(*package_, "version:0.2.0"), package_->size());
    auto stalled = std::make_unique<StalledDownload>();
    // Shared because the route handler is stored as a copyable function and a promise cannot be
    // copied. A promise can be set only once, so this route is good for a single request; replace
    // it before downloading again.
    auto asked = std::make_shared<std::promise<void>>();
    std::shared_future<void> held = stalled->hold.get_future().share();
    server_.route("/pkg", [asked, held](const httplib::Request&, httplib::Response& res) {
      asked->set_value();
      // The response declares all 700000 bytes. The first call, at offset 0, sends 350000; the
      // next one comes with offset 350000 and blocks until `hold` is set, then returns false to
      // abort the response.
      res.set_content_provider(package_->size(), "x/y", [held](size_t offset, size_t, httplib::DataSink& sink) {
        if (offset == 0) return sink.write(package_->data(), package_->size() / 2);
        held.wait();
        return false;
      });
    });
    rid = checked_rid();
    stalled->result =
        std::async(std::launch::async, [this, rid] { return client_->download(rid, kDownloadTimeout, {}); });
    // Waits until the package request has reached the server. Without this, release() or
    // stop_downloads() could run before the download had begun, and the test would no longer cover
    // cancelling a running one.
    asked->get_future().wait();
    return stalled;
  }

  // Files left in the download folder (the folder itself is private).
  std::vector<std::string> downloaded_files() const {
    // Looks two levels down: the parent holds the client's private folder, and that holds the
    // packages. The list is empty both before the folder is made and when the folder exists
    // without files.
    std::vector<std::string> files;
    for (auto& folder : std::filesystem::directory_iterator(downloads_.path())) {
      for (auto& file : std::filesystem::directory_iterator(folder.path())) files.push_back(file.path().string());
    }
    return files;
  }

  static MinisignKeys* keys_;
  static MinisignKeys* other_keys_;
  static std::string* package_;
  // The order of these members matters. `client_` is initialised last because settings() reads the
  // server's address and the folder's path; it is destroyed first, so it can delete its files
  // while the folder still exists.
  TempDir downloads_;
  LoopbackServer server_;
  std::shared_ptr<StandInInstaller> installer_ = std::make_shared<StandInInstaller>();
  std::unique_ptr<UpdateClient> client_ = make_client(settings());
};

MinisignKeys* UpdateClientTest::keys_ = nullptr;
MinisignKeys* UpdateClientTest::other_keys_ = nullptr;
std::string* UpdateClientTest::package_ = nullptr;

TEST_F(UpdateClientTest, CheckAsksTheFilledEndpointAndOffersOnlyNewerVersions) {
  offer("v0.2.0", "sig", 10);
  auto offered = client_->check(kCheckTimeout);
  ASSERT_TRUE(offered) << offered.error().message;
  ASSERT_TRUE(*offered);
  EXPECT_EQ((*offered)->rid, 1u);
  EXPECT_EQ((*offered)->current_version, "0.1.0");
  EXPECT_EQ((*offered)->version, "v0.2.0");
  EXPECT_EQ((*offered)->notes, "Faster scans.");
  EXPECT_EQ((*offered)->date, "2025-03-01T12:00:00Z");
  EXPECT_EQ(server_.requests(), std::vector<std::string>{check_path()});
  EXPECT_EQ(server_.last_user_agent(), "Vellamir/0.1.0");

  // None of these is newer than 0.1.0: the same version, an older one, a pre-release, which ranks
  // below its release, and one that differs only in the leading "v" and in build metadata, which
  // does not count in the comparison.
  for (const char* not_newer : {"0.1.0", "0.0.9", "0.1.0-rc.1", "v0.1.0+build.2"}) {
    offer(not_newer, "sig", 10);
    auto none = client_->check(kCheckTimeout);
    ASSERT_TRUE(none) << not_newer << ": " << none.error().message;
    EXPECT_FALSE(*none) << not_newer;
  }
  server_.answer(check_path(), 204, "");
  auto none = client_->check(kCheckTimeout);
  ASSERT_TRUE(none) << none.error().message;
  EXPECT_FALSE(*none);

  offer("0.3.0", "sig", 10);
  auto next = client_->check(kCheckTimeout);
  ASSERT_TRUE(next && *next);
  // The five checks in between made no offer and used up no handle, so the second offer gets 2.
  EXPECT_EQ((*next)->rid, 2u) << "handles are never reused";
}

TEST_F(UpdateClientTest, CheckFailuresSayWhatWentWrong) {
  struct Case {
    const char* name;
    std::function<void()> serve;
    std::string message;
  };
  // Every one of these is a bad answer, except the address.
  const Case cases[] = {
      {"malformed answer", [&] { server_.answer(check_path(), 200, "{\"version\": \"0.2.0\","); },
       "Could not fetch a valid release JSON: the answer is not JSON."},
      {"answer without signature",
       [&] { server_.answer(check_path(), 200, R"({"version":"0.2.0","url":"https://u/x","size":5})"); },
       "Could not fetch a valid release JSON: the answer has no Minisign text for the package."},
      {"server error", [&] { server_.answer(check_path(), 500, "oops", "text/plain"); },
       "Could not fetch a valid release JSON: the update server answered HTTP 500."},
      {"no such endpoint", [&] { server_.answer(check_path(), 404, ""); },
       "Could not fetch a valid release JSON: the update server answered HTTP 404."},
      {"huge answer", [&] { server_.answer(check_path(), 200, std::string(kMaxAnswerSize + 1, ' ')); },
       "Could not fetch a valid release JSON: the answer is larger than 1 MiB."},
      {"package over plain http elsewhere",
       [&] {
         // The package address is judged during the check, before any download. Allowing http for
         // loopback does not help here, since the host is not a loopback one.
         server_.answer(check_path(), 200,
                        R"({"version":"0.2.0","url":"http://updates.example/x.deb","size":5,"signature":"s"})");
       },
       "The update address \"http://updates.example/x.deb\" uses http; updates are only fetched over https."},
  };
  for (const Case& c : cases) {
    c.serve();
    auto offered = client_->check(kCheckTimeout);
    ASSERT_FALSE(offered) << c.name;
    EXPECT_EQ(offered.error().message, c.message) << c.name;
    // Only the refused address is of the kind kOther; the other cases, HTTP error statuses
    // included, count as invalid answers.
    EXPECT_EQ(offered.error().kind, c.message.starts_with("The update address") ? Kind::kOther : Kind::kInvalidAnswer)
        << c.name;
  }
}

TEST_F(UpdateClientTest, CheckOfAServerThatNeverAnswersTimesOut) {
  server_.hang(check_path());
  auto offered = client_->check(300ms);
  ASSERT_FALSE(offered);
  EXPECT_EQ(offered.error().message, "Timed out after 300 ms while reaching the update server.");
  EXPECT_EQ(offered.error().kind, Kind::kNetwork);
}

TEST_F(UpdateClientTest, CheckOfAServerThatIsNotThereIsANetworkError) {
  std::string closed_endpoint;
  {
    // The server lives only in this block. Its address stays well formed, but once the block ends
    // nothing listens there, so the connection itself fails.
    LoopbackServer gone;
    closed_endpoint = gone.url("/api/{{target}}");
  }
  UpdateSettings s = settings();
  s.endpoint = closed_endpoint;
  auto offered = make_client(s)->check(kCheckTimeout);
  ASSERT_FALSE(offered);
  EXPECT_TRUE(offered.error().message.starts_with("Network error while reaching the update server: "))
      << offered.error().message;
  EXPECT_EQ(offered.error().kind, Kind::kNetwork);
}

TEST_F(UpdateClientTest, ASignedNewerPackageIsDownloadedVerifiedAndInstalled) {
  offer_signed_package();
  uint64_t rid = checked_rid();
  EventLog events;
  EXPECT_EQ(client_->download(rid, kDownloadTimeout, events.observer()), std::nullopt);

  ASSERT_GE(events.lines.size(), 4u);
  EXPECT_EQ(events.lines.front(), "started 700000");
  EXPECT_EQ(events.lines.back(), "finished");
  EXPECT_EQ(events.progress_total, package_->size());
  // Skips "started" at the front and the last two lines, the final progress, which may be smaller,
  // and "finished". With 700000 bytes and chunks of at least 262144 there are at most three
  // progress lines, for example 262144, 262144 and 175712. Writing i + 2 avoids subtracting from
  // an unsigned size, and substr(9) cuts off "progress ".
  for (size_t i = 1; i + 2 < events.lines.size(); ++i) {
    EXPECT_GE(std::stoull(events.lines[i].substr(9)), kProgressChunk) << events.lines[i];
  }

  // A second download of a verified package fetches nothing again.
  EventLog again;
  EXPECT_EQ(client_->download(rid, kDownloadTimeout, again.observer()), std::nullopt);
  EXPECT_TRUE(again.lines.empty());

  EXPECT_EQ(client_->install(rid), std::nullopt);
  ASSERT_EQ(installer_->installs.size(), 1u);
  EXPECT_EQ(installer_->installs[0].version, "0.2.0");
  EXPECT_EQ(installer_->installs[0].content, *package_);
  // The file name starts with the handle, here 1 for the first offer of a new client, followed by
  // prefix, version and suffix from the settings.
  EXPECT_TRUE(installer_->installs[0].path.ends_with("/1-vellamir_0.2.0.deb")) << installer_->installs[0].path;
}

TEST_F(UpdateClientTest, WhatCannotBeTrustedIsRefusedAndNothingIsInstalled) {
  std::string changed = *package_;
  // Flips a single bit and keeps the length, so the size check passes and only the signature can
  // reveal the change.
  changed[12345] ^= 0x20;
  const std::string good = keys_->sign(*package_, "version:0.2.0");
  struct Case {
    const char* name;
    std::string signature;
    uint64_t announced;
    std::function<void()> serve;  // the package at /pkg
    std::string message;          // exact, or the start when it ends with "…"
  };
  // The kind follows from the message's start.
  auto expected_kind = [](const std::string& message) {
    if (message.starts_with("The update's signature")) return Kind::kSignature;
    if (message.starts_with("Download request failed")) return Kind::kDownloadRefused;
    return Kind::kNetwork;
  };
  const std::string whole = *package_;
  const Case cases[] = {
      {"one changed byte", good, whole.size(), [&] { server_.answer("/pkg", 200, changed, "x/y"); },
       "The update's signature does not match the downloaded file."},
      {"signed with another key", other_keys_->sign(whole, "version:0.2.0"), whole.size(),
       [&] { server_.answer("/pkg", 200, whole, "x/y"); }, "The update's signature was made with another key (…"},
      {"legacy signature", keys_->sign(whole, "version:0.2.0", true), whole.size(),
       [&] { server_.answer("/pkg", 200, whole, "x/y"); },
       "The update's signature uses Minisign's legacy format; only signatures of the file's hash (minisign's "
       "default) are accepted."},
      {"an older version's signature", keys_->sign(whole, "version:0.1.5"), whole.size(),
       [&] { server_.answer("/pkg", 200, whole, "x/y"); },
       "The update's signature was made for version 0.1.5, not for the offered 0.2.0."},
      {"malformed signature", "untrusted comment: x\nRUQ=\n", whole.size(),
       [&] { server_.answer("/pkg", 200, whole, "x/y"); },
       "The update's signature is malformed: expected four lines, found 2."},
      {"size differs from the announced one", good, whole.size() + 1,
       [&] { server_.answer("/pkg", 200, whole, "x/y"); },
       "Download request failed: the server offers 700000 bytes instead of the 700001 bytes announced for the update."},
      {"more bytes than announced, without a length", good, whole.size() - 1,
       [&] {
         // A chunked response has no Content-Length, so the client cannot refuse it up front and
         // has to count. The pieces are 65536 bytes, ten full ones and a last one of 44640,
         // together one byte more than the 699999 announced.
         server_.route("/pkg", [&](const httplib::Request&, httplib::Response& res) {
           res.set_chunked_content_provider("x/y", [&](size_t offset, httplib::DataSink& sink) {
             if (offset < whole.size())
               sink.write(whole.data() + offset, std::min<size_t>(65536, whole.size() - offset));
             else
               sink.done();
             // The provider reports a normal end through done(); returning false would cancel the
             // response instead.
             return true;
           });
         });
       },
       "Download request failed: the server sent more than the 699999 bytes announced for the update."},
      {"fewer bytes than announced, without a length", good, whole.size(),
       [&] {
         // Sends 1000 bytes and then ends the response properly, so the transfer looks complete
         // and only the comparison with the announced size shows that bytes are lacking.
         server_.route("/pkg", [&](const httplib::Request&, httplib::Response& res) {
           res.set_chunked_content_provider("x/y", [&](size_t offset, httplib::DataSink& sink) {
             if (offset < 1000)
               sink.write(whole.data() + offset, 1000 - offset);
             else
               sink.done();
             return true;
           });
         });
       },
       "Download request failed: the download ended after 1000 of the 700000 bytes announced for the update."},
      {"interrupted download", good, whole.size(), [&] { server_.cut_off("/pkg", whole, 300'000); },
       "Network error while downloading the update: …"},
      {"no package at the address", good, whole.size(), [&] { server_.answer("/pkg", 404, ""); },
       "Download request failed: the server answered HTTP 404."},
  };
  for (const Case& c : cases) {
    offer("0.2.0", c.signature, c.announced);
    c.serve();
    // The check succeeds in every case, even with a malformed signature; it is the download that
    // must refuse.
    uint64_t rid = checked_rid();
    auto refused = client_->download(rid, kDownloadTimeout, {});
    ASSERT_TRUE(refused) << c.name;
    if (c.message.ends_with("…")) {
      // The ellipsis takes three bytes in UTF-8, so cutting three leaves the fixed start of the
      // message. The rest, such as a key's id or the network library's text, varies.
      EXPECT_TRUE(refused->message.starts_with(c.message.substr(0, c.message.size() - 3)))
          << c.name << ": " << refused->message;
    } else {
      EXPECT_EQ(refused->message, c.message) << c.name;
    }
    EXPECT_EQ(refused->kind, expected_kind(c.message)) << c.name << ": " << refused->message;
    EXPECT_EQ(message_of(client_->install(rid)), "The update has not been downloaded yet.") << c.name;
    // Must come before release(), which deletes the offer's file itself and would hide one left
    // behind by the failed download.
    EXPECT_TRUE(downloaded_files().empty()) << c.name;
    client_->release(rid);
  }
  EXPECT_TRUE(installer_->installs.empty());
}

TEST_F(UpdateClientTest, ADownloadThatStallsTimesOut) {
  offer("0.2.0", keys_->sign(*package_, "version:0.2.0"), package_->size());
  server_.hang("/pkg");
  uint64_t rid = checked_rid();
  auto refused = client_->download(rid, 300ms, {});
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->message, "Timed out after 300 ms while downloading the update.");
  EXPECT_EQ(refused->kind, Kind::kNetwork);
  EXPECT_TRUE(downloaded_files().empty());
}

TEST_F(UpdateClientTest, ACopyThatCannotInstallRefusesBeforeDownloading) {
  offer_signed_package();
  installer_->refuse = "This copy of Vellamir was not installed from its package.";
  uint64_t rid = checked_rid();
  auto refused = client_->download(rid, kDownloadTimeout, {});
  EXPECT_EQ(message_of(refused), *installer_->refuse);
  EXPECT_EQ(refused->kind, Kind::kOther);
  // The check is the only request, so the installer's refusal was asked for before the client
  // contacted the package address.
  EXPECT_EQ(server_.requests(), std::vector<std::string>{check_path()}) << "the package was not fetched";
}

TEST_F(UpdateClientTest, APackageChangedAfterVerificationIsNotInstalled) {
  offer_signed_package();
  uint64_t rid = checked_rid();
  ASSERT_EQ(client_->download(rid, kDownloadTimeout, {}), std::nullopt);
  auto files = downloaded_files();
  ASSERT_EQ(files.size(), 1u);
  {
    // "r+b" overwrites in place and keeps the length at 700000; a "w" mode would empty the file,
    // and a mere size check could then notice the change.
    std::FILE* file = std::fopen(files[0].c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    std::fseek(file, 100, SEEK_SET);
    // The fixed seed decides which byte stands at offset 100. With another seed or offset, check
    // that it is not already '!', or nothing changes and the install succeeds.
    std::fputc('!', file);
    std::fclose(file);
  }
  auto refused = client_->install(rid);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->message, "The downloaded update changed after its signature was checked; it was not installed.");
  EXPECT_EQ(refused->kind, Kind::kSignature);
  EXPECT_TRUE(installer_->installs.empty());
}

TEST_F(UpdateClientTest, AFailedInstallCanBeTriedAgain) {
  offer_signed_package();
  uint64_t rid = checked_rid();
  ASSERT_EQ(client_->download(rid, kDownloadTimeout, {}), std::nullopt);
  installer_->result = "The update was not installed: the administrator password prompt was dismissed.";
  EXPECT_EQ(message_of(client_->install(rid)), *installer_->result);
  installer_->result.reset();
  // There is no second download in between: a failed install keeps both the offer and its verified
  // file.
  EXPECT_EQ(client_->install(rid), std::nullopt);
  EXPECT_EQ(installer_->installs.size(), 2u);
}

TEST_F(UpdateClientTest, HandlesEndWithReleaseAndTheirFilesGoWithThem) {
  offer_signed_package();
  EXPECT_EQ(message_of(client_->download(42, kDownloadTimeout, {})),
            "This update is no longer available; check for updates again.");
  EXPECT_EQ(message_of(client_->install(42)), "This update is no longer available; check for updates again.");
  client_->release(42);  // ignored

  uint64_t rid = checked_rid();
  EXPECT_EQ(message_of(client_->install(rid)), "The update has not been downloaded yet.");
  ASSERT_EQ(client_->download(rid, kDownloadTimeout, {}), std::nullopt);
  EXPECT_EQ(downloaded_files().size(), 1u);
  client_->release(rid);
  EXPECT_TRUE(downloaded_files().empty());
  EXPECT_EQ(message_of(client_->install(rid)), "This update is no longer available; check for updates again.");

  uint64_t kept = checked_rid();
  ASSERT_EQ(client_->download(kept, kDownloadTimeout, {}), std::nullopt);
  // Destroys the client while the test still runs. Looking at the parent folder itself is stricter
  // than downloaded_files(), which would also be empty if the private folder were left behind
  // without files. No call through `client_` may follow.
  client_.reset();
  EXPECT_TRUE(std::filesystem::is_empty(downloads_.path())) << "the private folder is removed with the client";
}

TEST_F(UpdateClientTest, ReleasingARunningDownloadCancelsIt) {
  uint64_t rid = 0;
  auto stalled = start_stalled_download(rid);
  client_->release(rid);
  // get() waits for the download thread to finish, so the look at the folder afterwards cannot
  // race with the removal of the partial file.
  EXPECT_EQ(message_of(stalled->result.get()), "The download was cancelled.");
  EXPECT_TRUE(downloaded_files().empty());
}

TEST_F(UpdateClientTest, StoppingDownloadsKeepsTheOfferForAnotherTry) {
  uint64_t rid = 0;
  auto stalled = start_stalled_download(rid);
  client_->stop_downloads();
  EXPECT_EQ(message_of(stalled->result.get()), "The download was cancelled.");
  EXPECT_TRUE(downloaded_files().empty());

  // Replaces the stalling route, which can serve one request only. The same handle then downloads
  // in full, so stopping affects the running download and not later ones.
  server_.answer("/pkg", 200, *package_, "x/y");
  EXPECT_EQ(client_->download(rid, kDownloadTimeout, {}), std::nullopt);
  EXPECT_EQ(client_->install(rid), std::nullopt);
}

TEST_F(UpdateClientTest, BuildSettingsTheClientCannotUseAreReportedOnEveryCall) {
  struct Case {
    const char* name;
    std::function<void(UpdateSettings&)> change;
    std::string message;
  };
  const Case cases[] = {
      {"no endpoint", [](UpdateSettings& s) { s.endpoint.clear(); }, "No update service is available."},
      {"no key", [](UpdateSettings& s) { s.public_key.clear(); }, "No update service is available."},
      {"bad key", [](UpdateSettings& s) { s.public_key = "RWQ"; },
       "The update public key is not a Minisign public key."},
      {"http to loopback outside a test build", [](UpdateSettings& s) { s.allow_loopback_http = false; },
       "The update address \"" + server_.url(check_path()) + "\" uses http; updates are only fetched over https."},
      {"http elsewhere", [](UpdateSettings& s) { s.endpoint = "http://updates.example/{{arch}}"; },
       "The update address \"http://updates.example/" + std::string(host_arch()) +
           "\" uses http; updates are only fetched over https."},
  };
  // The server has a good answer and package ready, so a failure can come only from the changed
  // setting, and a request sent by mistake would show up in the server's list.
  offer_signed_package();
  for (const Case& c : cases) {
    UpdateSettings s = settings();
    c.change(s);
    // Construction succeeds even with unusable settings; the failure is kept and returned by each
    // later call.
    auto client = make_client(s);
    auto offered = client->check(kCheckTimeout);
    ASSERT_FALSE(offered) << c.name;
    EXPECT_EQ(offered.error().message, c.message) << c.name;
    // Handle 1 was never offered by this client, yet the message is the one about the settings:
    // that failure takes precedence over an unknown handle.
    EXPECT_EQ(message_of(client->download(1, kDownloadTimeout, {})), offered.error().message) << c.name;
    EXPECT_EQ(message_of(client->install(1)), offered.error().message) << c.name;
  }
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace vellamir::update
