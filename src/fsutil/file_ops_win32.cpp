/*
 * Carries out file operations on Windows handles and reports failures as Windows error codes.
 * Children are mostly opened relative to a folder's handle with win32::open_child and then changed
 * through the handle this gives; the renames also build whole paths for MoveFileExW. A File owns
 * its handle from opening until close() or its destructor. Operations that take part in fault
 * injection ask injected_fault first and return its error before doing the work. The one state
 * shared between calls is g_posix_rename_usable, which remembers that the system does not know the
 * newer rename.
 */
#include "fsutil/file_ops.h"

#include <windows.h>
#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "fsutil/fault_injection.h"
#include "fsutil/handles_win32.h"
#include "fsutil/paths.h"

namespace vellamir::fs {

namespace {

std::string name_of(const std::string& path) { return file_name(path); }

// Where a call that takes whole paths must go for the child `name`.
std::wstring child_path(const Folder& folder, const std::string& name) {
  return win32::long_path(join(folder.final_path(), name));
}

Status set_attributes(HANDLE h, DWORD attributes) {
  FILE_BASIC_INFO basic{};  // zero times: left as they are
  // Windows reads zero attributes as "leave them as they are", so an empty set has to be written
  // as NORMAL. Clearing READONLY on a file that has no other attribute would otherwise change
  // nothing.
  basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  if (!SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic)) return win32::last_error();
  return {};
}

// Ticks count as FILETIME does, so the value is just split in two: 0x0000000100000002 gives high 1
// and low 2.
FILETIME file_time(FileTicks ticks) {
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks));
  t.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(ticks) >> 32);
  return t;
}

// The creation time is left alone.
Status set_file_times(HANDLE h, FileTicks accessed, FileTicks modified) {
  FILETIME a = file_time(accessed);
  FILETIME m = file_time(modified);
  if (!SetFileTime(h, nullptr, &a, &m)) return win32::last_error();
  return {};
}

// The attributes a program may set (the others belong to the system).
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                                      FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_TEMPORARY;

// The POSIX-semantics rename replaces atomically even while the target is
// open; where the system refuses it (older Windows, Wine), MoveFileExW.
std::atomic<bool> g_posix_rename_usable{true};

Status rename_handle_posix(HANDLE h, const std::wstring& to) {
  // The structure ends in a name array of one element, so the buffer is enlarged by the length of
  // the name. The vector starts zeroed, which leaves a terminator after the name. FileNameLength
  // counts bytes without it: 10 characters give 20. With no RootDirectory, the target has to be a
  // full path.
  std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + to.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->Flags = FILE_RENAME_FLAG_POSIX_SEMANTICS | FILE_RENAME_FLAG_REPLACE_IF_EXISTS;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(to.size() * sizeof(wchar_t));
  std::copy(to.begin(), to.end(), info->FileName);
  if (SetFileInformationByHandle(h, win32::kFileRenameInfoEx, info, static_cast<DWORD>(buffer.size()))) return {};
  return win32::last_error();
}

}  // namespace

// ---- File ------------------------------------------------------------------

File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, kNoHandle)), name_(std::move(other.name_)), at_open_(other.at_open_) {}

File& File::operator=(File&& other) noexcept {
  // Assigning a file to itself must not close the handle it is about to keep. After a real move
  // the other file holds kNoHandle, so its destructor closes nothing.
  if (this != &other) {
    if (fd_ != kNoHandle) CloseHandle(fd_);
    fd_ = std::exchange(other.fd_, kNoHandle);
    name_ = std::move(other.name_);
    at_open_ = other.at_open_;
  }
  return *this;
}

File::~File() {
  // An error on closing is lost here; a caller that needs to know calls close() first.
  if (fd_ != kNoHandle) CloseHandle(fd_);
}

// Regular files only; the metadata read here is the file's at open.
Result<File> File::checked_for_reading(NativeHandle fd, std::string name) {
  // Takes ownership at once, so each early return below closes the handle; release() hands it to
  // the File only after all checks have passed.
  win32::Handle h(fd);
  // Pipes and consoles are turned away before metadata is asked for, which is meant for things on
  // a disk.
  if (GetFileType(fd) != FILE_TYPE_DISK) return OsError(OsError::kNotRegularFile);
  auto meta = win32::handle_metadata(fd);
  if (!meta.ok()) return meta.error();
  if (meta->is_folder()) return OsError(win32::kIsAFolder);
  if (!meta->is_file()) return OsError(win32::kLinkRefused);
  File file(h.release(), std::move(name));
  file.at_open_ = *meta;
  return file;
}

// The source side follows links, as no flag asks for the link itself. FILE_FLAG_BACKUP_SEMANTICS
// lets CreateFileW open a folder too, so that checked_for_reading can report it as a folder
// instead of a plain refusal of access.
Result<File> File::open_read(const std::string& path) {
  std::string name = name_of(path);
  if (auto fault = injected_fault(FsOp::kOpenRead, name)) return *fault;
  // Others may read, write and delete the file meanwhile.
  win32::Handle h(CreateFileW(win32::long_path(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!h.valid()) return win32::last_error();
  return checked_for_reading(h.release(), std::move(name));
}

Result<File> File::open_read_at(const Folder& folder, const std::string& name) {
  if (auto fault = injected_fault(FsOp::kOpenRead, name)) return *fault;
  auto h = win32::open_child(folder.native_handle(), name, GENERIC_READ, FILE_OPEN, FILE_SEQUENTIAL_ONLY);
  if (!h.ok()) return h.error();
  // Under Wine the opened handle is compared with the folder's path as well; if it is not a direct
  // child, the name led elsewhere and counts as a link.
  if (win32::under_wine() && !win32::is_direct_child(folder.final_path(), name, h->get())) {
    return OsError(win32::kLinkRefused);
  }
  return checked_for_reading(h->release(), name);
}

// The mode is ignored, as creation_mask() has nothing to take from it here either. No metadata is
// read, so at_open_ keeps its default for a created file.
Result<File> File::create_at(const Folder& folder, const std::string& name, uint32_t) {
  if (auto fault = injected_fault(FsOp::kCreate, name)) return *fault;
  // FILE_CREATE fails on anything already there, a link included.
  auto h = win32::open_child(folder.native_handle(), name, GENERIC_WRITE | GENERIC_READ | DELETE, FILE_CREATE,
                             FILE_NON_DIRECTORY_FILE | FILE_SEQUENTIAL_ONLY);
  if (!h.ok()) return h.error();
  return File(h->release(), name);
}

Result<Metadata> File::metadata() const { return win32::handle_metadata(fd_); }

// ReadFile may return less than was asked, so the loop goes on until the buffer is full or a read
// gives 0 bytes. A result below size therefore means the end of the file, not an error. Requests
// are capped at 1 GiB because the count is a DWORD: 3 GiB take at least three calls.
Result<size_t> File::read_full(char* buffer, size_t size) {
  size_t filled = 0;
  while (filled < size) {
    if (auto fault = injected_fault(FsOp::kRead, name_)) return *fault;
    DWORD want = static_cast<DWORD>(std::min<size_t>(size - filled, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(fd_, buffer + filled, want, &got, nullptr)) return win32::last_error();
    if (got == 0) break;
    filled += got;
  }
  return filled;
}

// Goes on after a partial write, with the same 1 GiB cap as read_full. When a later piece fails,
// the earlier ones stay in the file. A size of 0 succeeds without a call.
Status File::write_all(const char* data, size_t size) {
  size_t written = 0;
  while (written < size) {
    if (auto fault = injected_fault(FsOp::kWrite, name_)) return *fault;
    DWORD want = static_cast<DWORD>(std::min<size_t>(size - written, 1u << 30));
    DWORD done = 0;
    if (!WriteFile(fd_, data + written, want, &done, nullptr)) return win32::last_error();
    written += done;
  }
  return {};
}

// The value holds Windows attribute bits, not a POSIX mode. It replaces the settable attributes as
// a set, so one that is missing from it is cleared.
Status File::set_permissions(uint32_t permissions) {
  if (auto fault = injected_fault(FsOp::kSetPermissions, name_)) return *fault;
  return set_attributes(fd_, permissions & kSettableAttributes);
}

Status File::set_times(FileTicks accessed, FileTicks modified) {
  if (auto fault = injected_fault(FsOp::kSetTime, name_)) return *fault;
  return set_file_times(fd_, accessed, modified);
}

Status File::close() {
  if (fd_ == kNoHandle) return {};
  // The handle is forgotten before the result is known, so after a failure neither a second
  // close() nor the destructor closes it again.
  if (!CloseHandle(std::exchange(fd_, kNoHandle))) return win32::last_error();
  return {};
}

// ---- ContentCopier -----------------------------------------------------------

// Windows shares blocks only on ReFS, through a call per range; the copy
// goes through the buffer.
Result<ContentCopier::Clone> ContentCopier::clone_whole() {
  // The answer below is a success that says "not cloned", which sends the caller on to
  // copy_rest().
  if (auto fault = injected_fault(FsOp::kClone, to_.name_)) return *fault;
  return Clone::kNotSupported;
}

Result<uint64_t> ContentCopier::copy_chunk(uint64_t length) { return copy_chunk_by_buffer(length); }

// ---- Changes by name ---------------------------------------------------------

Status rename_at(const Folder& folder, const std::string& from, const std::string& to) {
  if (auto fault = injected_fault(FsOp::kRename, from)) return *fault;
  std::wstring target = child_path(folder, to);
  // Relaxed order is enough, since the flag guards no other data; a thread that sees the old value
  // merely makes one more failing try.
  if (g_posix_rename_usable.load(std::memory_order_relaxed)) {
    // Renaming through a handle needs DELETE access. Options of 0 accept files and folders alike,
    // and a missing source ends here with the error of the open.
    auto h = win32::open_child(folder.native_handle(), from, DELETE, FILE_OPEN, 0);
    if (!h.ok()) return h.error();
    // The rename information takes the native form of a path.
    std::wstring native = target.starts_with(L"\\\\?\\") ? L"\\??\\" + target.substr(4) : target;
    Status renamed = rename_handle_posix(h->get(), native);
    if (renamed.ok()) return renamed;
    int code = renamed.error().code();
    // These codes mean that the system does not know the call, so later renames skip it. Others,
    // such as a denied access, concern this rename alone and leave the flag set.
    if (code == ERROR_INVALID_PARAMETER || code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION) {
      g_posix_rename_usable.store(false, std::memory_order_relaxed);
    }
    // Anything refused here is tried once more the classic way, which also
    // gives the error the user sees.
  }
  // The handle of the first try was closed at the end of its block, so it cannot get in the way of
  // this move.
  if (!MoveFileExW(child_path(folder, from).c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return win32::last_error();
  }
  return {};
}

Status rename_noreplace_at(const Folder& folder, const std::string& from, const std::string& to) {
  if (auto fault = injected_fault(FsOp::kRename, from)) return *fault;
  // Without MOVEFILE_REPLACE_EXISTING an existing target makes the move fail, with no separate
  // check that could be outdated by then. The POSIX form is not tried, because rename_handle_posix
  // always asks to replace.
  if (!MoveFileExW(child_path(folder, from).c_str(), child_path(folder, to).c_str(), MOVEFILE_WRITE_THROUGH)) {
    return win32::last_error();
  }
  return {};
}

namespace {

// Deletes the child through a handle opened relative to the folder, so a
// link is removed as itself and never followed.
Status remove_child(const Folder& folder, const std::string& name, ULONG options) {
  auto h = win32::open_child(folder.native_handle(), name, DELETE | FILE_READ_ATTRIBUTES, FILE_OPEN, options);
  if (!h.ok()) return h.error();
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  // This only marks the entry; it goes when the handle is closed on return. A folder that still
  // has entries is refused here, so it must be emptied first.
  if (!SetFileInformationByHandle(h->get(), FileDispositionInfo, &disposition, sizeof disposition)) {
    return win32::last_error();
  }
  return {};
}

}  // namespace

Status remove_file_at(const Folder& folder, const std::string& name) {
  if (auto fault = injected_fault(FsOp::kRemoveFile, name)) return *fault;
  return remove_child(folder, name, FILE_NON_DIRECTORY_FILE);
}

Status remove_folder_at(const Folder& folder, const std::string& name) {
  if (auto fault = injected_fault(FsOp::kRemoveFolder, name)) return *fault;
  return remove_child(folder, name, FILE_DIRECTORY_FILE);
}

Status make_writable_at(const Folder& folder, const std::string& name) {
  if (auto fault = injected_fault(FsOp::kMakeWritable, name)) return *fault;
  auto h = win32::open_child(folder.native_handle(), name, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, FILE_OPEN, 0);
  if (!h.ok()) return h.error();
  auto meta = win32::handle_metadata(h->get());
  if (!meta.ok()) return meta.error();
  if (meta->is_link()) return OsError(ERROR_NOT_SUPPORTED);
  // Starts from the attributes just read through the same handle, so the others survive: READONLY
  // with HIDDEN (0x3) becomes HIDDEN (0x2).
  return set_attributes(h->get(),
                        meta->permissions & kSettableAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

Status set_times_at(const Folder& folder, const std::string& name, FileTicks accessed, FileTicks modified) {
  if (auto fault = injected_fault(FsOp::kSetTime, name)) return *fault;
  // Asks for no more than the right to write attributes, which a read-only file still grants.
  auto h = win32::open_child(folder.native_handle(), name, FILE_WRITE_ATTRIBUTES, FILE_OPEN, 0);
  if (!h.ok()) return h.error();
  return set_file_times(h->get(), accessed, modified);
}

uint32_t creation_mask() { return 0; }

// Everything written is on the disk: the volume is flushed where the
// system allows it (administrators), else the folder.
Status flush_file_system(const std::string& path) {
  // The fault is looked up by the last component: "/data/out" gives "out". Without a separator
  // npos + 1 wraps to 0, and the whole path is taken.
  if (auto fault = injected_fault(FsOp::kFlush, std::string_view(path).substr(path.find_last_of("/\\") + 1)))
    return *fault;
  wchar_t volume[MAX_PATH + 1];
  // Wine has no volume to flush (and says so on the error output).
  if (!win32::under_wine() && GetVolumePathNameW(win32::long_path(path).c_str(), volume, MAX_PATH + 1)) {
    std::wstring device = volume;
    if (device.starts_with(L"\\\\?\\")) device = device.substr(4);
    if (device.size() >= 2 && device[1] == L':') {
      win32::Handle v(CreateFileW((L"\\\\.\\" + device.substr(0, 2)).c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
      // Failing to open or flush the volume is not reported, since an ordinary user lacks the
      // right; the folder is tried next.
      if (v.valid() && FlushFileBuffers(v.get())) return {};
    }
  }
  // FlushFileBuffers needs a handle with write access. A missing path gets its error here.
  auto folder = win32::open_path(path, GENERIC_WRITE, /*no_follow=*/false);
  if (!folder.ok()) return folder.error();
  if (!FlushFileBuffers(folder->get())) return win32::last_error();
  return {};
}

}  // namespace vellamir::fs
