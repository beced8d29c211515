/*
 * Walks a folder through an open handle, with the folder's path kept beside it for opening and
 * checking children. The first next() creates the listing from the handle, and each later call
 * moves one entry's name into name_ and fills the caller's entry from it. The handle belongs to
 * the WalkDir, and moving leaves kNoHandle behind.
 */
#include "fsutil/walk_dir.h"

#include <windows.h>
#include <winternl.h>

#include <utility>

#include "fsutil/folder_listing_win32.h"
#include "fsutil/handles_win32.h"

namespace vellamir::fs {

namespace {

constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_TRAVERSE | SYNCHRONIZE;

}  // namespace

WalkDir::WalkDir(NativeHandle fd, std::string path) : fd_(fd), path_(std::move(path)) {}

WalkDir::WalkDir(WalkDir&& other) noexcept
    : fd_(std::exchange(other.fd_, kNoHandle)),
      path_(std::move(other.path_)),
      listing_(std::move(other.listing_)),
      name_(std::move(other.name_)),
      error_(other.error_) {}

WalkDir& WalkDir::operator=(WalkDir&& other) noexcept {
  if (this != &other) {
    // The old handle is closed before the new one replaces it, or nothing would be left to close
    // it by.
    if (fd_ != kNoHandle) CloseHandle(fd_);
    fd_ = std::exchange(other.fd_, kNoHandle);
    path_ = std::move(other.path_);
    listing_ = std::move(other.listing_);
    name_ = std::move(other.name_);
    error_ = other.error_;
  }
  return *this;
}

WalkDir::~WalkDir() {
  if (fd_ != kNoHandle) CloseHandle(fd_);
}

Result<WalkDir> WalkDir::open(const std::string& path) {
  auto h = win32::open_path(path, kFolderAccess, /*no_follow=*/false);
  if (!h.ok()) return h.error();
  auto checked = win32::checked_folder(h->get(), "", "");
  if (!checked.ok()) return checked.error();
  // Ownership passes to the WalkDir only after the check has succeeded; its destructor closes the
  // handle from then on.
  return WalkDir(h->release(), std::move(checked).value());
}

Result<WalkDir> WalkDir::open_child(const std::string& name) const {
  auto child = win32::open_child_folder(fd_, path_, name, kFolderAccess);
  if (!child.ok()) return child.error();
  return WalkDir(child->handle.release(), std::move(child->path));
}

Result<Metadata> WalkDir::child_metadata(const std::string& name) const {
  return win32::child_metadata(fd_, path_, name);
}

bool WalkDir::next(WalkEntry& entry) {
  if (!listing_) {
    // A default-constructed or moved-from WalkDir has nothing to list and ends at once.
    if (fd_ == kNoHandle) return false;
    listing_ = std::make_unique<win32::FolderListing>(fd_);
  }
  win32::ListedEntry listed;
  if (!listing_->next(listed)) {
    // The listing returns false at its end and on failure; copying its error lets error() tell the
    // two apart.
    error_ = listing_->error();
    return false;
  }
  // `listed` dies with this call, so the name moves into the member that the caller's view points
  // to. The next call replaces it.
  name_ = std::move(listed.name);
  entry.name = name_;
  entry.kind = listed.meta.kind;
  entry.size = listed.meta.size;
  entry.modified = listed.meta.is_file() ? listed.meta.modified : 0;
  entry.error.reset();
  // Wine lists a link made on Linux as the file it leads to: only the
  // opened entry's final path tells (a folder gets that check when opened).
  if (entry.kind == EntryKind::kFile && win32::under_wine()) {
    auto checked = win32::child_metadata(fd_, path_, name_);
    // When the check fails, the entry stays a file as listed.
    if (checked.ok() && checked->is_link()) {
      entry.kind = EntryKind::kLink;
      entry.size = 0;
      entry.modified = 0;
    }
  }
  return true;
}

}  // namespace vellamir::fs
