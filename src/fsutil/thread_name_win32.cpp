#include "fsutil/thread_name.h"

#include <windows.h>

#include "fsutil/handles_win32.h"

namespace vellamir::fs {

void set_current_thread_name(const std::string& name) {
  SetThreadDescription(GetCurrentThread(), win32::widen(name.substr(0, 15)).c_str());
}

std::string current_thread_name() {
  wchar_t* name = nullptr;
  if (FAILED(GetThreadDescription(GetCurrentThread(), &name)) || name == nullptr) return "";
  std::string out = win32::narrow(name);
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
