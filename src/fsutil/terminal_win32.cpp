/*
 * Answers terminal questions through the console API, which fails for files and pipes, and
 * rebuilds the arguments from the UTF-16 command line. Stop requests arrive at on_console_event,
 * which calls the one stored handler.
 */
#include "fsutil/terminal.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "fsutil/handles_win32.h"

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
    // The window's edges are inclusive, hence the 1: Left 0 and Right 119 make 120 columns. The
    // visible window counts here, not the wider scroll buffer.
    int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns > 0) return static_cast<unsigned>(columns);
  }
  return 80;
}

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return {argv, argv + argc};
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(win32::narrow(wide[i]));
  // The strings lie in the same block as the pointer array, so one call frees both.
  LocalFree(wide);
  return out;
}

void use_binary_standard_streams() {
  // Text still buffered must leave under the old mode before the switch.
  std::fflush(stdout);
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

void use_utf8_console() {
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
}

namespace {

void (*g_stop_handler)() = nullptr;

// Windows calls this on a thread of its own, beside the running program. TRUE keeps the default
// handler from ending the process; FALSE passes the event on.
BOOL WINAPI on_console_event(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      g_stop_handler();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // Returning ends the process at once; waiting here gives the cancel
      // the grace Windows allows (the process ends sooner when it is done).
      g_stop_handler();
      Sleep(4500);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void on_stop_request(void (*handler)()) {
  g_stop_handler = handler;
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

}  // namespace vellamir::fs
