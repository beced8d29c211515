// What the page may call. The window and the test bridge both check every
// call against this list before the dispatcher sees it, so a name that is
// registered for other transports (or by mistake) never reaches the page.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vellamir::shell {

// The operations of the shell and its services the page may call, besides
// the ten core commands.
std::span<const std::string_view> shell_operations();

bool page_may_call(std::string_view name);

// "The operation `NAME` is not allowed."
std::string refusal_message(std::string_view name);

}  // namespace vellamir::shell
