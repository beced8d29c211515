/*
 * Makes folders with random names and asks Windows for the temporary folder and the program's own
 * path.
 */
#include "fsutil/private_folder.h"

#include <windows.h>

#include <bcrypt.h>

#include "fsutil/handles_win32.h"
#include "fsutil/paths.h"

namespace vellamir::fs {

// New folders inherit the user's own access rules from the parent: below
// the user's temporary folder only the user can enter them.
Result<std::string> make_private_folder(const std::string& parent, const std::string& prefix) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // Only a name that is already taken leads to another try; other failures end the loop at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
      return OsError(ERROR_GEN_FAILURE);
    }
    std::string suffix;
    // The size less one leaves out the closing null, so 36 characters remain: a byte of 40 gives
    // index 4, 'e'.
    for (unsigned char r : random) suffix += kLetters[r % (sizeof kLetters - 1)];
    std::string path = join(parent, prefix + suffix);
    if (CreateDirectoryW(win32::long_path(path).c_str(), nullptr)) return path;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return win32::last_error();
  }
  return OsError(ERROR_ALREADY_EXISTS);
}

std::string temporary_folder() {
  wchar_t buffer[MAX_PATH + 2];
  DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
  // A count that does not fit the buffer is the size needed, not the length of a path.
  if (n == 0 || n > MAX_PATH + 1) return ".";
  std::string path = win32::narrow(std::wstring_view(buffer, n));
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  return path;
}

Result<std::string> running_executable() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return win32::last_error();
    // A count equal to the buffer size means the path was cut, so the buffer doubles and the call
    // is repeated.
    if (n < buffer.size()) return win32::narrow(std::wstring_view(buffer.data(), n));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace vellamir::fs
