/*
 * Runs a scripted HTTP or HTTPS server as a child process for one test and reads back what it
 * received. The constructor writes the script and an empty log into a fresh temporary folder. With
 * TLS it also creates a key and certificate there. It then spawns the interpreter and blocks until
 * the child prints its port on a pipe. Requests are never held in memory: each call to requests()
 * reparses the log file that the child appends to, one JSON object per line. stop() ends the
 * child, closes the pipe and removes the folder, both when construction fails and on destruction.
 */
#pragma once
// Starts and stops tests/support/fake_http_server.py for one test.
//
// The server listens on 127.0.0.1 on a free port, answers from a script (a
// JSON list of responses, see the Python file for its keys) and records
// every request it receives. Needs CORVANTA_SOURCE_DIR in the environment
// (set by CTest) and /usr/bin/python3.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "json/reader.h"
#include "json/value.h"

// Declared for posix_spawn, which hands the test's whole environment to the child.
extern char** environ;

namespace fake {

// One log entry. An entry for a failed TLS handshake fills only tls_error and leaves every other
// field empty.
struct RecordedRequest {
  std::string method;
  std::string target;
  std::string version;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string tls_error;  // set for a connection whose TLS handshake failed

  // First header of that name (ASCII case-insensitive), or null.
  const std::string* header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
      if (equal_names(n, name)) return &v;
    }
    return nullptr;
  }
  int count(std::string_view name) const {
    int n = 0;
    for (const auto& h : headers) n += equal_names(h.first, name) ? 1 : 0;
    return n;
  }

  // Only ASCII A to Z are lowered, so any other byte must match exactly: "Content-Type" equals
  // "content-type", but names of different length are rejected before any byte is compared.
  static bool equal_names(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
      if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
  }
};

struct Options {
  bool tls = false;  // serve TLS with a fresh self-signed certificate for 127.0.0.1
};

class FakeServer {
 public:
  explicit FakeServer(std::string_view script_json, Options options = {}) {
    char pattern[] = "/tmp/corvanta-fake-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    // Every step that can throw after mkdtemp runs inside this try. A half-built object gets no
    // destructor call, so the catch must remove the folder and any started child itself before
    // rethrowing.
    try {
      write_file(dir_ / "script.json", script_json);
      write_file(dir_ / "log.jsonl", "");

      const char* source = std::getenv("CORVANTA_SOURCE_DIR");
      if (!source) throw std::runtime_error("CORVANTA_SOURCE_DIR is not set");
      std::string program = std::string(source) + "/tests/support/fake_http_server.py";
      std::vector<std::string> args = {
          "/usr/bin/python3",           program, "--script", (dir_ / "script.json").string(), "--log",
          (dir_ / "log.jsonl").string()};
      if (options.tls) {
        make_certificate();
        args.insert(args.end(), {"--cert", (dir_ / "cert.pem").string(), "--key", (dir_ / "key.pem").string()});
      }
      start(args);
    } catch (...) {
      stop();
      throw;
    }
  }

  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  ~FakeServer() { stop(); }

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" (or https with TLS) followed by `path`.
  std::string url(std::string_view path = "/") const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  const std::filesystem::path& dir() const { return dir_; }

  // Every request recorded so far, in the order received.
  std::vector<RecordedRequest> requests() const {
    // Each call rereads the log from its start, so the result grows as the child appends. A
    // tls_error entry carries no other keys and skips the rest of the parsing.
    std::ifstream in(dir_ / "log.jsonl", std::ios::binary);
    std::vector<RecordedRequest> out;
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty()) continue;
      auto value = json::parse(line);
      if (!value || !value->is_object()) throw std::runtime_error("bad log line: " + line);
      RecordedRequest r;
      if (auto* e = value->find("tls_error")) {
        r.tls_error = e->as_string();
        out.push_back(std::move(r));
        continue;
      }
      r.method = value->find("method")->as_string();
      r.target = value->find("target")->as_string();
      r.version = value->find("version")->as_string();
      for (const auto& h : value->find("headers")->as_array()) {
        // Each header is a two-element array of name and value; their order and repeats are kept,
        // which header() and count() rely on.
        r.headers.emplace_back(h.as_array()[0].as_string(), h.as_array()[1].as_string());
      }
      r.body = from_hex(value->find("body_hex")->as_string());
      out.push_back(std::move(r));
    }
    return out;
  }

  // Waits up to `timeout` until at least `count` entries are recorded (for
  // entries that the server writes after the client has given up).
  std::vector<RecordedRequest> wait_for(std::size_t count,
                                        std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
    // Polls every 20 ms and returns whatever is recorded at the deadline, even if that is fewer
    // than `count`, so callers must check the size.
    auto end = std::chrono::steady_clock::now() + timeout;
    auto seen = requests();
    while (seen.size() < count && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      seen = requests();
    }
    return seen;
  }

  // Requests without the failed TLS handshakes.
  std::vector<RecordedRequest> http_requests() const {
    std::vector<RecordedRequest> out;
    for (auto& r : requests()) {
      if (r.tls_error.empty()) out.push_back(std::move(r));
    }
    return out;
  }

 private:
  void stop() {
    // SIGTERM is followed by waitpid so that no zombie remains. pid_ and out_ are reset, so a
    // second call only retries removing the folder, and remove_all with an error code ignores a
    // folder already gone.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    if (out_ >= 0) close(out_);
    out_ = -1;
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  static void write_file(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
  }

  static std::string from_hex(const std::string& hex) {
    std::string out;
    out.reserve(hex.size() / 2);
    // Expects lowercase hex digits only; a lone trailing digit is dropped by the loop bound. For
    // example "4a" gives 4 * 16 + 10 = 74.
    auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      out.push_back(static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1])));
    }
    return out;
  }

  void make_certificate() {
    tls_ = true;
    // -nodes leaves the key unencrypted, so the server can load it without a passphrase. The IP
    // subjectAltName lets a client that checks the host accept 127.0.0.1. The paths are
    // single-quoted for the shell.
    std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1"
        " -addext subjectAltName=IP:127.0.0.1 -keyout '" +
        (dir_ / "key.pem").string() + "' -out '" + (dir_ / "cert.pem").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("openssl req failed");
  }

  void start(const std::vector<std::string>& args) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end, and both original descriptors are closed in
    // the child, so only its stdout holds the pipe.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end at once, so read() returns 0 if the child exits, which the
    // loop reports as an early end.
    close(pipe_fds[1]);
    out_ = pipe_fds[0];
    if (rc != 0) {
      // Reset so that stop() does not signal or wait for a process that never started.
      pid_ = -1;
      throw std::runtime_error("cannot start /usr/bin/python3");
    }
    // The server prints its port once it listens.
    std::string line;
    // Reads until a newline arrives, each wait bounded to 15 seconds. stoi takes the leading
    // digits, so "45123\n" gives port 45123.
    while (line.find('\n') == std::string::npos) {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 15000) <= 0) throw std::runtime_error("fake server did not start");
      char buf[64];
      ssize_t n = read(out_, buf, sizeof buf);
      if (n <= 0) throw std::runtime_error("fake server ended before it listened");
      line.append(buf, static_cast<std::size_t>(n));
    }
    port_ = std::stoi(line);
  }

  std::filesystem::path dir_;
  pid_t pid_ = -1;
  int out_ = -1;
  int port_ = 0;
  bool tls_ = false;
};

}  // namespace fake
