// Time and peak memory of reading large command requests, as a ratio to the
// body size.
//
// Each case is a POST body {"command":...,"args":...} filled with one shape
// of value up to the given size. Two ways of reading it are measured, each in
// a fresh child process so that nothing else raises its peak:
//   tree    json::parse of the body into a generic value (the request's road
//           before the compact document),
//   invoke  commands::invoke, the whole road of "/api/invoke" after the body
//           is read (envelope, arguments, the command on a locked vault).
// The peak is the process's peak resident size after the read minus its
// resident size before the body was built, so the body itself counts.
//
// Usage: bench_json_request_memory [MiB ...] [SHAPE ...]   (default: 64, all)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/table.h"
#include "json/reader.h"
#include "json/writer.h"
#include "vault/vault_mutex.h"
#include "vault/vault_service.h"

namespace {

// A value of "/proc/self/status" in KiB (VmRSS, VmHWM).
long status_kib(const char* name) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(name);
  while (std::getline(in, line)) {
    if (line.compare(0, n, name) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
  }
  return -1;
}

struct Shape {
  const char* name;
  const char* command;
  const char* open;   // text before the repeated items
  std::string item;   // one repeated item, separator included; empty: the deep item
  const char* close;  // text after them
};

// Items end with their comma; the last comma is dropped before `close`.
std::string deep_item() { return std::string(125, '[') + std::string(125, ']') + ","; }

const Shape shapes[] = {
    {"numbers", "vault_status", "[", "0,", "]"},
    {"neg-numbers", "vault_status", "[", "-1,", "]"},
    {"doubles", "vault_status", "[", "1.5,", "]"},
    {"empty-lists", "vault_status", "[", "[],", "]"},
    {"empty-objects", "vault_status", "[", "{},", "]"},
    {"empty-strings", "vault_status", "[", "\"\",", "]"},
    {"escaped-strings", "vault_status", "[", "\"\\n\\u00e9\",", "]"},
    {"keys", "vault_status", "{", "\"k\":0,", "}"},
    // Lists nested as deep as the request allows: the envelope and the
    // argument list take two of the 127 levels.
    {"deep", "vault_status", "[", "", "]"},
    // An argument looked up among many members, then refused.
    {"lookup", "set_idle_minutes", "{\"minutes\":\"x\",", "\"k\":0,", "}"},
    // A record argument whose object repeats one key: read as a record.
    {"record-keys", "save_snapshot", "{\"snapshot\":{", "\"revision\":0,", "}}"},
    // A field value is a generic value of the record: built as a tree.
    {"field-value", "save_snapshot",
     "{\"snapshot\":{\"relations\":[],\"events\":[],\"entities\":[{\"id\":\"e\",\"name\":\"n\",\"fields\":[{"
     "\"id\":\"f\",\"entityId\":\"e\",\"key\":\"k\",\"valueType\":\"json\",\"value\":[",
     "0,", "]}]}]}}"},
};

std::string body_of(const Shape& shape, std::size_t target) {
  std::string body;
  body.reserve(target + 256);
  body += "{\"command\":\"";
  body += shape.command;
  body += "\",\"args\":";
  body += shape.open;
  const std::string repeated = shape.item.empty() ? deep_item() : shape.item;
  const std::size_t item = repeated.size();
  const std::size_t tail = std::strlen(shape.close) + 1;
  while (body.size() + item + tail <= target) body += repeated;
  if (body.back() == ',') body.pop_back();
  body += shape.close;
  body += "}";
  return body;
}

// Runs one case in this process and prints its line.
int run_case(const Shape& shape, const std::string& way, std::size_t mib) {
  char pattern[] = "/tmp/corvanta-bench-XXXXXX";
  std::filesystem::path dir = ::mkdtemp(pattern);
  vault::VaultMutex vault(std::make_unique<vault::VaultService>(dir / "varnel.sqlite"));

  const long before = status_kib("VmRSS");
  std::string body = body_of(shape, mib * 1024 * 1024);
  auto start = std::chrono::steady_clock::now();
  std::string outcome;
  if (way == "tree") {
    auto parsed = json::parse(body);
    outcome = parsed ? "parsed" : "refused";
  } else {
    outcome = commands::invoke(body, vault);
    if (outcome.size() > 60) outcome = outcome.substr(0, 57) + "...";
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long peak = status_kib("VmHWM");
  std::filesystem::remove_all(dir);
  const double ratio = (peak - before) * 1024.0 / static_cast<double>(body.size());
  std::printf("%-16s %-7s %4zu MiB %8.2f s %7.2fx  %s\n", shape.name, way.c_str(), mib, seconds, ratio,
              outcome.c_str());
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--case") == 0) {
    for (const Shape& shape : shapes) {
      if (shape.name == std::string(argv[2])) return run_case(shape, argv[3], std::strtoul(argv[4], nullptr, 10));
    }
    return 2;
  }
  // Numbers are sizes in MiB, other words pick shapes by name.
  std::vector<std::string> sizes, picked;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    (word.find_first_not_of("0123456789") == std::string::npos ? sizes : picked).push_back(word);
  }
  if (sizes.empty()) sizes.push_back("64");
  std::printf("%-16s %-7s %8s %10s %8s  %s\n", "shape", "way", "body", "time", "peak/body", "answer");
  std::fflush(stdout);
  for (const std::string& size : sizes) {
    for (const Shape& shape : shapes) {
      if (!picked.empty() && std::find(picked.begin(), picked.end(), shape.name) == picked.end()) continue;
      for (const char* way : {"tree", "invoke"}) {
        pid_t child = ::fork();
        if (child == 0) {
          ::execl("/proc/self/exe", argv[0], "--case", shape.name, way, size.c_str(), static_cast<char*>(nullptr));
          std::_Exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
          std::printf("%-16s %-7s %4s MiB   failed (status %d)\n", shape.name, way, size.c_str(), status);
          std::fflush(stdout);
        }
      }
    }
  }
  return 0;
}
