#include "fsutil/terminal.h"

#include <windows.h>

namespace vellamir::fs {

namespace {

HANDLE handle_of(StdStream stream) {
  switch (stream) {
    case StdStream::kIn:
      return GetStdHandle(STD_INPUT_HANDLE);
    case StdStream::kOut:
      return GetStdHandle(STD_OUTPUT_HANDLE);
    default:
      return GetStdHandle(STD_ERROR_HANDLE);
  }
}

}  // namespace

// A console answers GetConsoleMode; files and pipes do not.
bool is_terminal(StdStream stream) {
  DWORD mode = 0;
  return GetConsoleMode(handle_of(stream), &mode) != 0;
}

unsigned terminal_columns(StdStream stream) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(handle_of(stream), &info)) {
    int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns > 0) return static_cast<unsigned>(columns);
  }
  return 80;
}

}  // namespace vellamir::fs
