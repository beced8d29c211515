#include "shell/permissions.h"

#include <algorithm>
#include <iterator>

#include "lib/core.h"

namespace vellamir::shell {

namespace {

constexpr std::string_view kShellOperations[] = {
    // settings store, served by the core's dispatcher
    "store.load",
    "store.has",
    "store.get",
    "store.set",
    "store.delete",
    "store.clear",
    "store.reset",
    "store.keys",
    "store.values",
    "store.entries",
    "store.length",
    "store.reload",
    "store.save",
    // application
    "app.version",
    "app.identifier",
    "app.name",
    "app.shellVersion",
    // dialogs
    "dialog.message",
    "dialog.confirm",
    "dialog.pickFolder",
    // opener
    "opener.openUrl",
    "opener.revealPath",
    // window: read-only queries and the two allowed changes
    "window.setTitle",
    "window.setTheme",
    "window.getTitle",
    "window.innerSize",
    // theme hint kept outside the page's storage
    "theme.getHint",
    "theme.setHint",
    // updater
    "updater.check",
    "updater.download",
    "updater.install",
    "updater.release",
};

}  // namespace

std::span<const std::string_view> shell_operations() { return kShellOperations; }

bool page_may_call(std::string_view name) {
  auto is_name = [name](std::string_view allowed) { return allowed == name; };
  return std::any_of(std::begin(kCoreCommands), std::end(kCoreCommands), is_name) ||
         std::any_of(std::begin(kShellOperations), std::end(kShellOperations), is_name);
}

std::string refusal_message(std::string_view name) {
  return "The operation `" + std::string(name) + "` is not allowed.";
}

}  // namespace vellamir::shell
