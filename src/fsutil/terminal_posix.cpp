#include "fsutil/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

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
  if (ioctl(descriptor(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace vellamir::fs
