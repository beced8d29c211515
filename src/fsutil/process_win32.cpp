/*
 * Runs a program with CreateProcessW and collects its output through two pipes. The arguments are
 * joined into one quoted command line, the child inherits the write ends, and two threads read one
 * pipe each until it ends; only then is the exit code fetched. The parent has to close its own
 * write ends before reading, or the end of the output would never come.
 */
#include "fsutil/process.h"

#include <windows.h>

#include <algorithm>
#include <thread>

#include "fsutil/handles_win32.h"

namespace vellamir::fs {

namespace {

// One argument quoted so that the C runtime's parser gives it back
// unchanged: backslashes are literal except before a quote.
void append_quoted(std::wstring& line, const std::wstring& arg) {
  // An empty argument is quoted too, as it would otherwise vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      // Held back until the next character shows whether they stand before a quote.
      ++backslashes;
      continue;
    }
    // With n backslashes before a quote, 2n+1 are read back as n and a literal quote: a\"b becomes
    // "a\\\"b".
    if (c == L'"')
      line.append(backslashes * 2 + 1, L'\\');
    else
      line.append(backslashes, L'\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, L'\\');
  line += L'"';
}

void drain(HANDLE pipe, std::string& sink, DWORD& error) {
  char buffer[16 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(pipe, buffer, sizeof buffer, &got, nullptr)) {
      DWORD e = GetLastError();
      // A broken pipe is the normal end: the last write end has been closed.
      if (e != ERROR_BROKEN_PIPE) error = e;
      return;
    }
    if (got == 0) return;
    size_t room = kMaxCapturedOutput - std::min(sink.size(), kMaxCapturedOutput);
    sink.append(buffer, std::min<size_t>(got, room));
  }
}

}  // namespace

Result<ProcessOutput> run_captured(const std::string& program, const std::vector<std::string>& args) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_read = nullptr, out_write = nullptr, err_read = nullptr, err_write = nullptr;
  if (!CreatePipe(&out_read, &out_write, &inherit, 0)) return win32::last_error();
  win32::Handle out_r(out_read), out_w(out_write);
  if (!CreatePipe(&err_read, &err_write, &inherit, 0)) return win32::last_error();
  win32::Handle err_r(err_read), err_w(err_write);
  // Only the child's ends are inherited.
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  win32::Handle null_in(
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
  if (!null_in.valid()) return win32::last_error();

  std::wstring line;
  append_quoted(line, win32::widen(program));
  for (const auto& a : args) {
    line += L' ';
    append_quoted(line, win32::widen(a));
  }

  // Exactly these three handles go to the child, not whatever other
  // threads have made inheritable meanwhile.
  HANDLE inherited[3] = {null_in.get(), out_write, err_write};
  SIZE_T size = 0;
  // This first call is expected to fail; it only reports the size the list needs.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attributes(size);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
  bool have_list = InitializeProcThreadAttributeList(list, 1, 0, &size) &&
                   UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                             nullptr, nullptr);

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = null_in.get();
  startup.StartupInfo.hStdOutput = out_write;
  startup.StartupInfo.hStdError = err_write;
  if (have_list) startup.lpAttributeList = list;
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line, so it gets the string's own buffer. With no
  // application name given, the program is taken from the first part of that line.
  BOOL started =
      CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                     CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | (have_list ? EXTENDED_STARTUPINFO_PRESENT : 0),
                     nullptr, nullptr, &startup.StartupInfo, &info);
  DWORD start_error = started ? 0 : GetLastError();
  if (have_list) DeleteProcThreadAttributeList(list);
  out_w.reset();
  err_w.reset();
  null_in.reset();
  if (!started) return OsError(static_cast<int>(start_error));
  win32::Handle process(info.hProcess), thread(info.hThread);

  ProcessOutput result;
  DWORD out_error = 0, err_error = 0;
  // Each drain call has its own string and error variable, so no lock is needed, but this thread's
  // results may be read only after the join.
  std::thread err_reader([&] { drain(err_r.get(), result.err, err_error); });
  drain(out_r.get(), result.out, out_error);
  err_reader.join();
  DWORD wait_error = 0;
  if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0) wait_error = GetLastError();
  DWORD code = 0;
  if (wait_error == 0 && !GetExitCodeProcess(process.get(), &code)) wait_error = GetLastError();
  // Read errors are returned only now, after the wait, and go before a wait error.
  if (out_error != 0) return OsError(static_cast<int>(out_error));
  if (err_error != 0) return OsError(static_cast<int>(err_error));
  if (wait_error != 0) return OsError(static_cast<int>(wait_error));
  // Codes above 0x7fffffff turn negative: 0xC0000005 becomes -1073741819. The ending stays kExited
  // here.
  result.code = static_cast<int32_t>(code);
  return result;
}

std::string find_on_search_path(const std::string& name) {
  wchar_t buffer[MAX_PATH + 1];
  DWORD n = SearchPathW(nullptr, win32::widen(name).c_str(), L".exe", MAX_PATH + 1, buffer, nullptr);
  // A count beyond the buffer is the size needed, and the buffer then holds no usable path.
  if (n == 0 || n > MAX_PATH) return "";
  return win32::narrow(std::wstring_view(buffer, n));
}

}  // namespace vellamir::fs
