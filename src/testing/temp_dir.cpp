#include "testing/temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vellamir::testing {

namespace stdfs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

void make_parents(const std::string& path) {
  std::error_code ec;
  stdfs::create_directories(stdfs::path(path).parent_path(), ec);
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vellamir-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() { remove_tree(path_); }

std::string TempDir::at(std::string_view relative) const {
  if (relative.empty()) return path_;
  return path_ + "/" + std::string(relative);
}

void TempDir::write(std::string_view relative, std::string_view content) const {
  std::string p = at(relative);
  make_parents(p);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  if (!out) fail("open " + p);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) fail("write " + p);
}

void TempDir::mkdir(std::string_view relative) const {
  std::error_code ec;
  stdfs::create_directories(at(relative), ec);
  if (ec) throw std::runtime_error("mkdir " + at(relative) + ": " + ec.message());
}

void TempDir::symlink(std::string_view relative, std::string_view link_target) const {
  std::string p = at(relative);
  make_parents(p);
  if (::symlink(std::string(link_target).c_str(), p.c_str()) != 0) fail("symlink " + p);
}

std::string TempDir::read(std::string_view relative) const {
  std::ifstream in(at(relative), std::ios::binary);
  if (!in) fail("read " + at(relative));
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempDir::exists(std::string_view relative) const {
  struct stat st;
  return ::lstat(at(relative).c_str(), &st) == 0;
}

void TempDir::set_mtime(std::string_view relative, int64_t unix_seconds) const {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = unix_seconds;
  times[1].tv_nsec = 0;
  if (::utimensat(AT_FDCWD, at(relative).c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) fail("utimensat " + at(relative));
}

void remove_tree(const std::string& path) {
  if (path.empty()) return;
  std::error_code ec;
  // Restore write and search permission so that nothing is left behind.
  for (auto it = stdfs::recursive_directory_iterator(path, stdfs::directory_options::skip_permission_denied, ec);
       !ec && it != stdfs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
  }
  ::chmod(path.c_str(), 0755);
  stdfs::remove_all(path, ec);
}

}  // namespace vellamir::testing
