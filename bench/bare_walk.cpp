// The floor for a scan: one thread per tree, getdents and one statx per
// entry, nothing kept. Lists the scope folders and the root files of each
// tree given, so it covers what vellamir-cli scan covers.
//
//   g++ -O2 -std=c++20 -pthread bench/bare_walk.cpp -o bare_walk
//   bare_walk [--one-thread] SRC DST
//
// --one-thread walks the trees one after the other on a single thread: the
// floor of a scan with one worker thread.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kMask = STATX_TYPE | STATX_SIZE | STATX_MTIME;

struct Totals {
  unsigned long entries = 0;
  unsigned long long bytes = 0;
};

void walk(int dir_fd, Totals& totals) {
  DIR* dir = fdopendir(dir_fd);
  if (dir == nullptr) {
    close(dir_fd);
    return;
  }
  std::vector<std::string> folders;
  while (dirent* d = readdir(dir)) {
    const char* n = d->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    struct statx st;
    if (statx(dirfd(dir), n, AT_SYMLINK_NOFOLLOW, kMask, &st) != 0) continue;
    ++totals.entries;
    if (S_ISDIR(st.stx_mode)) {
      folders.emplace_back(n);
    } else {
      totals.bytes += st.stx_size;
    }
  }
  for (const auto& name : folders) {
    int fd = openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) walk(fd, totals);
  }
  closedir(dir);
}

void walk_project(const char* root, Totals& totals) {
  int root_fd = open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root_fd < 0) return;
  DIR* dir = fdopendir(root_fd);
  while (dirent* d = readdir(dir)) {
    const char* n = d->d_name;
    struct statx st;
    if (statx(root_fd, n, AT_SYMLINK_NOFOLLOW, kMask, &st) != 0) continue;
    bool scope =
        std::strcmp(n, "Assets") == 0 || std::strcmp(n, "Packages") == 0 || std::strcmp(n, "ProjectSettings") == 0;
    if (S_ISREG(st.stx_mode)) {
      ++totals.entries;
      totals.bytes += st.stx_size;
    } else if (scope && S_ISDIR(st.stx_mode)) {
      ++totals.entries;
      int fd = openat(root_fd, n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0) walk(fd, totals);
    }
  }
  closedir(dir);
}

}  // namespace

int main(int argc, char** argv) {
  const bool one_thread = argc > 1 && std::strcmp(argv[1], "--one-thread") == 0;
  const int first = one_thread ? 2 : 1;
  std::vector<Totals> totals(argc - first);
  if (one_thread) {
    for (int i = first; i < argc; ++i) walk_project(argv[i], totals[i - first]);
  } else {
    std::vector<std::thread> threads;
    for (int i = first; i < argc; ++i) threads.emplace_back(walk_project, argv[i], std::ref(totals[i - first]));
    for (auto& t : threads) t.join();
  }
  for (int i = first; i < argc; ++i)
    std::printf("%s: %lu entries, %llu bytes\n", argv[i], totals[i - first].entries, totals[i - first].bytes);
  return 0;
}
