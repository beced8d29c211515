/*
 * Reads an entry's metadata by opening it with attribute access alone and asking the handle, so
 * the answer describes the entry that was opened. The lookup that does not follow links adds a
 * comparison of final paths under Wine; the following ones do without it.
 */
#include "fsutil/metadata.h"

#include <windows.h>

#include "fsutil/handles_win32.h"
#include "fsutil/paths.h"

namespace vellamir::fs {

uint32_t with_owner_write(uint32_t permissions) {
  return permissions & ~static_cast<uint32_t>(FILE_ATTRIBUTE_READONLY);
}

Result<Metadata> symlink_metadata(const std::string& path) {
  auto h = win32::open_path(path, FILE_READ_ATTRIBUTES, /*no_follow=*/true);
  if (!h.ok()) return h.error();
  auto meta = win32::handle_metadata(h->get());
  if (!meta.ok() || meta->is_link()) return meta;
  // Wine shows a link made on Linux as the entry it leads to: only the
  // final path tells.
  if (win32::under_wine()) {
    // The parent is opened with links followed, because only the last component is in question. If
    // it cannot be opened, the metadata stands as read.
    auto parent_handle = win32::open_path(parent(path), FILE_READ_ATTRIBUTES, /*no_follow=*/false);
    if (parent_handle.ok()) {
      auto parent_path = win32::final_path(parent_handle->get());
      if (parent_path.ok() && !win32::is_direct_child(*parent_path, file_name(path), h->get())) {
        meta->kind = EntryKind::kLink;
        meta->size = 0;
      }
    }
  }
  return meta;
}

Result<Metadata> metadata(const std::string& path) {
  auto h = win32::open_path(path, FILE_READ_ATTRIBUTES, /*no_follow=*/false);
  if (!h.ok()) return h.error();
  return win32::handle_metadata(h->get());
}

Result<Metadata> metadata_fresh(const std::string& path) { return metadata(path); }

}  // namespace vellamir::fs
