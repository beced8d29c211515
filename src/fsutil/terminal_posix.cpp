/*
 * Answers terminal questions with isatty and the window-size ioctl, and sends SIGINT and SIGTERM
 * to one stored handler. Arguments and streams need no conversion here, so their functions copy or
 * do nothing.
 */
#include "fsutil/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>

namespace vellamir::fs {

namespace {

int descriptor(StdStream stream) {
  switch (stream) {
    case StdStream::kIn:
      return STDIN_FILENO;
    case StdStream::kOut:
      return STDOUT_FILENO;
    default:
      return STDERR_FILENO;
  }
}

}  // namespace

bool is_terminal(StdStream stream) { return isatty(descriptor(stream)) == 1; }

unsigned terminal_columns(StdStream stream) {
  winsize size{};
  // A call can succeed and still report 0 columns, which counts as unknown.
  if (ioctl(descriptor(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

std::vector<std::string> utf8_arguments(int argc, char** argv) { return {argv, argv + argc}; }

void use_binary_standard_streams() {}

void use_utf8_console() {}

namespace {

void (*g_stop_handler)() = nullptr;

extern "C" void on_signal(int) { g_stop_handler(); }

}  // namespace

void on_stop_request(void (*handler)()) {
  // Set before the signals are hooked up, because on_signal calls it as it is.
  g_stop_handler = handler;
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
}

}  // namespace vellamir::fs
