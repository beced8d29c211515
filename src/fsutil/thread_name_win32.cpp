/*
 * Names the calling thread through functions looked up at run time, and gets the stack size from
 * the stack's address limits. Where the lookup finds nothing, setting a name does nothing and
 * reading one gives an empty string.
 */
#include "fsutil/thread_name.h"

#include <windows.h>

#include "fsutil/handles_win32.h"

namespace vellamir::fs {

namespace {

// Windows 10 1607 and later; looked up so that older systems still start.
using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);

// kernel32 is loaded in every process, so its module handle needs no load or release.
FARPROC kernel_function(const char* name) { return GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name); }

}  // namespace

void set_current_thread_name(const std::string& name) {
  // Looked up once, on the first call; a null result is remembered too.
  static const auto set =
      reinterpret_cast<SetDescription>(reinterpret_cast<void*>(kernel_function("SetThreadDescription")));
  if (set != nullptr) set(GetCurrentThread(), win32::widen(name.substr(0, 15)).c_str());
}

std::string current_thread_name() {
  static const auto get =
      reinterpret_cast<GetDescription>(reinterpret_cast<void*>(kernel_function("GetThreadDescription")));
  wchar_t* name = nullptr;
  if (get == nullptr || FAILED(get(GetCurrentThread(), &name)) || name == nullptr) return "";
  std::string out = win32::narrow(name);
  // GetThreadDescription allocates the string, and the caller must free it.
  LocalFree(name);
  return out;
}

size_t current_thread_stack_size() {
  ULONG_PTR low = 0;
  ULONG_PTR high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  return static_cast<size_t>(high - low);
}

}  // namespace vellamir::fs
