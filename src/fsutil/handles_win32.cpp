/*
 * Turns UTF-8 paths into long-form Windows paths, opens them or single names below an open folder,
 * and reads attributes and final paths back from handles. open_path() is the way in by path;
 * open_child_folder() goes one level down from a parent handle, and checked_folder() then judges
 * the opened handle, so the answer is about the very object the caller will use. Under Wine an
 * entry's final path is also used to find links that its attributes do not show. Win32 and NT
 * failures both come back as OsError with Win32 codes.
 */
#include "fsutil/handles_win32.h"

#include <winternl.h>

#include <vector>

namespace vellamir::fs::win32 {

namespace {

bool is_separator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Resolves "." and ".." in the part after `root_length` characters, which
// stays as it is (a drive "C:\" or a share "\\server\share\").
std::wstring normalise(const std::wstring& path, size_t root_length) {
  std::vector<std::wstring> parts;
  size_t i = root_length;
  while (i < path.size()) {
    while (i < path.size() && is_separator(path[i])) ++i;
    size_t end = i;
    while (end < path.size() && !is_separator(path[end])) ++end;
    std::wstring part = path.substr(i, end - i);
    i = end;
    if (part.empty() || part == L".") continue;
    if (part == L"..") {
      // With nothing left to remove, ".." is dropped, so "C:\a\..\..\b" becomes "C:\b" and the
      // root is kept.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(std::move(part));
  }
  std::wstring out = path.substr(0, root_length);
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += L'\\';
    out += parts[k];
  }
  return out;
}

std::wstring current_directory() {
  // With no buffer the call returns the size including the closing null; the second call returns
  // the length without it, and the resize cuts the null off.
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  std::wstring cwd(n, L'\0');
  n = GetCurrentDirectoryW(n, cwd.data());
  cwd.resize(n);
  return cwd;
}

}  // namespace

// Decodes UTF-8 into UTF-16. A byte that starts no sequence, or one cut off by the end of the
// text, becomes U+FFFD and the scan moves on by one byte.
std::wstring widen(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    char32_t c;
    size_t len;
    if (b < 0x80) {
      c = b;
      len = 1;
    } else if ((b & 0xE0) == 0xC0 && i + 1 < text.size()) {
      c = ((b & 0x1F) << 6) | (text[i + 1] & 0x3F);
      len = 2;
    } else if ((b & 0xF0) == 0xE0 && i + 2 < text.size()) {
      c = ((b & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F);
      len = 3;
    } else if ((b & 0xF8) == 0xF0 && i + 3 < text.size()) {
      c = ((b & 0x07) << 18) | ((text[i + 1] & 0x3F) << 12) | ((text[i + 2] & 0x3F) << 6) | (text[i + 3] & 0x3F);
      len = 4;
    } else {
      c = 0xFFFD;
      len = 1;
    }
    i += len;
    // Beyond 16 bits a surrogate pair is needed. U+1F600 less 0x10000 is 0xF600; its upper bits
    // give 0xD83D and its low ten bits 0xDE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (c >> 10));
      out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<wchar_t>(c);
    }
  }
  return out;
}

// The reverse of widen(). A lone surrogate is written as three bytes, 0xD800 as ED A0 80, which
// widen() turns back into the same unit, so a file name holding one can still be opened.
std::string narrow(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // Joins a pair again: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200, which is U+1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {  // an unpaired surrogate too
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Windows takes a path with the "\\?\" prefix literally: no MAX_PATH limit, but also no handling
// of "/", "." or "..", so those are settled here first. "C:/a/../b" gives "\\?\C:\b", and
// "//srv/share/x" gives "\\?\UNC\srv\share\x".
std::wstring long_path(const std::string& path) {
  std::wstring w = widen(path);
  for (auto& c : w)
    if (c == L'/') c = L'\\';
  if (w.starts_with(L"\\\\?\\")) return w;  // already in the long form; taken as it is
  if (w.starts_with(L"\\\\.\\")) return w;  // a device
  if (w.starts_with(L"\\\\")) {             // \\server\share\...
    size_t server_end = w.find(L'\\', 2);
    size_t share_end = server_end == std::wstring::npos ? std::wstring::npos : w.find(L'\\', server_end + 1);
    // The root includes the backslash after the share, so ".." cannot remove the share. Without
    // that backslash the whole text is root and stays as it is.
    size_t root = share_end == std::wstring::npos ? w.size() : share_end + 1;
    // "UNC\" takes the place of the two leading backslashes, which substr(2) drops.
    return L"\\\\?\\UNC\\" + normalise(w, root).substr(2);
  }
  if (w.size() >= 2 && w[1] == L':') {
    if (w.size() >= 3 && w[2] == L'\\') return L"\\\\?\\" + normalise(w, 3);
    // "C:name": relative to that drive's current folder.
    DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
    full.resize(n);
    return L"\\\\?\\" + normalise(full, 3);
  }
  std::wstring cwd = current_directory();
  if (cwd.starts_with(L"\\\\?\\")) cwd = cwd.substr(4);
  if (!w.empty() && w[0] == L'\\') {  // "\name": the current drive's root
    // The first two characters of the working directory are its drive: "\x" while in "D:\work"
    // becomes "D:\x".
    return L"\\\\?\\" + normalise(cwd.substr(0, 2) + w, 3);
  }
  std::wstring joined = cwd;
  if (!joined.empty() && joined.back() != L'\\') joined += L'\\';
  joined += w;
  // The working directory is on a share. The joined text starts with two backslashes, so the
  // second call returns from a branch above and goes no deeper.
  if (joined.starts_with(L"\\\\")) return long_path(narrow(joined));
  return L"\\\\?\\" + normalise(joined, 3);
}

Handle& Handle::operator=(Handle&& other) noexcept {
  if (this != &other) {
    // The old handle is closed before the other's is taken over; without the self-check above,
    // assigning a handle to itself would close it.
    reset();
    h_ = other.release();
  }
  return *this;
}

void Handle::reset() {
  if (h_ != nullptr) CloseHandle(h_);
  h_ = nullptr;
}

OsError last_error() { return OsError(static_cast<int>(GetLastError())); }

// Native calls report NTSTATUS values; translating them lets callers compare against the same
// Win32 codes as elsewhere.
OsError from_nt_status(LONG status) { return OsError(static_cast<int>(RtlNtStatusToDosError(status))); }

bool under_wine() {
  // Wine's ntdll exports this function and the Windows one does not. The lookup runs once, on the
  // first call.
  static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  return wine;
}

// A reparse point is a link only if its tag stands for another name, as with symbolic links and
// junctions. Others, such as deduplicated files, keep their kind as file or folder.
bool is_link(DWORD attributes, DWORD reparse_tag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(reparse_tag);
}

Metadata metadata_from(DWORD attributes, DWORD reparse_tag, uint64_t size, const LARGE_INTEGER& write_time,
                       const LARGE_INTEGER& access_time) {
  Metadata m;
  // Links are tested first because a junction carries the directory attribute as well.
  if (is_link(attributes, reparse_tag)) {
    m.kind = EntryKind::kLink;
  } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    m.kind = EntryKind::kFolder;
  } else {
    m.kind = EntryKind::kFile;
  }
  m.size = m.kind == EntryKind::kFile ? size : 0;
  m.modified = write_time.QuadPart;
  m.accessed = access_time.QuadPart;
  m.read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  // On Windows this field holds the raw attribute bits, not a Unix mode.
  m.permissions = attributes;
  return m;
}

Result<Metadata> handle_metadata(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  FILE_BASIC_INFO basic{};
  FILE_STANDARD_INFO standard{};
  // Tag, times and size come from three separate queries. The chain stops at the first failure, so
  // last_error() still belongs to that query.
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) ||
      !GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)) {
    return last_error();
  }
  return metadata_from(tag.FileAttributes, tag.ReparseTag, static_cast<uint64_t>(standard.EndOfFile.QuadPart),
                       basic.LastWriteTime, basic.LastAccessTime);
}

Result<Handle> open_path(const std::string& path, DWORD access, bool no_follow, DWORD flags) {
  // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS. With no_follow, a link in the
  // last component is opened itself instead of its target.
  DWORD all_flags = FILE_FLAG_BACKUP_SEMANTICS | flags | (no_follow ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  Handle h(CreateFileW(long_path(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, all_flags, nullptr));
  if (!h.valid()) return last_error();
  return h;
}

Result<Handle> open_child(HANDLE folder, const std::string& name, ACCESS_MASK access, ULONG disposition,
                          ULONG options) {
  std::wstring wide = widen(name);
  if (wide.empty() || wide == L"." || wide == L".." || wide.find_first_of(L"\\/") != std::wstring::npos) {
    return OsError(ERROR_INVALID_NAME);  // one name, never a way up or down
  }
  UNICODE_STRING object_name;
  object_name.Buffer = wide.data();
  // Counted in bytes, not characters, and without a closing null.
  object_name.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
  object_name.MaximumLength = object_name.Length;
  OBJECT_ATTRIBUTES attributes;
  // Giving the folder as root makes the name relative to that handle, whatever path the folder has
  // by now.
  InitializeObjectAttributes(&attributes, &object_name, OBJ_CASE_INSENSITIVE, folder, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE h = nullptr;
  // Synchronous I/O needs the SYNCHRONIZE right, so it is added to the caller's access. A link is
  // opened as itself, which lets callers inspect it and refuse it.
  NTSTATUS status = NtCreateFile(&h, access | SYNCHRONIZE, &attributes, &io, nullptr, FILE_ATTRIBUTE_NORMAL,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, disposition,
                                 options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
  // Negative values are warnings and errors; zero and above count as success.
  if (status < 0) return from_nt_status(status);
  return Handle(h);
}

namespace {

// The handle's path from the object's own name. Wine answers
// GetFinalPathNameByHandleW from a buffer of MAX_PATH characters and fails
// with ERROR_MORE_DATA beyond it; its object names are "\??\C:\...", which
// is the long form with another prefix. Other names (a device path on
// Windows) are not translated here.
Result<std::string> final_path_from_object_name(HANDLE handle) {
  // The name's characters lie in this same buffer behind the struct, so the text has to be copied
  // out before the buffer goes.
  std::vector<unsigned char> buffer(sizeof(UNICODE_STRING) + 65536 * sizeof(wchar_t));
  ULONG needed = 0;
  NTSTATUS status =
      NtQueryObject(handle, ObjectNameInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
  if (status < 0) return from_nt_status(status);
  const auto* name = reinterpret_cast<const UNICODE_STRING*>(buffer.data());
  std::wstring_view text(name->Buffer, name->Length / sizeof(wchar_t));
  if (!text.starts_with(L"\\??\\")) return OsError(ERROR_MORE_DATA);
  return narrow(std::wstring(L"\\\\?\\") + std::wstring(text.substr(4)));
}

}  // namespace

Result<std::string> final_path(HANDLE handle) {
  std::wstring buffer(512, L'\0');
  for (;;) {
    DWORD n = GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) {
      OsError error = last_error();
      if (error.code() == ERROR_MORE_DATA && under_wine()) return final_path_from_object_name(handle);
      return error;
    }
    // On success n leaves out the closing null and is smaller than the buffer. Otherwise it is the
    // size needed, and the loop asks again because the path may have grown meanwhile.
    if (n < buffer.size()) {
      buffer.resize(n);
      return narrow(buffer);
    }
    buffer.resize(n + 1);
  }
}

// True if the handle's final path is the folder's path plus this one name; a path that cannot be
// read counts as no. The folder part must match exactly, the name in any letter case: for
// "\\?\C:\a" and "b", "\\?\C:\a\B" passes and "\\?\C:\x\b" does not.
bool is_direct_child(const std::string& folder_path, const std::string& name, HANDLE child) {
  auto path = final_path(child);
  if (!path.ok()) return false;
  std::wstring got = widen(*path);
  std::wstring want = widen(folder_path);
  if (!want.empty() && want.back() != L'\\') want += L'\\';
  std::wstring wanted_name = widen(name);
  if (got.size() != want.size() + wanted_name.size() || got.compare(0, want.size(), want) != 0) return false;
  // Lookups ignore letter case: the entry may be spelled differently.
  return CompareStringOrdinal(got.c_str() + want.size(), static_cast<int>(wanted_name.size()), wanted_name.c_str(),
                              static_cast<int>(wanted_name.size()), TRUE) == CSTR_EQUAL;
}

Result<Metadata> child_metadata(HANDLE folder, const std::string& folder_path, const std::string& name) {
  auto h = open_child(folder, name, FILE_READ_ATTRIBUTES, FILE_OPEN, 0);
  if (!h.ok()) return h.error();
  auto meta = handle_metadata(h->get());
  // Under Wine an opened link can look like its target. A final path that is not directly below
  // the folder gives it away, and the entry is then reported as a link, with size 0 like other
  // links.
  if (meta.ok() && !meta->is_link() && under_wine() && !is_direct_child(folder_path, name, h->get())) {
    meta->kind = EntryKind::kLink;
    meta->size = 0;
  }
  return meta;
}

Result<std::string> checked_folder(HANDLE h, const std::string& parent_path, const std::string& name) {
  auto meta = handle_metadata(h);
  if (!meta.ok()) return meta.error();
  // Must come before the folder test: a link's kind is not kFolder, so it would be reported as
  // kNotAFolder instead.
  if (meta->is_link()) return OsError(kLinkRefused);
  if (!meta->is_folder()) return OsError(kNotAFolder);
  auto path = final_path(h);
  if (!path.ok()) return path.error();
  // An empty parent_path means that the caller has nothing to compare with. Otherwise a folder
  // that turns out to lie elsewhere is refused like a link.
  if (!parent_path.empty() && !is_direct_child(parent_path, name, h)) return OsError(kLinkRefused);
  return path;
}

Result<OpenedFolder> open_child_folder(HANDLE folder, const std::string& folder_path, const std::string& name,
                                       ACCESS_MASK access) {
  // FILE_DIRECTORY_FILE makes a plain file fail at the open. A link to a folder can still be
  // opened, as itself, and is turned away by checked_folder().
  auto h = open_child(folder, name, access, FILE_OPEN, FILE_DIRECTORY_FILE);
  if (!h.ok()) return h.error();
  auto path = checked_folder(h->get(), folder_path, name);
  if (!path.ok()) return path.error();
  return OpenedFolder{std::move(h).value(), std::move(path).value()};
}

}  // namespace vellamir::fs::win32
