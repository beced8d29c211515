/*
 * Does the whole-file reads, replacements, copies and renames with Win32 calls. Reads and copies
 * check their source through open_regular_file. A replacement fills and flushes a temporary file
 * opened without sharing, closes it, and moves it over the target; the closing has to come first,
 * since an open handle would block the move. Paths pass through win32::long_path before each call
 * that takes one.
 */
#include "fsutil/atomic_write.h"

#include <windows.h>

#include <atomic>

#include "fsutil/atomic_write_steps.h"
#include "fsutil/handles_win32.h"
#include "fsutil/paths.h"

namespace vellamir::fs {

namespace {

// Lets others read, write, rename or delete the file while it is open here.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A regular file opened for reading, or the refusal: a folder, or
// anything that is not a file on a disk (a pipe would block the reader).
Result<win32::Handle> open_regular_file(const std::string& path) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened at all and would fail as
  // access denied, before the attribute check can give the real reason.
  win32::Handle h(CreateFileW(win32::long_path(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h.valid()) return win32::last_error();
  if (GetFileType(h.get()) != FILE_TYPE_DISK) return OsError(OsError::kNotRegularFile);
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(h.get(), FileBasicInfo, &basic, sizeof basic)) return win32::last_error();
  if (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) return OsError(win32::kIsAFolder);
  return h;
}

Status write_all(HANDLE h, std::string_view data) {
  while (!data.empty()) {
    // WriteFile takes a 32-bit length, so larger data goes in pieces: 2.5 GiB is written as 1, 1
    // and 0.5 GiB. A plain cast would drop the high bits.
    DWORD want = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 30));
    DWORD done = 0;
    if (!WriteFile(h, data.data(), want, &done, nullptr)) return win32::last_error();
    data.remove_prefix(done);
  }
  return {};
}

// A new temporary file beside `path`; never an existing name.
win32::Handle create_temp(const std::string& path, std::string& temp_path) {
  // Shared by all threads, while the process id in the stem separates processes.
  static std::atomic<uint64_t> counter{0};
  std::string stem =
      join(folder_of(path), "." + file_name(path) + ".tmp-" + std::to_string(GetCurrentProcessId()) + "-");
  for (;;) {
    temp_path = stem + std::to_string(counter.fetch_add(1));
    // CREATE_NEW refuses a name that exists, and the share mode of 0 keeps others from opening the
    // file while it is incomplete.
    win32::Handle h(CreateFileW(win32::long_path(temp_path).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    // Only a taken name leads to another try. Any other failure returns the invalid handle and
    // leaves the reason in GetLastError.
    if (h.valid() || (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)) return h;
  }
}

}  // namespace

Result<std::string> read_file(const std::string& path) {
  auto h = open_regular_file(path);
  if (!h.ok()) return h.error();
  std::string content;
  char buffer[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h->get(), buffer, sizeof buffer, &got, nullptr)) return win32::last_error();
    // A successful read of zero bytes marks the end of the file.
    if (got == 0) return content;
    content.append(buffer, got);
  }
}

Status write_file_atomically(const std::string& path, std::string_view content, const WriteFaults& faults) {
  std::string temp_path;
  if (Status s = fault_at(faults, WriteStep::kCreateTemp); !s) return s;
  win32::Handle h = create_temp(path, temp_path);
  if (!h.valid()) return win32::last_error();
  auto fail = [&](Status status) {
    // The handle has to go first: it shares nothing, so the delete would be refused while it is
    // open.
    h.reset();
    DeleteFileW(win32::long_path(temp_path).c_str());
    return status;
  };
  // The old file's attributes, less read-only (which would refuse the
  // replacement).
  WIN32_FILE_ATTRIBUTE_DATA old{};
  if (GetFileAttributesExW(win32::long_path(path).c_str(), GetFileExInfoStandard, &old) &&
      !(old.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = old.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    // Zero in FILE_BASIC_INFO means "leave unchanged", so a file that was only read-only (0x1 less
    // 0x1) needs NORMAL spelled out.
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(h.get(), FileBasicInfo, &basic, sizeof basic);
  }
  Status s = fault_at(faults, WriteStep::kWriteContent);
  if (s) s = write_all(h.get(), content);
  if (!s) return fail(s);
  s = fault_at(faults, WriteStep::kSyncFile);
  // Puts the content on the disk before the rename can make it visible under the real name.
  if (s && !FlushFileBuffers(h.get())) s = win32::last_error();
  if (!s) return fail(s);
  s = fault_at(faults, WriteStep::kCloseFile);
  if (!s) return fail(s);
  // release() gives up ownership first, so neither `fail` nor the destructor closes the handle
  // again. The error is read before `fail` makes further calls.
  if (!CloseHandle(h.release())) return fail(win32::last_error());
  s = fault_at(faults, WriteStep::kRename);
  if (s && !MoveFileExW(win32::long_path(temp_path).c_str(), win32::long_path(path).c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    s = win32::last_error();
  }
  if (!s) return fail(s);
  // The write-through rename is on the disk when it returns.
  return fault_at(faults, WriteStep::kSyncFolder);
}

// The mode is ignored; passing no security attributes gives the folder the default ones, inherited
// from its parent.
Status create_folders(const std::string& path, uint32_t) {
  std::wstring wide = win32::long_path(path);
  if (CreateDirectoryW(wide.c_str(), nullptr)) return {};
  DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS) {
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    return OsError(static_cast<int>(error));
  }
  // Only a missing parent is worth climbing for; other errors are final.
  if (error != ERROR_PATH_NOT_FOUND && error != ERROR_FILE_NOT_FOUND) return OsError(static_cast<int>(error));
  std::string up = parent(path);
  // Ends the recursion when parent() yields nothing higher, as for a drive that does not exist.
  if (up.empty() || up == path) return OsError(static_cast<int>(error));
  if (Status s = create_folders(up, 0); !s) return s;
  if (CreateDirectoryW(wide.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return {};
  return win32::last_error();
}

Status copy_to_new_file(const std::string& from, const std::string& to) {
  {
    // Gives folders and devices the same refusal as read_file. The block closes this handle before
    // the copy opens the file itself.
    auto checked = open_regular_file(from);
    if (!checked.ok()) return checked.error();
  }
  // The system copy: content, attributes and times; it refuses anything
  // already at `to`.
  if (CopyFileExW(win32::long_path(from).c_str(), win32::long_path(to).c_str(), nullptr, nullptr, nullptr,
                  COPY_FILE_FAIL_IF_EXISTS)) {
    return {};
  }
  OsError error = win32::last_error();
  if (error.code() != ERROR_FILE_EXISTS && error.code() != ERROR_ALREADY_EXISTS) {
    DeleteFileW(win32::long_path(to).c_str());
  }
  return error;
}

Status rename_to_new_name(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING the call itself fails when `to` exists, so no separate check
  // is needed. Without MOVEFILE_COPY_ALLOWED a move of a file to another volume fails too.
  if (!MoveFileExW(win32::long_path(from).c_str(), win32::long_path(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
    return win32::last_error();
  }
  return {};
}

}  // namespace vellamir::fs
