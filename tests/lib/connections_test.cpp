// Idle and half-sent connections against the running program: they neither
// keep other clients out nor stay open past the connection time-out.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "http/raw_client.h"
#include "lib/program_runner.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int idle_connections = 1100;
const std::string token = "tok-0123456789abcdef0123456789abcdef0123";

TEST(Connections, HalfSentConnectionsNeitherLockOutNorStay) {
  // The test holds the client side of every connection.
  std::uint64_t limit = program_test::raise_descriptor_limit();
  if (limit < idle_connections + 200) GTEST_SKIP() << "descriptor limit " << limit << " is too small for the clients";

  const fs::path root = fs::temp_directory_path() / ("corvanta-connections-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  const std::uint16_t port = program_test::free_port();

  // What an idle client may have sent: one byte, a partial head, the start
  // of a TLS ClientHello, bytes that are no HTTP, a body that stopped.
  const std::vector<std::string> starts = {
      "G",
      "GET /api/runtime HTTP/1.1\r\nHost: local",
      std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11),
      "GARBAGE",
      "POST /api/invoke HTTP/1.1\r\nHost: localhost:5011\r\nAuthorization: Bearer " + token +
          "\r\nContent-Length: 40\r\n\r\n{\"comm",
  };

  int answered_ms = -1;
  int closed = 0;
  int last_closed_s = -1;
  program_test::ProgramRun r = program_test::run(
      {"CORVANTA_DATA_DIR=" + (root / "data").string(), "CORVANTA_BIND=127.0.0.1:" + std::to_string(port),
       "CORVANTA_ACCESS_TOKEN=" + token},
      root,
      [&](pid_t) {
        std::vector<std::unique_ptr<http_test::Connection>> idle;
        for (int i = 0; i < idle_connections; ++i) {
          idle.push_back(std::make_unique<http_test::Connection>(port));
          idle.back()->send(starts[static_cast<std::size_t>(i) % starts.size()]);
        }
        const Clock::time_point opened = Clock::now();

        http_test::Connection other(port);
        other.send("GET /api/runtime HTTP/1.1\r\nHost: localhost:5011\r\n\r\n");
        http_test::RawResponse runtime = other.read_response(3000);
        if (runtime.body == R"({"persistent":true,"platform":"web"})") {
          answered_ms =
              static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - opened).count());
        }

        // The server ends every stalled connection by itself.
        const Clock::time_point deadline = opened + std::chrono::seconds(60);
        for (auto& c : idle) {
          int left =
              static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
          if (left > 0 && c->readable(left) && c->read_response(1000).status == 0) {
            ++closed;
            last_closed_s =
                static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - opened).count());
          }
        }
      },
      program_test::Launch{1024});
  fs::remove_all(root);

  EXPECT_EQ(r.status, std::nullopt) << r.err;
  EXPECT_GE(answered_ms, 0) << "no answer to /api/runtime within 3 s";
  EXPECT_LT(answered_ms, 3000);
  EXPECT_EQ(closed, idle_connections);
  // Closed by the time-out, not at once.
  EXPECT_GE(last_closed_s, 20);
}

}  // namespace
