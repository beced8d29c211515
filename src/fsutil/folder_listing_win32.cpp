/*
 * Pulls directory records from a handle a buffer at a time and hands them out one by one. next()
 * asks refill() for a batch when the last one is used up, then steps from record to record inside
 * it. The end and a failure both stop the listing for good, so a caller has to look at error()
 * once next() has returned false.
 */
#include "fsutil/folder_listing_win32.h"

#include "fsutil/handles_win32.h"

namespace vellamir::fs::win32 {

namespace {

constexpr DWORD kBufferSize = 64 * 1024;

}  // namespace

bool FolderListing::refill() {
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
  // The first query rewinds the handle's listing position, so entries already read through it are
  // listed again.
  FILE_INFO_BY_HANDLE_CLASS cls = restart_ ? FileFullDirectoryRestartInfo : FileFullDirectoryInfo;
  restart_ = false;
  if (!GetFileInformationByHandleEx(folder_, cls, buffer_.get(), kBufferSize)) {
    DWORD code = GetLastError();
    if (code != ERROR_NO_MORE_FILES) error_ = OsError(static_cast<int>(code));
    at_end_ = true;
    buffer_.reset();
    return false;
  }
  offset_ = 0;
  have_batch_ = true;
  return true;
}

bool FolderListing::next(ListedEntry& entry) {
  for (;;) {
    if (at_end_) return false;
    if (!have_batch_ && !refill()) return false;
    auto* info = reinterpret_cast<FILE_FULL_DIR_INFO*>(buffer_.get() + offset_);
    // Offset 0 marks the batch's last record. Only the flag changes, as the record is still read
    // from the buffer below.
    if (info->NextEntryOffset == 0) {
      have_batch_ = false;
    } else {
      offset_ += info->NextEntryOffset;
    }
    std::wstring_view name(info->FileName, info->FileNameLength / sizeof(wchar_t));
    if (name == L"." || name == L"..") continue;
    entry.name = narrow(name);
    // For a reparse point the listing puts its tag where the EA size goes.
    DWORD tag = (info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? info->EaSize : 0;
    entry.meta = metadata_from(info->FileAttributes, tag, static_cast<uint64_t>(info->EndOfFile.QuadPart),
                               info->LastWriteTime, info->LastAccessTime);
    return true;
  }
}

}  // namespace vellamir::fs::win32
