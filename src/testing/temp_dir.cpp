#include "testing/temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "fsutil/file_ops.h"
#include "fsutil/metadata.h"
#include "fsutil/paths.h"
#include "fsutil/private_folder.h"
#include "fsutil/process.h"

namespace vellamir::testing {

namespace stdfs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

// The path as the standard library takes it: UTF-8 on every platform.
stdfs::path native(const std::string& path) {
  std::u8string text(path.begin(), path.end());
  return stdfs::path(text);
}

void make_parents(const std::string& path) {
  std::error_code ec;
  stdfs::create_directories(native(path).parent_path(), ec);
}

#ifdef _WIN32
// Under Wine, the Linux path of a Windows path (links are made on the
// Linux side, where Wine's own CreateSymbolicLinkW makes nothing).
std::string unix_path(const std::string& path) {
  using Convert = char*(CDECL*)(const wchar_t*);
  static const auto convert = reinterpret_cast<Convert>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr) return "";
  std::wstring wide = native(path).wstring();
  char* text = convert(wide.c_str());
  if (text == nullptr) return "";
  std::string out(text);
  HeapFree(GetProcessHeap(), 0, text);
  return out;
}

// Runs Linux's ln through Wine, which starts Linux programs named by their
// Z: path. Without redirected handles: with them Wine fails to start a
// Linux child, and it never reports such a child's exit code, so a link
// that was not made shows in the test that needed it.
void make_unix_link(const std::string& target, const std::string& link) {
  std::wstring line = L"Z:\\bin\\ln -s \"" + native(target).wstring() + L"\" \"" + native(link).wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &info))
    throw std::runtime_error("ln -s " + target + " " + link + ": " + fs::OsError::last().text());
  WaitForSingleObject(info.hProcess, INFINITE);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}
#endif

}  // namespace

TempDir::TempDir() {
  auto made = fs::make_private_folder(fs::temporary_folder(), "vellamir-test-");
  if (!made.ok()) throw std::runtime_error("cannot make a temporary folder: " + made.error().text());
  path_ = *made;
}

TempDir::~TempDir() { remove_tree(path_); }

std::string TempDir::at(std::string_view relative) const {
  if (relative.empty()) return path_;
  std::string out = path_ + fs::kSeparator + std::string(relative);
  for (char& c : out)
    if (c == '/') c = fs::kSeparator;
  return out;
}

void TempDir::write(std::string_view relative, std::string_view content) const {
  std::string p = at(relative);
  make_parents(p);
  std::ofstream out(native(p), std::ios::binary | std::ios::trunc);
  if (!out) fail("open " + p);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) fail("write " + p);
}

void TempDir::mkdir(std::string_view relative) const {
  std::error_code ec;
  stdfs::create_directories(native(at(relative)), ec);
  if (ec) throw std::runtime_error("mkdir " + at(relative) + ": " + ec.message());
}

void TempDir::symlink(std::string_view relative, std::string_view link_target) const {
  std::string p = at(relative);
  make_parents(p);
#ifdef _WIN32
  std::string target(link_target);
  if (std::string link = unix_path(p); !link.empty()) {
    bool absolute = target.size() >= 2 && target[1] == ':';
    std::string unix_target = absolute ? unix_path(target) : target;
    for (char& c : unix_target)
      if (c == '\\') c = '/';
    make_unix_link(unix_target, link);
    return;
  }
  std::error_code ec;
  bool folder = stdfs::is_directory(native(p).parent_path() / native(target), ec);
  if (folder)
    stdfs::create_directory_symlink(native(target), native(p), ec);
  else
    stdfs::create_symlink(native(target), native(p), ec);
  if (ec) throw std::runtime_error("symlink " + p + ": " + ec.message());
#else
  if (::symlink(std::string(link_target).c_str(), p.c_str()) != 0) fail("symlink " + p);
#endif
}

std::string TempDir::read(std::string_view relative) const {
  std::ifstream in(native(at(relative)), std::ios::binary);
  if (!in) fail("read " + at(relative));
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempDir::exists(std::string_view relative) const { return fs::symlink_metadata(at(relative)).ok(); }

void TempDir::set_mtime(std::string_view relative, int64_t unix_seconds) const {
  std::string p = at(relative);
  // The access time stays as it is.
  auto now = fs::symlink_metadata(p);
  if (!now.ok()) throw std::runtime_error("set time of " + p + ": " + now.error().text());
  auto folder = fs::Folder::open_nofollow(fs::parent(p));
  fs::Status set =
      folder.ok() ? fs::set_times_at(*folder, fs::file_name(p), now->accessed, fs::ticks_from_unix(unix_seconds, 0))
                  : fs::Status(folder.error());
  if (!set.ok()) throw std::runtime_error("set time of " + p + ": " + set.error().text());
}

void remove_tree(const std::string& path) {
  if (path.empty()) return;
#ifdef _WIN32
  // Read-only entries first made writable; links removed as links.
  auto folder = fs::Folder::open_nofollow(fs::parent(path));
  if (!folder.ok()) return;
  (void)fs::make_tree_writable_at(*folder, fs::file_name(path));
  (void)fs::remove_tree_at(*folder, fs::file_name(path));
#else
  std::error_code ec;
  // Restore write and search permission so that nothing is left behind.
  for (auto it = stdfs::recursive_directory_iterator(path, stdfs::directory_options::skip_permission_denied, ec);
       !ec && it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
  }
  ::chmod(path.c_str(), 0755);
  stdfs::remove_all(path, ec);
#endif
}

}  // namespace vellamir::testing
