/*
 * Holds a folder as a Windows handle together with the final path read from it, and opens, lists
 * and creates entries through that handle. open_beneath() goes down one component at a time,
 * passing the handle and path reached so far to helpers that refuse links. The path has to stay in
 * step with the handle: children are compared with it, and list() falls back on it when the handle
 * cannot be reopened.
 */
#include "fsutil/folder.h"

#include <windows.h>
#include <winternl.h>

#include <utility>

#include "fsutil/fault_injection.h"
#include "fsutil/folder_listing_win32.h"
#include "fsutil/handles_win32.h"
#include "fsutil/paths.h"

namespace vellamir::fs {

namespace {

constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_TRAVERSE | SYNCHRONIZE;

}  // namespace

Folder::Folder(Folder&& other) noexcept : fd_(std::exchange(other.fd_, kNoHandle)), path_(std::move(other.path_)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (fd_ != kNoHandle) CloseHandle(fd_);
    fd_ = std::exchange(other.fd_, kNoHandle);
    path_ = std::move(other.path_);
  }
  return *this;
}

Folder::~Folder() {
  if (fd_ != kNoHandle) CloseHandle(fd_);
}

// openat2 is a Linux call, so there is nothing to switch here.
void Folder::use_openat2_for_testing(bool) {}

Result<Folder> Folder::open_nofollow(const std::string& path) {
  auto h = win32::open_path(path, kFolderAccess, /*no_follow=*/true);
  if (!h.ok()) return h.error();
  std::string parent_path;
  // Under Wine the folder's final path is also compared with its parent's. Elsewhere, and for a
  // root, parent_path stays empty and checked_folder() skips that comparison.
  if (win32::under_wine() && !is_root(path)) {
    auto up = win32::open_path(parent(path), FILE_READ_ATTRIBUTES, /*no_follow=*/false);
    if (!up.ok()) return up.error();
    auto up_path = win32::final_path(up->get());
    if (!up_path.ok()) return up_path.error();
    parent_path = *up_path;
  }
  auto checked = win32::checked_folder(h->get(), parent_path, file_name(path));
  if (!checked.ok()) return checked.error();
  // Ownership passes to the Folder only after the checks have succeeded.
  return Folder(h->release(), std::move(checked).value());
}

Result<Folder> Folder::open_beneath(std::string_view relative) const {
  // The loop replaces current at each step, so it starts from a duplicate and this Folder keeps
  // its own handle. An empty path yields a second handle to the same folder.
  HANDLE self = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), fd_, GetCurrentProcess(), &self, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
    return win32::last_error();
  }
  win32::Handle current(self);
  std::string current_path = path_;
  size_t i = 0;
  while (i < relative.size()) {
    size_t end = relative.find('/', i);
    if (end == std::string_view::npos) end = relative.size();
    std::string name(relative.substr(i, end - i));
    i = end + 1;
    if (name.empty() || name == ".") continue;
    // Refused even in "a/..", which would end where it began; the code is the one used for links.
    if (name == "..") return OsError(win32::kLinkRefused);
    auto next = win32::open_child_folder(current.get(), current_path, name, kFolderAccess);
    if (!next.ok()) return next.error();
    // Handle and path change together, as the next child is compared with the path of the folder
    // it is opened from.
    current = std::move(next->handle);
    current_path = std::move(next->path);
  }
  return Folder(current.release(), std::move(current_path));
}

Status Folder::list(std::vector<FolderEntry>& out) const {
  // A handle of its own: a listing's position belongs to the handle.
  win32::Handle own(ReOpenFile(fd_, FILE_LIST_DIRECTORY | SYNCHRONIZE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_FLAG_BACKUP_SEMANTICS));
  if (!own.valid()) {
    auto h = win32::open_path(path_, FILE_LIST_DIRECTORY | SYNCHRONIZE, /*no_follow=*/true);
    if (!h.ok()) return h.error();
    own = std::move(h).value();
  }
  win32::FolderListing listing(own.get());
  win32::ListedEntry entry;
  while (listing.next(entry)) {
    out.push_back(FolderEntry{std::move(entry.name), entry.meta.kind});
  }
  // next() returns false at the end and on a failure alike, so this decides which it was.
  if (listing.error()) return *listing.error();
  return {};
}

Result<Metadata> Folder::child_metadata(const std::string& name) const {
  return win32::child_metadata(fd_, path_, name);
}

// Windows asks the drive on every open; there is no separate cache.
Result<Metadata> Folder::child_metadata_fresh(const std::string& name) const { return child_metadata(name); }

// New files inherit the folder's access rules; there is no umask.
bool Folder::has_default_acl() const { return true; }

Status Folder::make_folder(const std::string& name) const {
  if (auto fault = injected_fault(FsOp::kMakeFolder, name)) return *fault;
  // FILE_CREATE makes an existing name an error instead of opening it.
  auto h = win32::open_child(fd_, name, FILE_LIST_DIRECTORY, FILE_CREATE, FILE_DIRECTORY_FILE);
  if (!h.ok()) return h.error();
  return {};
}

}  // namespace vellamir::fs
