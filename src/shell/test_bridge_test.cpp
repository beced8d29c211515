#include "shell/test_bridge.h"

#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "lib/core.h"
#include "testing/loopback_server.h"
#include "testing/minisign_keys.h"
#include "testing/temp_dir.h"
#include "update/endpoint.h"

namespace vellamir::shell {
namespace {

using json = nlohmann::ordered_json;
using testing::TempDir;

// A bridge on a random port over the real core and scripted dialogs, with
// its own application-data folder. One extra command, registered on the
// dispatcher but not on the page's list, proves the list is checked first.
class BridgeTest : public ::testing::Test {
 protected:
  // The variable must be set before the bridge is built, because the TestBridge constructor runs
  // the factory and with it the setup of the shell services.
  void SetUp() override {
    // Copied into a string, since setenv may invalidate the pointer getenv returned. Unset is
    // stored as "", which TearDown turns back into unset.
    old_config_ = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    setenv("XDG_CONFIG_HOME", home_.path().c_str(), 1);
    bridge_ = std::make_unique<TestBridge>(
        AssetTable::embedded(), shell_,
        [this](EventSink events) {
          // Copied before the sink is moved on, so that a test can publish events itself.
          events_ = events;
          auto d = make_bridge_dispatcher(std::move(events), *shell_);
          // Answers "leaked" if it is ever reached, which makes a skipped permission check visible
          // in the answer.
          d->add("internal.secret", CommandThread::kCaller,
                 [](const json&, const CommandContext&) { return Prepared::now(CommandOutcome::success("leaked")); });
          return d;
        },
        "0123456789abcdef0123456789abcdef");
    // A fatal failure here keeps the test body from running against a bridge without a port.
    ASSERT_TRUE(bridge_->start());
  }
  void TearDown() override {
    // Destroying the bridge finishes running command bodies, so none of them is still at work
    // while the environment changes.
    bridge_.reset();
    if (old_config_.empty()) {
      unsetenv("XDG_CONFIG_HOME");
    } else {
      setenv("XDG_CONFIG_HOME", old_config_.c_str(), 1);
    }
  }

  // Each call makes a new client and so a new connection. The 30 second read timeout is well above
  // the 5 second keep-alive interval, so a quiet event stream does not run into it.
  httplib::Client client() const {
    httplib::Client c("127.0.0.1", bridge_->port());
    c.set_read_timeout(30, 0);
    return c;
  }
  httplib::Headers token_header() const { return {{"X-Vellamir-Token", bridge_->token()}}; }
  std::string host() const { return "127.0.0.1:" + std::to_string(bridge_->port()); }

  // The raw answer text of one call.
  std::string call_text(const std::string& cmd, const json& args = json::object()) {
    // Failed and refused commands answer 200 too, so the status check below holds for err answers
    // as well. The text is returned unparsed so that tests can compare key order and spacing.
    json body = {{"cmd", cmd}, {"args", args}};
    auto res = client().Post("/api/call", token_header(), body.dump(), "application/json");
    EXPECT_TRUE(res);
    if (!res) return {};
    EXPECT_EQ(res->status, 200) << res->body;
    return res->body;
  }
  json call(const std::string& cmd, const json& args = json::object()) { return json::parse(call_text(cmd, args)); }

  TempDir home_;
  std::string old_config_;
  std::shared_ptr<ScriptedShell> shell_ = std::make_shared<ScriptedShell>();
  // Leads into the bridge's hub by a plain pointer: call it only while bridge_ exists.
  EventSink events_;
  std::unique_ptr<TestBridge> bridge_;
};

TEST_F(BridgeTest, PrintsItsAddressWithTheToken) {
  EXPECT_EQ(bridge_->url(), "http://127.0.0.1:" + std::to_string(bridge_->port()) + "/?token=" + bridge_->token());
  EXPECT_GT(bridge_->port(), 0);
  // The fixture uses a fixed token, so the random one is checked separately here.
  EXPECT_EQ(random_token().size(), 32u);
  EXPECT_NE(random_token(), random_token());
}

TEST_F(BridgeTest, RefusesRequestsWithoutTheRightTokenHostOrOrigin) {
  const std::string port = std::to_string(bridge_->port());
  const std::string token = bridge_->token();
  struct Case {
    const char* name;
    std::string target;
    httplib::Headers headers;
    int status;
  };
  // The Host and Origin rows carry the right token, so a 403 there can come only from the check
  // they name. "wrong query token" drops the first digit and appends 0, which turns 0123...ef into
  // 123...ef0: the length stays 32 and the contents must be compared. The prefix row has 16 digits
  // and fails on length. The cookie row puts a=b first, so the search has to pass over another
  // pair and a space.
  const Case cases[] = {
      {"no token", "/index.html", {}, 403},
      {"empty token", "/index.html?token=", {}, 403},
      {"wrong query token", "/index.html?token=" + token.substr(1) + "0", {}, 403},
      {"wrong token header", "/index.html", {{"X-Vellamir-Token", "nope"}}, 403},
      {"wrong token cookie", "/index.html", {{"Cookie", "vellamir_token=nope"}}, 403},
      {"token prefix", "/index.html?token=" + token.substr(0, 16), {}, 403},
      {"foreign Host", "/index.html?token=" + token, {{"Host", "evil.example:" + port}}, 403},
      {"Host without port", "/index.html?token=" + token, {{"Host", "127.0.0.1"}}, 403},
      {"Host on another port", "/index.html?token=" + token, {{"Host", "127.0.0.1:1"}}, 403},
      {"foreign Origin", "/index.html?token=" + token, {{"Origin", "http://evil.example"}}, 403},
      {"opaque Origin", "/index.html?token=" + token, {{"Origin", "null"}}, 403},
      {"https Origin", "/index.html?token=" + token, {{"Origin", "https://127.0.0.1:" + port}}, 403},
      {"query token", "/index.html?token=" + token, {}, 200},
      {"token header", "/index.html", {{"X-Vellamir-Token", token}}, 200},
      {"token cookie", "/index.html", {{"Cookie", "a=b; vellamir_token=" + token}}, 200},
      {"localhost Host", "/?token=" + token, {{"Host", "localhost:" + port}}, 200},
      {"own Origin", "/?token=" + token, {{"Origin", "http://127.0.0.1:" + port}}, 200},
      {"localhost Origin", "/?token=" + token, {{"Origin", "http://localhost:" + port}}, 200},
  };
  for (const auto& c : cases) {
    // A Host given in the headers takes the place of the one httplib would send itself.
    auto res = client().Get(c.target.c_str(), c.headers);
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, c.status) << c.name << ": " << res->body;
  }
  // The call and event endpoints are guarded the same way.
  auto call = client().Post("/api/call", R"({"cmd":"thread_info"})", "application/json");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->status, 403);
  // The exact text shows which check refused: Host passed, no Origin was sent, and the token was
  // looked for last.
  EXPECT_EQ(call->body, "Forbidden: missing token.");
  auto foreign = client().Post("/api/call", {{"X-Vellamir-Token", token}, {"Origin", "http://evil.example"}},
                               R"({"cmd":"thread_info"})", "application/json");
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 403);
  // This form of Get returns only when the response ends, so the refusal has to come before a
  // stream is opened.
  auto events = client().Get("/api/events");
  ASSERT_TRUE(events);
  EXPECT_EQ(events->status, 403);
}

TEST_F(BridgeTest, RefusesOperationsOutsideThePermissionList) {
  // This command exists on the dispatcher, so without the list the answer would be
  // {"ok":"leaked"}.
  EXPECT_EQ(call_text("internal.secret"), R"({"err":"The operation `internal.secret` is not allowed."})");
  EXPECT_EQ(call_text("fs.readFile", {{"path", "/etc/passwd"}}),
            R"({"err":"The operation `fs.readFile` is not allowed."})");
  // An empty name is a readable request for an operation that is not on the list, so it gets 200
  // and a refusal, not 400.
  EXPECT_EQ(call_text(""), R"({"err":"The operation `` is not allowed."})");
  // A listed command still works, so the refusals above are not blanket ones.
  EXPECT_EQ(call_text("app.version"), R"({"ok":"0.1.0"})");

  // Text that is not JSON gets the reader's own message; valid JSON without a cmd, tested next,
  // gets the sentence describing the expected shape.
  auto malformed = client().Post("/api/call", token_header(), "{not json", "application/json");
  ASSERT_TRUE(malformed);
  EXPECT_EQ(malformed->status, 400);
  EXPECT_EQ(json::parse(malformed->body).at("err"), "Malformed request: not valid JSON.");
  auto no_command = client().Post("/api/call", token_header(), "{\"args\":{}}", "application/json");
  ASSERT_TRUE(no_command);
  EXPECT_EQ(no_command->status, 400);
  EXPECT_EQ(json::parse(no_command->body).at("err"), "Malformed request: expected {\"cmd\": NAME, \"args\": {...}}.");
}

TEST_F(BridgeTest, ServesTheEmbeddedFilesAndSetsTheTokenCookieWithThePage) {
  auto page = client().Get(("/?token=" + bridge_->token()).c_str());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  // Compared as a truth value, so a mismatch does not print two whole files.
  EXPECT_TRUE(page->body == AssetTable::embedded().find("/index.html")->content);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page->get_header_value("Set-Cookie"),
            "vellamir_token=" + bridge_->token() + "; HttpOnly; SameSite=Strict; Path=/");

  // The page's own asset requests carry only the cookie.
  for (const auto& path : AssetTable::embedded().paths()) {
    auto res = client().Get(path.c_str(), {{"Cookie", "vellamir_token=" + bridge_->token()}});
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 200) << path;
    EXPECT_TRUE(res->body == AssetTable::embedded().find(path)->content) << path;
  }
  // The token is right, so the request passes the check and fails only in the file lookup.
  auto missing = client().Get("/assets/missing.js", token_header());
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  // The page is served, but the cookie goes out only when the token came in the query.
  auto header_only = client().Get("/index.html", token_header());
  ASSERT_TRUE(header_only);
  EXPECT_FALSE(header_only->has_header("Set-Cookie"));
}

// Runs `vellamir-cli call` and returns its standard output or error (without
// the final newline) and its exit status.
struct CliResult {
  int status;
  std::string out;
  std::string err;
};

// The arguments are put in single quotes for the shell, and a quote inside them is closed, escaped
// and reopened: it's becomes 'it'\''s'. The command name goes in unquoted, so it must be a plain
// word.
CliResult run_cli(const std::string& cmd, const std::string& args_json, const TempDir& scratch) {
  // popen captures only standard output, so errors take the way through a file in the scratch
  // folder.
  const std::string err_file = scratch.at("cli.err");
  std::string quoted = "'";
  for (char c : args_json) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  const std::string command =
      "'" + std::string(VELLAMIR_CLI_PATH) + "' call " + cmd + " " + quoted + " 2>'" + err_file + "'";
  CliResult result{};
  FILE* pipe = popen(command.c_str(), "r");
  // The status -1 matches neither outcome the caller accepts, so its test fails.
  if (pipe == nullptr) return {-1, {}, {}};
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  // Waits for the program to end, so its error file is complete when it is read below.
  int status = pclose(pipe);
  // A program ended by a signal has no exit status and reports -1.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.err = scratch.read("cli.err");
  // At most one newline is removed from each text, so any further ones still count in the
  // comparison.
  for (auto* text : {&result.out, &result.err}) {
    if (!text->empty() && text->back() == '\n') text->pop_back();
  }
  return result;
}

TEST_F(BridgeTest, AnswersExactlyAsTheCommandLineTool) {
  TempDir scratch;
  scratch.write("project/Assets/a.txt", "a");
  struct Case {
    const char* cmd;
    std::string args;
  };
  // The rows cover plain answers, arguments that are refused and commands that fail while running,
  // so both ways of wrapping an outcome are compared.
  const Case cases[] = {
      {"default_scope", "{}"},
      {"thread_info", "{}"},
      {"discard_plans", R"({"planIds":[1,2,99]})"},
      {"discard_plans", "{}"},                   // argument error
      {"cancel_operation", R"({"opId":-1})"},    // argument error
      {"run_sync", R"({"planId":7,"opId":1})"},  // body error on the blocking pool
      {"inspect_project", R"({"path":")" + scratch.at("project") + "\"}"},
      {"inspect_project", R"({"path":")" + scratch.at("missing") + "\"}"},
  };
  for (const auto& c : cases) {
    // The tool runs in a process of its own, so the two sides share files but no state in memory.
    CliResult cli = run_cli(c.cmd, c.args, scratch);
    std::string bridge = call_text(c.cmd, json::parse(c.args));
    if (cli.status == 0) {
      // The tool prints the bare value and the bridge wraps it: a printed null has to match
      // {"ok":null}.
      EXPECT_EQ(bridge, "{\"ok\":" + cli.out + "}") << c.cmd << " " << c.args;
    } else {
      // Any other status, such as that of a crash, stops the test here instead of being compared
      // as a command's error.
      ASSERT_EQ(cli.status, 1) << c.cmd << " " << c.args << ": " << cli.err;
      // Expects err alone, so an answer that also carried a kind would not match.
      EXPECT_EQ(bridge, to_json_text(json{{"err", cli.err}})) << c.cmd << " " << c.args;
    }
  }
}

// A cancelled scan says so by its kind, beside the sentence.
TEST_F(BridgeTest, ACancelledScanCarriesItsKind) {
  TempDir scratch;
  scratch.write("src/Assets/a.txt", "a");
  scratch.mkdir("dst");
  // Operation 5 does not exist yet. The cancellation is kept for that id, so the scan below ends
  // as cancelled without the test having to hit it midway.
  EXPECT_EQ(call_text("cancel_operation", {{"opId", 5}}), R"({"ok":null})");
  json scope = {{"includeRootFiles", true}, {"folders", {"Assets"}}};
  EXPECT_EQ(call_text("scan", {{"source", scratch.at("src")},
                               {"target", scratch.at("dst")},
                               {"scope", scope},
                               {"opId", 5},
                               {"threads", 1}}),
            R"({"err":"Cancelled","kind":"cancelled"})");
  // Operation 6 was not cancelled, so it fails for its own reason, and that answer has no kind.
  EXPECT_EQ(call_text("scan", {{"source", scratch.at("missing")},
                               {"target", scratch.at("dst")},
                               {"scope", scope},
                               {"opId", 6},
                               {"threads", 1}}),
            to_json_text(json{{"err", "The source folder does not exist: " + scratch.at("missing")}}));
}

TEST_F(BridgeTest, ShutdownReachesAStandInThatCountsAndAnswersAsScripted) {
  auto shutdowns = [this] { return json::parse(client().Get("/api/test/dialogs", token_header())->body)["shutdowns"]; };
  // Reaching this line at all means the machine is still running.
  EXPECT_EQ(call_text("shutdown_system"), R"({"ok":null})");
  EXPECT_EQ(shutdowns(), 1);

  // Queues two answers for the next two requests: a failure with exit code 1190, then null for
  // success.
  auto queued = client().Post("/api/test/dialogs", token_header(),
                              R"({"shutdown": [{"exitCode": 1190, "stderr": " Already scheduled.\n"}, null]})",
                              "application/json");
  ASSERT_TRUE(queued);
  EXPECT_EQ(queued->status, 200);
  // The space before and the newline after the scripted error text are gone from the sentence.
  EXPECT_EQ(call_text("shutdown_system"), R"({"err":"Shutdown failed (exit code: 1190): Already scheduled."})");
  EXPECT_EQ(call_text("shutdown_system"), R"({"ok":null})");
  // One request before the queue and two from it make 3: the failed one counts as well.
  EXPECT_EQ(shutdowns(), 3);

  // One fault per body: an entry of the wrong type, an exit code given as text, an unknown key,
  // and 4294967296, which is 2 to the power of 32 and does not fit in 32 bits.
  for (const char* bad :
       {R"({"shutdown": [true]})", R"({"shutdown": [{"exitCode": "1"}]})",
        R"({"shutdown": [{"exitCode": 1, "signal": 9}]})", R"({"shutdown": [{"exitCode": 4294967296}]})"}) {
    auto refused = client().Post("/api/test/dialogs", token_header(), bad, "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400) << bad;
  }
  EXPECT_EQ(call_text("shutdown_system"), R"({"ok":null})") << "nothing was queued by a refused body";
}

TEST_F(BridgeTest, DialogsAnswerFromTheQueueThenWithTheDefault) {
  // In the folder queue a null stands for a cancelled dialog, so the first pick gets a path and
  // the second gets nothing.
  auto queued = client().Post("/api/test/dialogs", token_header(),
                              R"({"pickFolder": ["/projects/game", null], "confirm": [true]})", "application/json");
  ASSERT_TRUE(queued);
  EXPECT_EQ(queued->status, 200);

  EXPECT_EQ(call_text("dialog.pickFolder", {{"title", "Source"}, {"defaultPath", "/projects"}}),
            R"({"ok":"/projects/game"})");
  EXPECT_EQ(call_text("dialog.pickFolder"), R"({"ok":null})");
  // The same answer as the line before, but this one comes from the default, because both queued
  // entries are used up.
  EXPECT_EQ(call_text("dialog.pickFolder"), R"({"ok":null})") << "unqueued: cancelled";
  EXPECT_EQ(call_text("dialog.confirm", {{"message", "Delete?"}}), R"({"ok":true})");
  EXPECT_EQ(call_text("dialog.confirm", {{"message", "Again?"}}), R"({"ok":false})") << "unqueued: Cancel";
  EXPECT_EQ(call_text("dialog.message", {{"title", "Done"}, {"message", "Synced."}, {"kind", "warning"}}),
            R"({"ok":null})");
  EXPECT_EQ(call_text("window.setTitle", {{"title", "Vellamir - 2 projects"}}), R"({"ok":null})");

  // The text "yes" is not accepted for a confirm answer, and the report below still shows no
  // confirm pending.
  auto bad = client().Post("/api/test/dialogs", token_header(), R"({"confirm": ["yes"]})", "application/json");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);

  auto report = client().Get("/api/test/dialogs", token_header());
  ASSERT_TRUE(report);
  // Calls answered by default are recorded like queued ones: three folder picks and two confirms.
  // Titles that were not given show up as "Vellamir" for a confirm and as "" for a folder pick.
  EXPECT_EQ(report->body,
            R"({"messages":[{"title":"Done","message":"Synced.","kind":"warning"}],)"
            R"("confirms":[{"title":"Vellamir","message":"Delete?"},{"title":"Vellamir","message":"Again?"}],)"
            R"("folderPicks":[{"title":"Source","defaultPath":"/projects"},{"title":"","defaultPath":""},)"
            R"({"title":"","defaultPath":""}],"opened":[],"revealed":[],"shutdowns":0,)"
            R"("pending":{"pickFolder":0,"confirm":0,"shutdown":0},)"
            R"("window":{"title":"Vellamir - 2 projects","theme":null}})");
}

TEST_F(BridgeTest, KeepsTheThemeHintInTheApplicationDataFolder) {
  EXPECT_EQ(call_text("theme.getHint"), R"({"ok":null})");
  EXPECT_EQ(call_text("theme.setHint", {{"theme", "dark"}}), R"({"ok":null})");
  // Read straight from disk to show that the hint landed below the fixture's folder. The file ends
  // in a newline that the command's answer leaves out.
  EXPECT_EQ(home_.read("de.corvatek.vellamir/theme-hint"), "dark\n");
  EXPECT_EQ(call_text("theme.getHint"), R"({"ok":"dark"})");
}

TEST_F(BridgeTest, DeliversEventsToEveryStreamInOrder) {
  constexpr int kEvents = 200;
  // Opens a stream on a thread of its own and fulfils the promise once the greeting arrives. The
  // promise is taken by reference, so it has to outlive the returned future.
  auto open_stream = [this](std::promise<void>& subscribed) {
    return std::async(std::launch::async, [this, &subscribed] {
      std::string received;
      bool told = false;
      client().Get(("/api/events?token=" + bridge_->token()).c_str(), [&](const char* data, size_t length) {
        received.append(data, length);
        // A promise may be fulfilled only once, hence the flag. The search runs over the text
        // gathered so far, because a chunk can arrive in pieces.
        if (!told && received.find(": connected") != std::string::npos) {
          told = true;
          subscribed.set_value();
        }
        // Returning false ends the request. With 200 events the last number is 199, so reading
        // stops once "n":199} has arrived.
        return received.find("\"n\":" + std::to_string(kEvents - 1) + "}") == std::string::npos;
      });
      return received;
    });
  };
  std::promise<void> first_subscribed, second_subscribed;
  auto first = open_stream(first_subscribed);
  auto second = open_stream(second_subscribed);
  // Both streams must be subscribed before the first event, or the later one would miss the start.
  first_subscribed.get_future().wait();
  second_subscribed.get_future().wait();

  // Published from several threads, one after another: the order of
  // publication is the order on every stream.
  for (int i = 0; i < kEvents; ++i) {
    // Joining each thread before the next one starts fixes the order of publication, though the
    // events come from different threads.
    std::thread([this, i] { events_(i % 2 ? "sync-progress" : "scan-progress", json{{"n", i}}); }).join();
  }
  std::string expected = ": connected\n\n";
  for (int i = 0; i < kEvents; ++i) {
    expected += std::string("event: ") + (i % 2 ? "sync-progress" : "scan-progress") +
                "\ndata: {\"n\":" + std::to_string(i) + "}\n\n";
  }
  // get() waits until the reader has seen the last event and ended its request.
  EXPECT_EQ(first.get(), expected);
  EXPECT_EQ(second.get(), expected);
}

TEST_F(BridgeTest, UpdaterServesWhatATestConfiguresAndNeverInstallsForReal) {
  // Puts status and body into one text, as in "200 {}", so a single comparison covers both.
  auto configure = [this](const json& body) {
    auto res = client().Post("/api/test/updater", token_header(), body.dump(), "application/json");
    EXPECT_TRUE(res);
    return res ? std::to_string(res->status) + " " + res->body : std::string();
  };
  auto report = [this] {
    auto res = client().Get("/api/test/updater", token_header());
    EXPECT_TRUE(res);
    return res ? res->body : std::string();
  };
  EXPECT_EQ(call_text("updater.check"), R"({"err":"No update service is available.","kind":"other"})");
  EXPECT_EQ(configure(json::array()), R"(400 {"err":"Expected a JSON object."})");
  EXPECT_EQ(configure({{"endpoint", 5}}),
            R"(400 {"err":"`endpoint`, `publicKey`, `installRefusal` and `installFailure` are text or null."})");
  EXPECT_EQ(configure({{"endpoint", "http://127.0.0.1:9/u"}}),
            R"(400 {"err":"`publicKey` is needed with an `endpoint`."})");
  // The refused bodies above left the updater without a configuration.
  EXPECT_EQ(report(), R"({"configured":false,"installs":[],"restarts":0})");

  testing::MinisignKeys keys;
  testing::LoopbackServer server;
  // The 5000 bytes come back twice: as the size in the answer and as the bytes of the recorded
  // install.
  const std::string package(5000, 'd');
  json answer = {{"version", "0.2.0"},
                 {"url", server.url("/pkg")},
                 {"size", package.size()},
                 {"signature", keys.sign(package, "version:0.2.0")}};
  // The endpoint set below contains {{arch}}; the check finds this answer only if that is replaced
  // by the host's architecture.
  server.answer("/u/" + std::string(update::host_arch()), 200, answer.dump());
  server.answer("/pkg", 200, package, "application/octet-stream");
  json settings = {{"endpoint", server.url("/u/{{arch}}")}, {"publicKey", keys.public_key_base64()}};
  EXPECT_EQ(configure(settings), "200 {}");
  EXPECT_EQ(call_text("updater.check"),
            R"({"ok":{"rid":1,"currentVersion":"0.1.0","version":"0.2.0","notes":null,"date":null}})");
  EXPECT_EQ(call_text("updater.download", {{"rid", 1}}), R"({"ok":null})");
  EXPECT_EQ(call_text("updater.install", {{"rid", 1}}), R"({"ok":null})");
  EXPECT_EQ(report(), R"({"configured":true,"installs":[{"version":"0.2.0","bytes":5000}],"restarts":1})");

  // A copy that cannot install, then a failed install.
  settings["installRefusal"] = "This copy of Vellamir was not installed from its package.";
  EXPECT_EQ(configure(settings), "200 {}");
  // The 14 characters compared reach just past the number, which confirms that the check after a
  // new configuration hands out rid 1 again, as the calls below assume.
  ASSERT_EQ(call_text("updater.check").substr(0, 14), R"({"ok":{"rid":1)");
  // A copy that cannot install is already refused at the download, so no install is recorded for
  // it.
  EXPECT_EQ(call_text("updater.download", {{"rid", 1}}),
            R"({"err":"This copy of Vellamir was not installed from its package.","kind":"other"})");
  settings["installRefusal"] = nullptr;
  settings["installFailure"] = "The update was not installed: the administrator password prompt was dismissed.";
  EXPECT_EQ(configure(settings), "200 {}");
  ASSERT_EQ(call_text("updater.check").substr(0, 14), R"({"ok":{"rid":1)");
  EXPECT_EQ(call_text("updater.download", {{"rid", 1}}), R"({"ok":null})");
  // Here the download succeeds and the install fails; the scripted reason follows a fixed opening
  // in the sentence.
  EXPECT_EQ(call_text("updater.install", {{"rid", 1}}),
            R"({"err":"The installer couldn't be started: The update was not installed: the administrator password )"
            R"(prompt was dismissed.","kind":"other"})");
  // The failed install is recorded as a second entry, while restarts stays at 1: a failure does
  // not lead to a restart.
  EXPECT_EQ(
      report(),
      R"({"configured":true,"installs":[{"version":"0.2.0","bytes":5000},{"version":"0.2.0","bytes":5000}],"restarts":1})");

  // A null endpoint takes the configuration away, and the check answers as it did at the start.
  EXPECT_EQ(configure({{"endpoint", nullptr}}), "200 {}");
  EXPECT_EQ(call_text("updater.check"), R"({"err":"No update service is available.","kind":"other"})");
}

TEST_F(BridgeTest, StopsWhileAnEventStreamIsOpen) {
  std::promise<void> subscribed;
  auto stream = std::async(std::launch::async, [this, &subscribed] {
    bool told = false;
    // The receiver keeps asking for more, so the stream ends only when the bridge ends it.
    client().Get(("/api/events?token=" + bridge_->token()).c_str(), [&](const char*, size_t) {
      if (!told) subscribed.set_value();
      told = true;
      return true;
    });
  });
  subscribed.get_future().wait();
  auto started = std::chrono::steady_clock::now();
  bridge_->stop();
  // Four seconds is less than the 5 second keep-alive interval, so a stop that merely waited for a
  // quiet stream to time out could miss the limit.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  // The client's side has to end as well, not only the server's.
  EXPECT_EQ(stream.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
}  // namespace vellamir::shell
