#include "testing/temp_dir.h"

#include "testing/std_path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "fsutil/file_ops.h"
#include "fsutil/metadata.h"
#include "fsutil/paths.h"
#include "fsutil/private_folder.h"
#include "fsutil/process.h"

namespace vellamir::testing {

namespace stdfs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

stdfs::path native(const std::string& path) { return std_path(path); }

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

// A Windows command-line argument that parses back to `text`.
std::wstring quoted(const std::wstring& text) {
  std::wstring out = L"\"";
  for (wchar_t c : text) {
    if (c == L'"') out += L'\\';
    out += c;
  }
  return out + L"\"";
}

std::wstring quoted(const std::string& utf8) { return quoted(native(utf8).wstring()); }

// Runs a Linux program through Wine, which starts Linux programs named by
// their Z: path. Without redirected handles: with them Wine fails to start
// a Linux child. Wine neither reports such a child's exit code nor waits
// for it, so a shell runs the program and then leaves a marker in `folder`
// that this waits for; a program that failed shows in the test that needed
// its work.
void run_unix(const std::string& folder, const std::vector<std::string>& args) {
  static std::atomic<int> counter{0};
  const std::string marker =
      ".vellamir-test-done-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
  std::wstring line =
      L"Z:\\bin\\sh -c " + quoted(std::wstring(L"\"$@\"; : >\"$0\"")) + L" " + quoted(unix_path(folder) + "/" + marker);
  for (const std::string& arg : args) line += L" " + quoted(arg);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &info))
    throw std::runtime_error("cannot start a Linux program: " + fs::OsError::last().text());
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  const stdfs::path done = native(folder + "\\" + marker);
  std::error_code ec;
  for (int waited = 0; !stdfs::exists(done, ec); waited += 10) {
    if (waited > 60000) throw std::runtime_error("a Linux program started through Wine did not finish: " + args[0]);
    Sleep(10);
  }
  stdfs::remove(done, ec);
}

void make_unix_link(const std::string& folder, const std::string& target, const std::string& link) {
  run_unix(folder, {"/bin/ln", "-s", target, link});
}

// Windows 10 lets a folder tell letter cases apart where per-folder case
// sensitivity is enabled; folders made in it afterwards inherit that.
constexpr ULONG kCaseSensitiveFolder = 0x1;
struct CaseSensitiveInfo {
  ULONG flags;
};

HANDLE open_folder_attributes(const std::string& folder, DWORD access) {
  return CreateFileW(native(folder).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool is_case_sensitive(const std::string& folder) {
  HANDLE h = open_folder_attributes(folder, FILE_READ_ATTRIBUTES);
  if (h == INVALID_HANDLE_VALUE) return false;
  CaseSensitiveInfo info{};
  const bool sensitive = GetFileInformationByHandleEx(h, FileCaseSensitiveInfo, &info, sizeof info) &&
                         (info.flags & kCaseSensitiveFolder) != 0;
  CloseHandle(h);
  return sensitive;
}

// Nothing when `folder` now tells letter cases apart, else why not.
std::optional<std::string> make_case_sensitive(const std::string& folder) {
  if (is_case_sensitive(folder)) return std::nullopt;
  HANDLE h = open_folder_attributes(folder, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
  if (h == INVALID_HANDLE_VALUE) return fs::OsError::last().text();
  CaseSensitiveInfo info{kCaseSensitiveFolder};
  std::optional<std::string> why;
  if (!SetFileInformationByHandle(h, FileCaseSensitiveInfo, &info, sizeof info)) why = fs::OsError::last().text();
  CloseHandle(h);
  return why;
}

enum class Spelling { kExact, kOtherCase, kNone };

// How `name` is spelled in `folder`: lookups ignore letter case here, so
// only the listing tells whether this spelling exists.
Spelling spelled_in(const std::string& folder, const std::string& name) {
  std::wstring wanted = native(name).wstring();
  Spelling found = Spelling::kNone;
  std::error_code ec;
  for (const auto& entry : stdfs::directory_iterator(native(folder), ec)) {
    std::wstring have = entry.path().filename().wstring();
    if (have == wanted) return Spelling::kExact;
    if (CompareStringOrdinal(have.c_str(), static_cast<int>(have.size()), wanted.c_str(),
                             static_cast<int>(wanted.size()), TRUE) == CSTR_EQUAL)
      found = Spelling::kOtherCase;
  }
  return found;
}

// Wine's folders ignore letter case, but the Linux folders below them hold
// names that differ only in it, as a case-sensitive Windows folder does: a
// name whose other spelling exists is made on the Linux side. Every step of
// the relative path is a folder, except the last with `last_is_file`: a
// file that gets `content`.
void make_case_exact(const std::string& root, std::string_view relative, bool last_is_file, std::string_view content) {
  std::vector<std::string> parts;
  for (size_t start = 0; start <= relative.size();) {
    size_t end = relative.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = relative.size();
    if (end > start) parts.emplace_back(relative.substr(start, end - start));
    start = end + 1;
  }
  std::string folder = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& name = parts[i];
    const std::string path = folder + "\\" + name;
    const bool file = last_is_file && i + 1 == parts.size();
    const Spelling spelling = spelled_in(folder, name);
    std::string unix_folder = spelling == Spelling::kOtherCase ? unix_path(folder) : "";
    if (spelling == Spelling::kOtherCase && unix_folder.empty() && !is_case_sensitive(folder))
      throw std::runtime_error(path + ": this folder ignores letter case (ask why_no_case_twins() first)");
    if (!unix_folder.empty()) {
      if (file) {
        std::string staged = folder + "\\.vellamir-test-staged";
        std::ofstream out(native(staged), std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();
        if (!out) fail("write " + staged);
        run_unix(folder, {"/bin/mv", unix_path(staged), unix_folder + "/" + name});
      } else {
        run_unix(folder, {"/bin/mkdir", unix_folder + "/" + name});
      }
      if (spelled_in(folder, name) != Spelling::kExact) throw std::runtime_error("cannot make " + path);
    } else if (file) {
      std::ofstream out(native(path), std::ios::binary | std::ios::trunc);
      if (!out) fail("open " + path);
      out.write(content.data(), static_cast<std::streamsize>(content.size()));
      if (!out) fail("write " + path);
    } else if (spelling != Spelling::kExact) {
      std::error_code ec;
      stdfs::create_directory(native(path), ec);
      if (ec) throw std::runtime_error("mkdir " + path + ": " + ec.message());
    }
    folder = path;
  }
}
#endif

}  // namespace

stdfs::path std_path(std::string_view utf8) { return stdfs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string utf8_text(const stdfs::path& path) {
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string generic_utf8_text(const stdfs::path& path) {
  std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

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
#ifdef _WIN32
  make_case_exact(path_, relative, /*last_is_file=*/true, content);
  return;
#endif
  std::string p = at(relative);
  make_parents(p);
  std::ofstream out(native(p), std::ios::binary | std::ios::trunc);
  if (!out) fail("open " + p);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) fail("write " + p);
}

void TempDir::mkdir(std::string_view relative) const {
#ifdef _WIN32
  make_case_exact(path_, relative, /*last_is_file=*/false, "");
  return;
#endif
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
    make_unix_link(fs::parent(p), unix_target, link);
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

std::optional<std::string> TempDir::why_no_case_twins() const {
#ifdef _WIN32
  if (!unix_path(path_).empty()) return std::nullopt;
  if (auto why = make_case_sensitive(path_))
    return "this Windows folder ignores letter case and cannot be made case-sensitive (" + *why + ")";
#endif
  return std::nullopt;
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
