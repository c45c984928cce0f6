/*
 * Starts the program under test as a child process with only the given environment and working
 * directory, and optionally a lower soft descriptor limit. Its stdout and stderr go to pipes.
 * `run` waits up to 30 seconds for the first stdout line; if the program is still alive after
 * that, it hands the pid to the callback and then kills it. If the program ended instead, its exit
 * code is recorded. `free_port` and `raise_descriptor_limit` prepare the ports and descriptor
 * limits that these runs need.
 */
#include "lib/program_runner.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace program_test {
namespace {

// Reads until end of file or an error, so it returns only once every write end of the pipe is
// closed.
std::string drain(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  return out;
}

}  // namespace

std::string program() {
  const char* dir = std::getenv("CORVANTA_BINARY_DIR");
  return std::string(dir != nullptr ? dir : ".") + "/corvanta";
}

std::uint16_t free_port() {
  // The zeroed address leaves the port at 0, so the kernel picks a free loopback port that
  // getsockname then reports.
  int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("bind");
  socklen_t len = sizeof addr;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(probe);
  return ntohs(addr.sin_port);
}

ProgramRun run(const std::vector<std::string>& env, const std::filesystem::path& cwd,
               const std::function<void(pid_t)>& while_running, const Launch& launch) {
  int out_pipe[2], err_pipe[2];
  // Close-on-exec keeps all four pipe ends out of the program; dup2 makes fresh copies on 1 and 2
  // without that flag.
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  std::string path = program();
  std::vector<char*> envp;
  // The pointers refer into `env`, which outlives execve. No inherited variables are passed.
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  std::string ignored = "--ignored-argument";
  char* argv[] = {path.data(), ignored.data(), nullptr};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    // _exit with 127 reports a failed setup without running the parent's exit handlers in the
    // child.
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    if (launch.descriptor_limit) {
      rlimit limit{};
      ::getrlimit(RLIMIT_NOFILE, &limit);
      // Only the soft limit changes, so the hard limit the child inherits is kept.
      limit.rlim_cur = *launch.descriptor_limit;
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(127);
    }
    ::execve(path.c_str(), argv, envp.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);

  ProgramRun r;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool ended = false;
  // The first newline on stdout counts as the start line. A poll timeout breaks with `ended`
  // false, and end of file sets it true.
  while (r.out.find('\n') == std::string::npos) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    pollfd p{out_pipe[0], POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, left) <= 0) break;
    char buf[4096];
    ssize_t n = ::read(out_pipe[0], buf, sizeof buf);
    if (n <= 0) {
      ended = true;
      break;
    }
    r.out.append(buf, static_cast<std::size_t>(n));
  }
  int status = 0;
  // With WNOHANG, a result of 0 means the child is still running.
  if (!ended && ::waitpid(pid, &status, WNOHANG) == 0) {
    // Still serving after its start line.
    if (while_running) {
      try {
        while_running(pid);
      } catch (...) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        // The child is killed and reaped before the exception propagates, so a failing callback
        // leaves no server behind.
        throw;
      }
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  } else {
    ::waitpid(pid, &status, 0);
    // Only a normal exit sets the status; killed runs keep the default.
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  }
  // The child has been reaped at this point, so draining reaches end of file instead of blocking.
  r.out += drain(out_pipe[0]);
  r.err = drain(err_pipe[0]);
  ::close(out_pipe[0]);
  ::close(err_pipe[0]);
  return r;
}

std::uint64_t raise_descriptor_limit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  // The soft limit is raised to the hard one. If that fails, the limit is read again, so the
  // returned value is the one actually in force.
  if (limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::getrlimit(RLIMIT_NOFILE, &limit);
  }
  return limit.rlim_cur;
}

}  // namespace program_test
