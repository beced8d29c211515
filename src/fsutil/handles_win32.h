// Helpers shared by the Windows files of this folder: text conversion,
// long paths, handles, handle-relative opens and the link checks.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "fsutil/metadata.h"
#include "fsutil/result.h"

// Codes and classes newer than the headers of some toolchains.
#ifndef ERROR_STOPPED_ON_SYMLINK
#define ERROR_STOPPED_ON_SYMLINK 681L
#endif
#ifndef ERROR_DIRECTORY_NOT_SUPPORTED
#define ERROR_DIRECTORY_NOT_SUPPORTED 336L
#endif
#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L
#endif

namespace vellamir::fs::win32 {

inline constexpr FILE_INFO_BY_HANDLE_CLASS kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// UTF-8 <-> UTF-16. An unpaired surrogate in a name travels as its
// three-byte form (which is not valid UTF-8, so the scan reports the name
// as unsupported) and converts back to the same UTF-16.
std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

// The path as the wide calls take it: "/" turned into "\", made absolute,
// "." and ".." resolved lexically, and the "\\?\" prefix added, so paths
// of any length work and no name is rewritten (trailing dots and spaces
// stay as they are).
std::wstring long_path(const std::string& path);

// Closes a handle once.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  Handle(Handle&& other) noexcept : h_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  HANDLE get() const { return h_; }
  bool valid() const { return h_ != nullptr; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = nullptr;
    return h;
  }
  void reset();

 private:
  HANDLE h_ = nullptr;
};

// The refusals the platform layer makes itself, as Windows error codes.
inline constexpr int kLinkRefused = ERROR_STOPPED_ON_SYMLINK;  // a link where none may be
inline constexpr int kNotAFolder = ERROR_DIRECTORY;
inline constexpr int kIsAFolder = ERROR_DIRECTORY_NOT_SUPPORTED;

OsError last_error();
OsError from_nt_status(LONG status);

// A link by the program's rules: a reparse point whose tag has the
// name-surrogate bit (symbolic links, junctions, mount points).
bool is_link(DWORD attributes, DWORD reparse_tag);
Metadata metadata_from(DWORD attributes, DWORD reparse_tag, uint64_t size, const LARGE_INTEGER& write_time,
                       const LARGE_INTEGER& access_time);
// What the handle's entry is, the link test included.
Result<Metadata> handle_metadata(HANDLE handle);

// Opens `path` (never following a link at its last component when
// `no_follow`), with `access`, every kind of sharing, and `flags`.
Result<Handle> open_path(const std::string& path, DWORD access, bool no_follow, DWORD flags = 0);

// Opens the child `name` of the open folder `folder` relative to it
// (NtCreateFile with a root directory), never following a link: a link is
// opened as itself. `options` are NtCreateFile's create options.
Result<Handle> open_child(HANDLE folder, const std::string& name, ACCESS_MASK access, ULONG disposition, ULONG options);

// Opens the child folder `name` of the open folder `folder` (whose final
// path is `folder_path`) and checks it: not a link, a folder, and really
// that child (see is_direct_child). Returns the handle and its final path.
struct OpenedFolder {
  Handle handle;
  std::string path;
};
Result<OpenedFolder> open_child_folder(HANDLE folder, const std::string& folder_path, const std::string& name,
                                       ACCESS_MASK access);
// The same check for a folder opened otherwise; `folder_path` may be empty
// when there is no parent to check against.
Result<std::string> checked_folder(HANDLE h, const std::string& parent_path, const std::string& name);

// The metadata of the child `name` of the open folder, not following a
// link (and under Wine, a child that is not what its folder holds directly
// is a link).
Result<Metadata> child_metadata(HANDLE folder, const std::string& folder_path, const std::string& name);

// The path the system names for the open handle, "\\?\" form.
Result<std::string> final_path(HANDLE handle);

// Whether the entry opened as `child` is really the child `name` of the
// folder at `folder_path`, with no link between them. Wine reports links
// made on Linux as plain entries; only the final path tells where they
// lead, so every opened child is checked this way.
bool is_direct_child(const std::string& folder_path, const std::string& name, HANDLE child);

// True when running under Wine.
bool under_wine();

}  // namespace vellamir::fs::win32
