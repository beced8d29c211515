/*
 * Registers the shell's operations with the dispatcher, translating JSON arguments into calls on
 * the dialogs, opener, window and theme hint file. Handlers that take arguments read them all
 * through an ArgumentReader, check ok() once, and answer a bad call at once with Prepared::now.
 * App and window operations also finish there, on the caller's thread; the others here are
 * registered as kBlocking and return their work as Prepared::later. The lambdas hold shared
 * pointers, so a service lives as long as its handlers.
 */
#include "shell/shell_services.h"

#include "base/text.h"
#include "lib/command_args.h"
#include "lib/identity.h"

namespace vellamir::shell {

namespace {

using json = nlohmann::ordered_json;

CommandOutcome done_or(const std::optional<std::string>& error) {
  return error ? CommandOutcome::failure(*error) : CommandOutcome::success(nullptr);
}

// An empty optional equals no string, so a call without a kind ends up as info.
MessageKind message_kind(const std::optional<std::string>& kind) {
  if (kind == "warning") return MessageKind::kWarning;
  if (kind == "error") return MessageKind::kError;
  return MessageKind::kInfo;
}

void register_app(Dispatcher& d, const ShellServices& s) {
  // The value is copied into the handler at registration, so a later change to the ShellServices
  // does not show in the answers.
  auto constant = [](json value) {
    return [value](const json&, const CommandContext&) { return Prepared::now(CommandOutcome::success(value)); };
  };
  d.add("app.version", CommandThread::kCaller, constant(identity::kVersion));
  d.add("app.identifier", CommandThread::kCaller, constant(identity::kBundleIdentifier));
  d.add("app.name", CommandThread::kCaller, constant(identity::kProductName));
  d.add("app.shellVersion", CommandThread::kCaller, constant(s.shell_version));
}

void register_dialogs(Dispatcher& d, std::shared_ptr<Dialogs> dialogs) {
  d.add("dialog.message", CommandThread::kBlocking, [dialogs](const json& raw, const CommandContext&) {
    ArgumentReader args("dialog.message", raw);
    auto title = args.optional_string("title").value_or(identity::kProductName);
    auto text = args.string("message");
    auto kind = args.optional_choice("kind", {"info", "warning", "error"}, "\"info\", \"warning\" or \"error\"");
    // The reader keeps the error while the fields are read, so one check after the last read
    // covers them all. The values must not be used before it.
    if (!args.ok()) return Prepared::now(CommandOutcome::failure(args.error()));
    // Copies the arguments and the pointer, because this work runs after the handler has returned
    // and its locals are gone.
    return Prepared::later([=] {
      dialogs->message(title, text, message_kind(kind));
      return CommandOutcome::success(nullptr);
    });
  });
  d.add("dialog.confirm", CommandThread::kBlocking, [dialogs](const json& raw, const CommandContext&) {
    ArgumentReader args("dialog.confirm", raw);
    auto title = args.optional_string("title").value_or(identity::kProductName);
    auto text = args.string("message");
    if (!args.ok()) return Prepared::now(CommandOutcome::failure(args.error()));
    return Prepared::later([=] { return CommandOutcome::success(dialogs->confirm(title, text)); });
  });
  d.add("dialog.pickFolder", CommandThread::kBlocking, [dialogs](const json& raw, const CommandContext&) {
    ArgumentReader args("dialog.pickFolder", raw);
    auto title = args.optional_string("title").value_or("");
    auto start = args.optional_path("defaultPath").value_or("");
    if (!args.ok()) return Prepared::now(CommandOutcome::failure(args.error()));
    return Prepared::later([=] {
      auto folder = dialogs->pick_folder(title, start);
      // A cancelled pick is a success with null, so the page can tell it from a failed call.
      return CommandOutcome::success(folder ? json(*folder) : json(nullptr));
    });
  });
}

void register_opener(Dispatcher& d, std::shared_ptr<Opener> opener) {
  d.add("opener.openUrl", CommandThread::kBlocking, [opener](const json& raw, const CommandContext&) {
    ArgumentReader args("opener.openUrl", raw);
    auto url = args.string("url");
    if (!args.ok()) return Prepared::now(CommandOutcome::failure(args.error()));
    // Refused before any work is handed out, so a file: address sent to this operation does not
    // reach the Opener.
    if (!is_openable_url(url)) return Prepared::now(CommandOutcome::failure(kNotOpenableMessage));
    return Prepared::later([=] { return done_or(opener->open_url(url)); });
  });
  d.add("opener.revealPath", CommandThread::kBlocking, [opener](const json& raw, const CommandContext&) {
    ArgumentReader args("opener.revealPath", raw);
    auto path = args.path("path");
    if (!args.ok()) return Prepared::now(CommandOutcome::failure(args.error()));
    return Prepared::later([=] { return done_or(opener->reveal_path(path)); });
  });
}

// With kCaller these handlers run inside call(), which for the window's page is the main thread.
// They must stay short, since a slow step here would stall the window.
void register_window(Dispatcher& d, std::shared_ptr<WindowControl> window) {
  d.add("window.getTitle", CommandThread::kCaller, [window](const json&, const CommandContext&) {
    return Prepared::now(CommandOutcome::success(window->title()));
  });
  d.add("window.setTitle", CommandThread::kCaller, [window](const json& raw, const CommandContext&) {
    ArgumentReader args("window.setTitle", raw);
    auto title = args.string("title");
    if (!args.ok()) return Prepared::now(CommandOutcome::failure(args.error()));
    window->set_title(title);
    return Prepared::now(CommandOutcome::success(nullptr));
  });
  d.add("window.setTheme", CommandThread::kCaller, [window](const json& raw, const CommandContext&) {
    ArgumentReader args("window.setTheme", raw);
    auto theme = args.optional_choice("theme", {"light", "dark"}, "\"light\", \"dark\" or null");
    if (!args.ok()) return Prepared::now(CommandOutcome::failure(args.error()));
    // A missing theme is a valid request and is passed on as nullopt. It has to be sorted out
    // before *theme is read.
    if (!theme) {
      window->set_theme(std::nullopt);
    } else {
      window->set_theme(*theme == "dark" ? Theme::kDark : Theme::kLight);
    }
    return Prepared::now(CommandOutcome::success(nullptr));
  });
  d.add("window.innerSize", CommandThread::kCaller, [window](const json&, const CommandContext&) {
    auto size = window->inner_size();
    json value;
    value["width"] = size.width;
    value["height"] = size.height;
    return Prepared::now(CommandOutcome::success(std::move(value)));
  });
}

void register_theme_hint(Dispatcher& d, std::shared_ptr<ThemeHintFile> file,
                         std::function<void(const std::optional<std::string>&)> changed) {
  d.add("theme.getHint", CommandThread::kBlocking, [file](const json&, const CommandContext&) {
    return Prepared::later([file] {
      auto hint = file->read();
      return CommandOutcome::success(hint ? json(*hint) : json(nullptr));
    });
  });
  d.add("theme.setHint", CommandThread::kBlocking, [file, changed](const json& raw, const CommandContext&) {
    ArgumentReader args("theme.setHint", raw);
    auto hint = args.optional_choice("theme", {"light", "dark", "system"}, "\"light\", \"dark\", \"system\" or null");
    if (!args.ok()) return Prepared::now(CommandOutcome::failure(args.error()));
    return Prepared::later([=] {
      auto error = file->write(hint);
      // The listener hears only of a hint that was written, so it never gets ahead of the file.
      // The test of `changed` is needed because calling an empty std::function throws. This runs
      // as part of the blocking work, not on the caller's thread.
      if (!error && changed) changed(hint);
      return done_or(error);
    });
  });
}

}  // namespace

// The service pointers are not checked here or in the handlers above, so dialogs, opener, window
// and theme_hint must be set before the page can call.
void register_shell_services(Dispatcher& d, const ShellServices& s) {
  register_app(d, s);
  register_dialogs(d, s.dialogs);
  register_opener(d, s.opener);
  register_window(d, s.window);
  register_theme_hint(d, s.theme_hint, s.theme_hint_changed);
  register_updater(d, s.updater, s.restart_after_update);
}

bool is_openable_url(std::string_view url) {
  // One control character anywhere refuses the whole address. The cast matters where char is
  // signed: the UTF-8 bytes of an accented letter would be negative there and count as below 0x20.
  for (char c : url) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon + 1 == url.size()) return false;
  const std::string scheme = text::ascii_lower(url.substr(0, colon));
  if (scheme == "http" || scheme == "https") return url.substr(colon + 1).starts_with("//") && url.size() > colon + 3;
  // These two have no "//" part; the check above has already made sure that something follows the
  // colon.
  return scheme == "mailto" || scheme == "tel";
}

}  // namespace vellamir::shell
