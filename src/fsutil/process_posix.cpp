#include "fsutil/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string_view>

extern char** environ;

namespace vellamir::fs {

namespace {

struct Pipe {
  int read = -1;
  int write = -1;
};

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Descriptors close on exec so that programs started by other threads
// never inherit our pipe ends (and keep them open forever).
int make_pipe(Pipe& p) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  p.read = fds[0];
  p.write = fds[1];
  return 0;
}

// Starts the child with stdin from /dev/null and stdout/stderr into the
// pipes; returns 0 or the error number.
int spawn(const std::string& program, const std::vector<std::string>& args, const Pipe& out, const Pipe& err,
          pid_t& pid) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out.write, 1);
  posix_spawn_file_actions_adddup2(&actions, err.write, 2);
  // The child starts with default signal handling whatever this process set
  // up (an ignored SIGPIPE would otherwise be inherited).
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  int rc = ::posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

// Reads both pipes until both reach their end; returns 0 or the error.
int drain(int& out_fd, int& err_fd, std::string& out, std::string& err) {
  char buffer[16 * 1024];
  while (out_fd >= 0 || err_fd >= 0) {
    struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};  // -1 is skipped
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      int& fd = i == 0 ? out_fd : err_fd;
      std::string& sink = i == 0 ? out : err;
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return errno;
      }
      if (n == 0) {
        close_fd(fd);
        continue;
      }
      size_t room = kMaxCapturedOutput - std::min(sink.size(), kMaxCapturedOutput);
      sink.append(buffer, std::min(static_cast<size_t>(n), room));
    }
  }
  return 0;
}

int wait_for(pid_t pid, int& status) {
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

}  // namespace

Result<ProcessOutput> run_captured(const std::string& program, const std::vector<std::string>& args) {
  Pipe out, err;
  if (int e = make_pipe(out); e != 0) return OsError(e);
  if (int e = make_pipe(err); e != 0) {
    close_fd(out.read);
    close_fd(out.write);
    return OsError(e);
  }
  pid_t pid = -1;
  int spawn_error = spawn(program, args, out, err, pid);
  close_fd(out.write);
  close_fd(err.write);
  if (spawn_error != 0) {
    close_fd(out.read);
    close_fd(err.read);
    return OsError(spawn_error);
  }
  ProcessOutput result;
  int read_error = drain(out.read, err.read, result.out, result.err);
  close_fd(out.read);
  close_fd(err.read);
  // Reap the child even when reading failed, so no zombie stays behind.
  int status = 0;
  int wait_error = wait_for(pid, status);
  if (read_error != 0) return OsError(read_error);
  if (wait_error != 0) return OsError(wait_error);
  if (WIFSIGNALED(status)) {
    result.ending = ProcessOutput::Ending::kSignalled;
    result.code = WTERMSIG(status);
  } else {
    result.code = WEXITSTATUS(status);
  }
  return result;
}

std::string find_on_search_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr || name.empty() || name.find('/') != std::string::npos) return "";
  std::string_view rest(path);
  while (true) {
    size_t colon = rest.find(':');
    std::string_view folder = rest.substr(0, colon);
    // An empty or relative entry would depend on the working folder.
    if (!folder.empty() && folder[0] == '/') {
      std::string candidate = std::string(folder) + "/" + name;
      struct stat st {};
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
        return candidate;
    }
    if (colon == std::string_view::npos) return "";
    rest.remove_prefix(colon + 1);
  }
}

}  // namespace vellamir::fs
