// What the program leaves readable in its memory: freed blocks are zeroed,
// and after save, load and lock no copy of a record's name or field value
// remains anywhere in the running program.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "http/raw_client.h"
#include "lib/hardening.h"
#include "lib/program_runner.h"

namespace {

namespace fs = std::filesystem;

// This process's own memory, read through its memory file: no access to
// freed memory through C++, so nothing for the compiler or the allocator to
// object to. The buffer is made before the block under test is freed, so
// that it cannot be that very block.
class OwnMemory {
 public:
  OwnMemory() : fd_(::open("/proc/self/mem", O_RDONLY | O_CLOEXEC)) {}
  ~OwnMemory() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Whether the bytes at `address` are all zero, but for the allocator's
  // own bookkeeping in a freed block: its list links at the start and the
  // size it may write over the last bytes.
  bool zeroed(std::uintptr_t address, std::vector<char>& buffer) const {
    constexpr std::size_t links = 32, footer = 16;
    ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(address));
    if (n != static_cast<ssize_t>(buffer.size())) return false;
    for (std::size_t i = links; i + footer < buffer.size(); ++i) {
      if (buffer[i] != '\0') return false;
    }
    return true;
  }

 private:
  int fd_;
};

TEST(WipingHeap, FreedBlocksAreZeroed) {
  struct Form {
    const char* name;
    void* (*allocate)(std::size_t);
    void (*release)(void*, std::size_t);
  };
  constexpr std::align_val_t wide{64};
  const std::vector<Form> forms = {
      {"new, delete", [](std::size_t n) { return ::operator new(n); },
       [](void* p, std::size_t) { ::operator delete(p); }},
      {"new, sized delete", [](std::size_t n) { return ::operator new(n); },
       [](void* p, std::size_t n) { ::operator delete(p, n); }},
      {"new[], delete[]", [](std::size_t n) { return ::operator new[](n); },
       [](void* p, std::size_t) { ::operator delete[](p); }},
      {"new[], sized delete[]", [](std::size_t n) { return ::operator new[](n); },
       [](void* p, std::size_t n) { ::operator delete[](p, n); }},
      {"nothrow", [](std::size_t n) { return ::operator new(n, std::nothrow); },
       [](void* p, std::size_t) { ::operator delete(p, std::nothrow); }},
      {"nothrow[]", [](std::size_t n) { return ::operator new[](n, std::nothrow); },
       [](void* p, std::size_t) { ::operator delete[](p, std::nothrow); }},
      {"aligned", [](std::size_t n) { return ::operator new(n, wide); },
       [](void* p, std::size_t) { ::operator delete(p, wide); }},
      {"aligned, sized", [](std::size_t n) { return ::operator new(n, wide); },
       [](void* p, std::size_t n) { ::operator delete(p, n, wide); }},
      {"aligned[], sized", [](std::size_t n) { return ::operator new[](n, wide); },
       [](void* p, std::size_t n) { ::operator delete[](p, n, wide); }},
      {"aligned nothrow", [](std::size_t n) { return ::operator new(n, wide, std::nothrow); },
       [](void* p, std::size_t) { ::operator delete(p, wide, std::nothrow); }},
      {"aligned nothrow[]", [](std::size_t n) { return ::operator new[](n, wide, std::nothrow); },
       [](void* p, std::size_t) { ::operator delete[](p, wide, std::nothrow); }},
      // The library's own road: a string's buffer.
      {"std::string", [](std::size_t n) -> void* { return new std::string(n, 'x'); },
       [](void* p, std::size_t) { delete static_cast<std::string*>(p); }},
  };
  // Large blocks come from the heap too and stay mapped once freed, as
  // they do in a program whose allocator has raised its thresholds, so that
  // a wiped large block can be read back.
  ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
  const OwnMemory memory;
  for (const Form& form : forms) {
    // Small, medium, and large enough to be wiped by whole pages.
    for (std::size_t size : {200u, 5000u, 3u << 20}) {
      SCOPED_TRACE(std::string(form.name) + ", " + std::to_string(size) + " bytes");
      std::vector<char> buffer(size);
      void* block = form.allocate(size);
      ASSERT_NE(block, nullptr);
      char* bytes = static_cast<char*>(block);
      if (std::string_view(form.name) == "std::string") {
        bytes = static_cast<std::string*>(block)->data();
      } else {
        std::memset(bytes, 0xa5, size);
      }
      auto address = reinterpret_cast<std::uintptr_t>(bytes);
      ASSERT_FALSE(memory.zeroed(address, buffer));
      form.release(block, size);
      EXPECT_TRUE(memory.zeroed(address, buffer));
    }
  }
}

// A large buffer reserved whole but written only here and there, as the
// vault's plaintext buffer is: what was written is gone once it is freed.
TEST(WipingHeap, LargeBlockTouchedInPartIsZeroed) {
  ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
  const OwnMemory memory;
  const std::size_t size = 8 << 20;
  std::vector<char> buffer(size);
  auto* block = static_cast<char*>(::operator new(size));
  for (std::size_t at : {std::size_t{0}, std::size_t{5} << 20, size - 3000}) std::memset(block + at, 0xa5, 3000);
  auto address = reinterpret_cast<std::uintptr_t>(block);
  ASSERT_FALSE(memory.zeroed(address, buffer));
  ::operator delete(block, size);
  EXPECT_TRUE(memory.zeroed(address, buffer));
}

TEST(ProgramSettings, NotDumpableNoCoreDescriptorsRaised) {
  // The start-up step itself, in a child so that this test process keeps
  // its own settings.
  pid_t child = ::fork();
  if (child == 0) {
    lib::harden_process();
    ::_exit(::prctl(PR_GET_DUMPABLE) == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "still dumpable";

  // The program, started with a soft descriptor limit of 1024.
  const fs::path root = fs::temp_directory_path() / ("corvanta-settings-" + std::to_string(::getpid()));
  fs::create_directories(root);
  std::string limits;
  program_test::run(
      {"CORVANTA_DATA_DIR=" + (root / "data").string(),
       "CORVANTA_BIND=127.0.0.1:" + std::to_string(program_test::free_port())},
      root,
      [&](pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
        limits.assign(std::istreambuf_iterator<char>(in), {});
      },
      program_test::Launch{1024});
  fs::remove_all(root);

  auto limit_line = [&](const std::string& name) {
    std::istringstream lines(limits);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(name, 0) == 0) return line.substr(name.size());
    }
    return std::string();
  };
  std::istringstream core(limit_line("Max core file size"));
  std::string core_soft, core_hard;
  core >> core_soft >> core_hard;
  EXPECT_EQ(core_soft, "0");
  EXPECT_EQ(core_hard, "0");
  std::istringstream files(limit_line("Max open files"));
  std::string files_soft, files_hard;
  files >> files_soft >> files_hard;
  EXPECT_FALSE(files_soft.empty());
  EXPECT_EQ(files_soft, files_hard);
}

// A marker made at run time: this test's binary holds no copy of it.
std::string random_marker(const char* prefix) {
  std::random_device device;
  std::string marker = prefix;
  static constexpr char digits[] = "0123456789abcdef";
  for (int i = 0; i < 40; ++i) marker += digits[device() % 16];
  return marker;
}

struct Hit {
  std::string marker;
  std::uintptr_t address;
  std::string region;
};

// Every copy of the markers in the readable memory of process `pid`.
// Nothing when the system does not let this process read that memory.
std::optional<std::vector<Hit>> scan(pid_t pid, const std::vector<std::string>& markers) {
  std::string base = "/proc/" + std::to_string(pid);
  int mem = ::open((base + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  if (mem < 0) return std::nullopt;
  std::vector<Hit> hits;
  std::ifstream maps(base + "/maps");
  bool read_any = false;
  for (std::string line; std::getline(maps, line);) {
    std::uintptr_t from = 0, to = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &from, &to, perms) != 3 || perms[0] != 'r') continue;
    if (line.find("[vvar]") != std::string::npos || line.find("[vsyscall]") != std::string::npos) continue;
    // Read in pieces that overlap by a marker's length.
    constexpr std::size_t piece = 1 << 20;
    std::string bytes;
    for (std::uintptr_t at = from; at < to; at += piece) {
      std::size_t n = std::min<std::uintptr_t>(piece + 64, to - at);
      bytes.resize(n);
      ssize_t got = ::pread(mem, bytes.data(), n, static_cast<off_t>(at));
      if (got <= 0) {
        if (errno == EPERM || errno == EACCES) {
          ::close(mem);
          return std::nullopt;
        }
        break;
      }
      read_any = true;
      std::string_view view(bytes.data(), static_cast<std::size_t>(got));
      for (const std::string& m : markers) {
        for (std::size_t pos = view.find(m); pos != std::string_view::npos && pos < piece;
             pos = view.find(m, pos + 1)) {
          hits.push_back({m, at + pos, line});
        }
      }
    }
  }
  ::close(mem);
  if (!read_any) return std::nullopt;
  return hits;
}

std::string invoke(http_test::Connection& c, const std::string& token, const std::string& body) {
  c.send("POST /api/invoke HTTP/1.1\r\nHost: localhost:5011\r\nAuthorization: Bearer " + token +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  return c.read_response().body;
}

TEST(ProgramMemory, NoRecordPlaintextAfterLock) {
  const std::string token = "tok-0123456789abcdef0123456789abcdef0123";
  const std::string name = random_marker("name-");
  const std::string value = random_marker("value-");
  const fs::path root = fs::temp_directory_path() / ("corvanta-memory-" + std::to_string(::getpid()));
  fs::create_directories(root);
  const std::uint16_t port = program_test::free_port();

  std::optional<std::vector<Hit>> hits;
  std::vector<std::string> replies;
  program_test::run(
      {"CORVANTA_DATA_DIR=" + (root / "data").string(), "CORVANTA_BIND=127.0.0.1:" + std::to_string(port),
       "CORVANTA_ACCESS_TOKEN=" + token},
      root, [&](pid_t pid) {
        // One keep-alive connection, as a browser holds it, still open
        // while the memory is read.
        http_test::Connection c(port);
        replies.push_back(invoke(
            c, token, R"({"command":"initialize_vault","args":{"password":"Plenty of words make a password"}})"));
        std::string loaded = invoke(c, token, R"({"command":"load_snapshot"})");
        const std::string prefix = R"({"data":)", suffix = R"(,"ok":true})";
        ASSERT_EQ(loaded.rfind(prefix, 0), 0u) << loaded;
        std::string snapshot = loaded.substr(prefix.size(), loaded.size() - prefix.size() - suffix.size());
        const std::string id = "0b6f6c3e-4a39-4d5b-9a55-3f7b0f3d2c11";
        const std::string entity =
            R"({"id":")" + id + R"(","name":")" + name +
            R"(","templateId":null,"category":"Email","status":"ACTIVE","privacy":"PRIVATE","tags":[],)"
            R"("fields":[{"id":"5d7c3a8e-1f2b-4c6d-8e9f-0a1b2c3d4e5f","entityId":")" +
            id + R"(","key":"note","valueType":"text","value":")" + value +
            R"(","privacy":"PRIVATE","searchable":true,"sourceOfTruth":null}],)"
            R"("createdAt":"2026-03-01T08:00:00+00:00","updatedAt":"2026-03-01T08:00:00+00:00"})";
        std::size_t at = snapshot.find(R"("entities":[])");
        ASSERT_NE(at, std::string::npos) << snapshot;
        snapshot.replace(at, 13, R"("entities":[)" + entity + "]");
        replies.push_back(invoke(c, token, R"({"command":"save_snapshot","args":{"snapshot":)" + snapshot + "}}"));
        replies.push_back(invoke(c, token, R"({"command":"load_snapshot"})"));
        replies.push_back(invoke(c, token, R"({"command":"lock_vault"})"));
        // The access token, which the program holds for its whole life,
        // shows that the scan sees the program's memory at all.
        hits = scan(pid, {name, value, token});
      });
  fs::remove_all(root);

  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[0], R"({"data":null,"ok":true})");
  for (std::size_t i : {1u, 2u}) {
    EXPECT_NE(replies[i].find(name), std::string::npos) << replies[i];
    EXPECT_NE(replies[i].find(value), std::string::npos) << replies[i];
  }
  EXPECT_EQ(replies[3], R"({"data":null,"ok":true})");
  if (!hits) GTEST_SKIP() << "this system does not let the test read the program's memory";
  bool token_seen = false;
  for (const Hit& h : *hits) {
    if (h.marker == token) {
      token_seen = true;
      continue;
    }
    ADD_FAILURE() << h.marker.substr(0, 5) << " found at 0x" << std::hex << h.address << " in " << h.region;
  }
  EXPECT_TRUE(token_seen) << "the scan did not find the access token";
}

}  // namespace
