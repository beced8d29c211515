/*
 * Checks the shell services through the core dispatcher: a command name and JSON arguments go in,
 * and the outcome comes back as one line of text to compare. The fixture registers scripted
 * services, so a test can look both at the answer and at what the services recorded in the
 * scripted shell's report. The theme hint is the exception, since it uses a real file in a
 * temporary folder that the tests also read and write directly. The failure test works on the file
 * class alone, without a dispatcher.
 */
#include "shell/shell_services.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "lib/core.h"
#include "shell/permissions.h"
#include "shell/scripted_shell.h"
#include "testing/privileges.h"
#include "testing/temp_dir.h"

namespace vellamir::shell {
namespace {

using json = nlohmann::ordered_json;
using testing::TempDir;

// Fails with a message built from the address, so a test can tell that the opener's own text comes
// back unchanged behind the "err " prefix.
class FailingOpener : public Opener {
 public:
  std::optional<std::string> open_url(const std::string& url) override { return "Could not open " + url + "."; }
  std::optional<std::string> reveal_path(const std::string&) override { return std::nullopt; }
};

// The core dispatcher with the scripted services and a theme hint in a
// temporary application-data folder.
class ShellServicesTest : public ::testing::Test {
 protected:
  // All members are initialised before this body runs, so the dispatcher is ready although it is
  // declared last. The services are filled in first, because the registration at the end is handed
  // the finished set.
  ShellServicesTest() {
    services_.dialogs = shell_.dialogs();
    services_.opener = shell_.opener();
    services_.updater = make_absent_updater();
    services_.window = shell_.window();
    services_.theme_hint = std::make_shared<ThemeHintFile>(fs::AppDataFolder{home_.at("app"), ""});
    // Appends on a blocking worker while the tests read the list on their own thread, so they look
    // at it only after the commands have been answered.
    services_.theme_hint_changed = [this](const std::optional<std::string>& hint) { changes_.push_back(hint); };
    services_.shell_version = "test-shell 1";
    register_shell_services(*dispatcher_, services_);
  }

  // "ok VALUE" or "err MESSAGE".
  std::string call(const std::string& name, const json& args = json::object()) {
    // The value is printed as JSON, which keeps a string apart from null: no hint gives ok null,
    // while the hint dark gives ok "dark" with its quotes.
    CommandOutcome outcome = dispatcher_->call_and_wait(name, args);
    return outcome.ok ? "ok " + to_json_text(outcome.value) : "err " + outcome.error;
  }

  TempDir home_;
  ScriptedShell shell_;
  ShellServices services_;
  std::vector<std::optional<std::string>> changes_;
  // Being declared last, it is destroyed first, while the list that the change callback appends to
  // still exists. Events are dropped, as no test here looks at them.
  std::unique_ptr<Dispatcher> dispatcher_ = make_core_dispatcher([](const std::string&, const json&) {});
};

// Walks the core and the shell lists, so a name added to either without a handler fails here. What
// the page must not reach is checked by samples.
TEST_F(ShellServicesTest, EveryPermittedNameIsServedAndNothingElseIsPermitted) {
  for (const char* core : kCoreCommands) {
    EXPECT_TRUE(page_may_call(core)) << core;
    EXPECT_TRUE(dispatcher_->handles(core)) << core;
  }
  for (std::string_view name : shell_operations()) {
    EXPECT_TRUE(page_may_call(name)) << name;
    // store.reset is on the page's list but the store has no such command yet.
    if (name != "store.reset") {
      EXPECT_TRUE(dispatcher_->handles(name)) << name;
    }
  }
  // Near misses stand beside unknown names: a bare prefix, a trailing dot, a capital letter and a
  // trailing space must be refused, so names have to match exactly.
  for (const char* refused : {"", "app.exit", "window.close", "window.setSize", "store", "store.", "Scan", "scan ",
                              "fs.readFile", "shell.execute", "updater.installAnything"}) {
    EXPECT_FALSE(page_may_call(refused)) << refused;
  }
  EXPECT_EQ(refusal_message("window.close"), "The operation `window.close` is not allowed.");
}

TEST_F(ShellServicesTest, IdentityAndUpdater) {
  EXPECT_EQ(call("app.version"), "ok \"0.1.0\"");
  EXPECT_EQ(call("app.identifier"), "ok \"de.corvatek.vellamir\"");
  EXPECT_EQ(call("app.name"), "ok \"Vellamir\"");
  EXPECT_EQ(call("app.shellVersion"), "ok \"test-shell 1\"");
  // A build without an update service, worded for each step.
  EXPECT_EQ(call("updater.check"), "err No update service is available.");
  EXPECT_EQ(call("updater.download", {{"rid", 1}}), "err No update service is available.");
  // Install puts its own words in front of the reason that the other steps pass on as it is.
  EXPECT_EQ(call("updater.install", {{"rid", 1}}),
            "err The installer couldn't be started: No update service is available.");
  EXPECT_EQ(call("updater.release", {{"rid", 1}}), "err No update service is available.");
}

TEST_F(ShellServicesTest, ArgumentsAreCheckedBeforeAnyDialogOpens) {
  // Cases and messages are matched by index, so a new case needs its message at the same position.
  // For a required string, an absent key and a null are different errors: openUrl without url is a
  // missing key, revealPath with a null path is a wrong type.
  const std::pair<const char*, json> cases[] = {
      {"dialog.message", json::object()},
      {"dialog.message", {{"message", 5}}},
      {"dialog.message", {{"message", "m"}, {"kind", "fatal"}}},
      {"dialog.message", {{"message", "m"}, {"title", false}}},
      {"dialog.confirm", {{"title", "t"}}},
      {"dialog.pickFolder", {{"defaultPath", 3}}},
      {"dialog.pickFolder", json::array()},
      {"opener.openUrl", json::object()},
      {"opener.revealPath", {{"path", nullptr}}},
      {"window.setTitle", json::object()},
      {"window.setTheme", {{"theme", "blue"}}},
      {"theme.setHint", {{"theme", "auto"}}},
  };
  const char* const messages[] = {
      "Invalid argument `message` for command `dialog.message`: missing required key.",
      "Invalid argument `message` for command `dialog.message`: expected a string.",
      "Invalid argument `kind` for command `dialog.message`: expected \"info\", \"warning\" or \"error\".",
      "Invalid argument `title` for command `dialog.message`: expected a string or null.",
      "Invalid argument `message` for command `dialog.confirm`: missing required key.",
      "Invalid argument `defaultPath` for command `dialog.pickFolder`: expected a string or null.",
      "Invalid arguments for command `dialog.pickFolder`: expected a JSON object.",
      "Invalid argument `url` for command `opener.openUrl`: missing required key.",
      "Invalid argument `path` for command `opener.revealPath`: expected a string.",
      "Invalid argument `title` for command `window.setTitle`: missing required key.",
      "Invalid argument `theme` for command `window.setTheme`: expected \"light\", \"dark\" or null.",
      "Invalid argument `theme` for command `theme.setHint`: expected \"light\", \"dark\", \"system\" or null.",
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(call(cases[i].first, cases[i].second), std::string("err ") + messages[i]) << cases[i].first;
  }
  // The error texts alone would not show a dialog that opened before its arguments were judged, so
  // the scripted record must be empty too.
  auto report = shell_.report();
  EXPECT_TRUE(report["messages"].empty());
  EXPECT_TRUE(report["confirms"].empty());
  EXPECT_TRUE(report["folderPicks"].empty());
}

TEST_F(ShellServicesTest, OpenerTakesOnlyWebMailAndPhoneAddresses) {
  // The refused web addresses mark the limits: the scheme needs both slashes and something behind
  // them, and a line break inside rules an address out.
  const std::pair<const char*, bool> urls[] = {
      {"https://example.com/docs", true},
      {"http://example.com", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"mailto:team@example.com", true},
      {"tel:+49301234567", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com", false},
      {"vellamir://app/index.html", false},
      {"https:", false},
      {"https://", false},
      {"example.com", false},
      {"", false},
      {"https:example.com", false},
      {"https://a\nb", false},
  };
  for (const auto& [url, openable] : urls) {
    EXPECT_EQ(is_openable_url(url), openable) << url;
    EXPECT_EQ(call("opener.openUrl", {{"url", url}}),
              openable ? std::string("ok null") : "err Only http, https, mailto and tel addresses can be opened.")
        << url;
  }
  EXPECT_EQ(call("opener.revealPath", {{"path", "/tmp/report.txt"}}), "ok null");
  auto report = shell_.report();
  // Five of the fifteen addresses are openable, so five must have arrived.
  EXPECT_EQ(report["opened"].size(), 5u) << "refused addresses never reach the opener";
  EXPECT_EQ(report["revealed"].dump(), R"(["/tmp/report.txt"])");

  // Registering again on the same dispatcher has to replace the earlier handlers, which were set
  // up with the scripted opener.
  services_.opener = std::make_shared<FailingOpener>();
  register_shell_services(*dispatcher_, services_);
  EXPECT_EQ(call("opener.openUrl", {{"url", "https://x.org"}}), "err Could not open https://x.org.");
}

TEST_F(ShellServicesTest, WindowTitleThemeAndSize) {
  EXPECT_EQ(call("window.getTitle"), "ok \"Vellamir\"");
  EXPECT_EQ(call("window.setTitle", {{"title", "Vellamir — syncing"}}), "ok null");
  EXPECT_EQ(call("window.getTitle"), "ok \"Vellamir — syncing\"");
  EXPECT_EQ(call("window.setTheme", {{"theme", "dark"}}), "ok null");
  EXPECT_EQ(shell_.report()["window"]["theme"], "dark");
  // Null after dark must clear the theme rather than leave dark in place.
  EXPECT_EQ(call("window.setTheme", {{"theme", nullptr}}), "ok null");
  EXPECT_EQ(shell_.report()["window"]["theme"], nullptr);
  EXPECT_EQ(call("window.innerSize"), R"(ok {"width":980,"height":760})");
}

TEST_F(ShellServicesTest, ThemeHintRoundTripsThroughItsFile) {
  EXPECT_EQ(call("theme.getHint"), "ok null");
  EXPECT_EQ(call("theme.setHint", {{"theme", "dark"}}), "ok null");
  // The file holds the word and a line end, which reading takes off again.
  EXPECT_EQ(home_.read("app/theme-hint"), "dark\n");
  EXPECT_EQ(call("theme.getHint"), "ok \"dark\"");
  EXPECT_EQ(call("theme.setHint", {{"theme", "system"}}), "ok null");
  EXPECT_EQ(call("theme.getHint"), "ok \"system\"");
  EXPECT_EQ(call("theme.setHint", {{"theme", nullptr}}), "ok null");
  EXPECT_FALSE(home_.exists("app/theme-hint"));
  EXPECT_EQ(call("theme.getHint"), "ok null");
  EXPECT_EQ(call("theme.setHint", {{"theme", nullptr}}), "ok null") << "removing a missing hint";
  // Four writes succeeded: dark, system and two removals. Removing a hint that was not there is
  // announced as well, so index 3 is the second null.
  ASSERT_EQ(changes_.size(), 4u);
  EXPECT_EQ(changes_[0], "dark");
  EXPECT_EQ(changes_[3], std::nullopt);

  home_.write("app/theme-hint", "purple\n");
  EXPECT_EQ(call("theme.getHint"), "ok null") << "unknown content reads as no hint";
}

TEST(ThemeHintFile, FailuresLeaveTheOldHintAndSaySo) {
  TempDir home;
  ThemeHintFile unknown(fs::AppDataFolder{"", "The application-data folder is unknown: HOME is not set."});
  EXPECT_EQ(unknown.read(), std::nullopt);
  EXPECT_EQ(unknown.write("dark"),
            "Could not save the theme hint: The application-data folder is unknown: HOME is not set.");

  ThemeHintFile file(fs::AppDataFolder{home.at("app"), ""});
  ASSERT_EQ(file.write("light"), std::nullopt);
  // Mode 0555 lets the folder be read and entered but not changed, so no entry can be created,
  // replaced or removed in it.
  ASSERT_EQ(::chmod(home.at("app").c_str(), 0555), 0);
  {
    // Root may write whatever the mode bits say, so the test first makes sure that they are
    // enforced before it counts on a refusal.
    testing::ScopedNoDacOverride no_override;
    ASSERT_TRUE(testing::permission_bits_enforced());
    auto error = file.write("dark");
    ASSERT_TRUE(error);
    // Finding the text at position 0 checks only how the message begins, as more may follow it;
    // the removal message is compared whole.
    EXPECT_EQ(error->rfind("Could not save the theme hint: Permission denied (os error 13)", 0), 0u) << *error;
    EXPECT_EQ(file.write(std::nullopt), "Could not remove the theme hint: Permission denied (os error 13)");
  }
  ::chmod(home.at("app").c_str(), 0755);
  EXPECT_EQ(file.read(), "light");

  home.write("blocked", "a file where the folder should be");
  // The parent is a regular file, so no folder can exist below it and the system answers ENOTDIR,
  // which is 20 on Linux.
  ThemeHintFile blocked(fs::AppDataFolder{home.at("blocked/app"), ""});
  EXPECT_EQ(blocked.write("dark"), "Could not save the theme hint: Not a directory (os error 20)");
}

}  // namespace
}  // namespace vellamir::shell
