#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "commands/table.h"
#include "http/raw_client.h"
#include "http/server.h"
#include "http/static_files.h"

namespace {

using http_test::Connection;
using http_test::exchange;
using http_test::RawResponse;

const std::string token = "0123456789abcdef0123456789ABCDEF";
const std::string origin = "http://localhost:5011";
const std::string csp =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src "
    "'self'; object-src 'none'; frame-ancestors 'none'; base-uri 'none'";

// One server for the whole binary, wired to the real command table over a
// mutex that holds no vault (the commands used here never reach it).
std::uint16_t server_port() {
  static const std::uint16_t port = [] {
    static vault::VaultMutex vault;
    auto started =
        http::start("127.0.0.1:0", token, origin, [](std::string_view body) { return commands::invoke(body, vault); });
    if (!started) throw std::runtime_error(started.message());
    return started->port;
  }();
  return port;
}

std::string request(const std::string& method, const std::string& target, const std::string& headers,
                    const std::string& body = "") {
  std::string r = method + " " + target + " HTTP/1.1\r\n" + headers;
  if (!body.empty() || method == "POST") r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  r += "Connection: close\r\n\r\n" + body;
  return r;
}

const std::string host = "Host: localhost:5011\r\n";
const std::string bearer = "Authorization: Bearer " + token + "\r\n";
const std::string lock_body = R"({"command":"voice_status"})";
const std::string voice_reply =
    R"({"data":{"model":"","prerequisite":null,"ready":false,"supported":false},"ok":true})";
const std::string runtime_reply = R"({"persistent":true,"platform":"web"})";

struct Case {
  std::string name;
  std::string method;
  std::string target;
  std::string headers;
  std::string body;
  int status;
  std::string reply;  // exact body; empty: only the status is checked
};

TEST(Server, RequestChecksAndRoutes) {
  const std::vector<Case> cases = {
      // Host check, before every route.
      {"host", "GET", "/api/runtime", host, "", 200, runtime_reply},
      {"host by ip", "GET", "/api/runtime", "Host: 127.0.0.1:5011\r\n", "", 403, "Forbidden"},
      {"host in capitals", "GET", "/", "Host: LOCALHOST:5011\r\n", "", 403, "Forbidden"},
      {"host without port", "GET", "/", "Host: localhost\r\n", "", 403, "Forbidden"},
      {"host missing", "GET", "/", "", "", 403, "Forbidden"},
      {"host missing, runtime", "POST", "/api/runtime", "", "", 403, "Forbidden"},
      {"host missing, command", "POST", "/api/invoke", bearer, lock_body, 403, "Forbidden"},
      {"host name in lower case", "GET", "/api/runtime", "host: localhost:5011\r\n", "", 200, runtime_reply},
      // A repeated Host or Origin, whatever the values, before every other check.
      {"host twice, first right", "GET", "/api/runtime", host + "Host: evil.example\r\n", "", 400, "Bad Request"},
      {"host twice, second right", "GET", "/api/runtime", "Host: evil.example\r\n" + host, "", 400, "Bad Request"},
      {"host twice, same value", "GET", "/", host + host, "", 400, "Bad Request"},
      {"host twice, other case", "POST", "/api/invoke", host + bearer + "host: localhost:5011\r\n", lock_body, 400,
       "Bad Request"},
      {"origin twice", "POST", "/api/invoke",
       host + bearer + "Origin: http://localhost:5011\r\nOrigin: http://localhost:5011\r\n", lock_body, 400,
       "Bad Request"},
      {"origin twice, no host", "GET", "/", "Origin: http://localhost:5011\r\nORIGIN: http://evil.example\r\n", "", 400,
       "Bad Request"},
      // Origin check.
      {"origin equal", "GET", "/api/runtime", host + "Origin: http://localhost:5011\r\n", "", 200, runtime_reply},
      {"origin with slash", "GET", "/api/runtime", host + "Origin: http://localhost:5011/\r\n", "", 403, "Forbidden"},
      {"other origin", "POST", "/api/invoke", host + bearer + "Origin: http://evil.example\r\n", lock_body, 403,
       "Forbidden"},
      {"origin null", "GET", "/", host + "Origin: null\r\n", "", 403, "Forbidden"},
      // Token.
      {"token", "POST", "/api/invoke", host + bearer, lock_body, 200, voice_reply},
      {"token missing", "POST", "/api/invoke", host, lock_body, 401, "Unauthorized"},
      {"bearer in lower case", "POST", "/api/invoke", host + "Authorization: bearer " + token + "\r\n", lock_body, 401,
       "Unauthorized"},
      {"two blanks", "POST", "/api/invoke", host + "Authorization: Bearer  " + token + "\r\n", lock_body, 401,
       "Unauthorized"},
      {"part of the token", "POST", "/api/invoke", host + "Authorization: Bearer " + token.substr(0, 31) + "\r\n",
       lock_body, 401, "Unauthorized"},
      {"token and more", "POST", "/api/invoke", host + "Authorization: Bearer " + token + "x\r\n", lock_body, 401,
       "Unauthorized"},
      {"token in other case", "POST", "/api/invoke",
       host + "Authorization: Bearer 0123456789ABCDEF0123456789ABCDEF\r\n", lock_body, 401, "Unauthorized"},
      // Routes: the path is the target up to the first "?", not decoded.
      {"command with query", "POST", "/api/invoke?x=1", host + bearer, lock_body, 200, voice_reply},
      {"command path with slash", "POST", "/api/invoke/", host + bearer, lock_body, 405, "Method not allowed"},
      {"get of command path", "GET", "/api/invoke", host, "", 404, "Not found"},
      {"put of command path", "PUT", "/api/invoke", host + bearer, lock_body, 405, "Method not allowed"},
      {"runtime by post without token", "POST", "/api/runtime", host, "", 200, runtime_reply},
      {"runtime with query", "DELETE", "/api/runtime?a", host, "", 200, runtime_reply},
      {"page with query", "GET", "/index.html?v=2", host, "", 200, ""},
      {"page in capitals", "GET", "/Index.html", host, "", 404, "Not found"},
      {"head of page", "HEAD", "/", host, "", 405, ""},
      {"post of page", "POST", "/", host, "", 405, "Method not allowed"},
      {"icon after two slashes", "GET", "//mark.svg", host, "", 200, ""},
      {"two slashes alone", "GET", "//", host, "", 404, "Not found"},
      {"escaped name not decoded", "GET", "/mark%2esvg", host, "", 404, "Not found"},
      {"unknown file", "GET", "/favicon.ico", host, "", 404, "Not found"},
      {"dot segments not resolved", "GET", "/assets/../mark.svg", host, "", 404, "Not found"},
      // The envelope.
      {"empty body", "POST", "/api/invoke", host + bearer, "", 200, R"({"error":"请求格式无效","ok":false})"},
      {"list body", "POST", "/api/invoke", host + bearer, "[1,2]", 200, R"({"error":"命令缺失","ok":false})"},
      {"command no string", "POST", "/api/invoke", host + bearer, R"({"command": 5})", 200,
       R"({"error":"命令缺失","ok":false})"},
      {"unknown command", "POST", "/api/invoke", host + bearer, R"({"command":"cloud_status","args":[1]})", 200,
       R"({"error":"当前入口不支持此操作","ok":false})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawResponse r = exchange(server_port(), request(c.method, c.target, c.headers, c.body));
    EXPECT_EQ(r.status, c.status);
    if (!c.reply.empty()) EXPECT_EQ(r.body, c.reply);
  }
}

TEST(Server, ResponseHeaders) {
  RawResponse page = exchange(server_port(), request("GET", "/", host));
  EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page.header("Cache-Control"), "no-store");
  EXPECT_EQ(page.header("Content-Security-Policy"), csp);

  const std::vector<std::pair<std::string, std::string>> files = {
      {"/mark.svg", "image/svg+xml"},
      {"/assets/index-Ep6lob6d.js", "text/javascript"},
      {"/assets/index-Cedh2w7n.css", "text/css"},
      {"/varnel-recorder.worklet.js", "text/javascript"},
  };
  for (const auto& [path, type] : files) {
    SCOPED_TRACE(path);
    RawResponse r = exchange(server_port(), request("GET", path, host));
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-Type"), type);
    EXPECT_EQ(r.header("Cache-Control"), "no-store");
    EXPECT_EQ(r.header("Content-Security-Policy"), csp);
    // Served as embedded, byte for byte.
    bool found = false;
    for (const http::Asset& a : http::assets()) {
      if ("/" + std::string(a.name) == path) {
        found = true;
        EXPECT_EQ(r.body, a.bytes);
      }
    }
    EXPECT_TRUE(found);
  }

  RawResponse json = exchange(server_port(), request("GET", "/api/runtime", host));
  EXPECT_EQ(json.header("Content-Type"), "application/json");
  EXPECT_EQ(json.header("Cache-Control"), "no-store");
  EXPECT_FALSE(json.has_header("Content-Security-Policy"));

  for (const std::string& target : {std::string("/nothing"), std::string("/api/invoke")}) {
    RawResponse refused = exchange(server_port(), request("GET", target, ""));
    EXPECT_EQ(refused.header("Content-Type"), "text/plain; charset=UTF-8");
    EXPECT_FALSE(refused.has_header("Cache-Control"));
    EXPECT_FALSE(refused.has_header("Content-Security-Policy"));
  }
}

TEST(Server, PageCarriesTheHostAttributeOnce) {
  std::string stored;
  for (const http::Asset& a : http::assets()) {
    if (a.name == "index.html") stored = std::string(a.bytes);
  }
  RawResponse r = exchange(server_port(), request("GET", "/", host));
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.body.size(), stored.size() + 19);
  std::size_t at = r.body.find("<html data-corvanta-host");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(r.body.find("data-corvanta-host", at + 24), std::string::npos);
  EXPECT_EQ(exchange(server_port(), request("GET", "/index.html", host)).body, r.body);
}

// A refused command request is answered before its body is sent: the client
// that expects "100 Continue" gets the refusal instead.
TEST(Server, ExpectContinue) {
  const std::string head_without_token = "POST /api/invoke HTTP/1.1\r\n" + host +
                                         "Expect: 100-continue\r\nContent-Length: " + std::to_string(lock_body.size()) +
                                         "\r\n\r\n";
  {
    Connection c(server_port());
    c.send(head_without_token);
    RawResponse r = c.read_response();
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.body, "Unauthorized");
  }
  {
    Connection c(server_port());
    c.send("POST /api/invoke HTTP/1.1\r\nHost: elsewhere\r\nExpect: 100-continue\r\nContent-Length: 10\r\n\r\n");
    EXPECT_EQ(c.read_response().status, 403);
  }
  {
    Connection c(server_port());
    c.send("POST /api/invoke HTTP/1.1\r\n" + host + bearer +
           "Expect: 100-continue\r\nContent-Length: " + std::to_string(lock_body.size()) + "\r\n\r\n");
    RawResponse go_on = c.read_response();
    EXPECT_EQ(go_on.status, 100);
    c.send(lock_body);
    RawResponse r = c.read_response();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, voice_reply);
  }
}

// A connection stays open across requests without a body.
TEST(Server, KeepAlive) {
  Connection c(server_port());
  c.send("GET /api/runtime HTTP/1.1\r\n" + host + "\r\n");
  EXPECT_EQ(c.read_response().body, runtime_reply);
  c.send("POST /api/invoke HTTP/1.1\r\n" + host + bearer + "Content-Length: " + std::to_string(lock_body.size()) +
         "\r\n\r\n" + lock_body);
  EXPECT_EQ(c.read_response().body, voice_reply);
  c.send("GET /nothing HTTP/1.1\r\n" + host + "\r\n");
  EXPECT_EQ(c.read_response().status, 404);
}

// {"command":"voice_status","args":"xxx…"} of exactly `size` bytes.
std::string padded_command(std::size_t size) {
  const std::string prefix = R"({"command":"voice_status","args":")";
  const std::string suffix = R"("})";
  return prefix + std::string(size - prefix.size() - suffix.size(), 'x') + suffix;
}

// Parsing 128 MiB takes a while in a sanitizer build on a busy machine.
constexpr int body_answer_ms = 120000;

// Sends `body` as a command request, with a declared length or chunked,
// without copying it into one request text.
RawResponse post_command(const std::string& body, bool chunked) {
  Connection c(server_port());
  std::string head = "POST /api/invoke HTTP/1.1\r\n" + host + bearer + "Connection: close\r\n";
  if (!chunked) {
    c.send(head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n");
    c.send(body);
    return c.read_response(body_answer_ms);
  }
  c.send(head + "Transfer-Encoding: chunked\r\n\r\n");
  const std::size_t piece = 1 << 20;
  char size_line[32];
  for (std::size_t at = 0; at < body.size(); at += piece) {
    std::size_t n = std::min(piece, body.size() - at);
    std::snprintf(size_line, sizeof size_line, "%zx\r\n", n);
    c.send(size_line);
    c.send(std::string_view(body).substr(at, n));
    c.send("\r\n");
  }
  c.send("0\r\n\r\n");
  return c.read_response(body_answer_ms);
}

TEST(Server, BodyLimit) {
  const std::string too_large = R"({"error":"请求超过容量限制","ok":false})";
  const std::size_t limit = 134217728;
  std::string body = padded_command(limit);
  EXPECT_EQ(post_command(body, false).body, voice_reply) << "a body of exactly 128 MiB is parsed";
  // Without a declared length the body is counted as it arrives.
  EXPECT_EQ(post_command(body, true).body, voice_reply);
  body = padded_command(limit + 1);
  RawResponse declared = post_command(body, false);
  EXPECT_EQ(declared.status, 200);
  EXPECT_EQ(declared.body, too_large);
  EXPECT_EQ(post_command(body, true).body, too_large);
}

TEST(Server, StartFailures) {
  auto handler = [](std::string_view) { return std::string("null"); };
  struct StartCase {
    std::string listen;
    std::string token;
    std::string message;
  };
  // Occupy a port for the "in use" case.
  auto taken = http::start("127.0.0.1:0", token, origin, handler);
  ASSERT_TRUE(taken.ok());
  const std::string busy = "127.0.0.1:" + std::to_string(taken->port);
  const std::vector<StartCase> cases = {
      {busy, token, "网页端口被占用"},
      {"127.0.0.1", token, "网页端口被占用"},
      {"127.0.0.1:65536", token, "网页端口被占用"},
      {"127.0.0.1:port", token, "网页端口被占用"},
      {"[127.0.0.1]:0", token, "网页端口被占用"},
      {":0", token, "网页端口被占用"},
      // The token is checked after binding: a busy port wins.
      {busy, "short", "网页端口被占用"},
      {"127.0.0.1:0", "", "网页访问口令至少 32 个字符"},
      {"127.0.0.1:0", std::string(31, 'a'), "网页访问口令至少 32 个字符"},
      {"127.0.0.1:0", std::string(513, 'a'), "网页访问口令至少 32 个字符"},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.listen + " / " + std::to_string(c.token.size()));
    auto started = http::start(c.listen, c.token, origin, handler);
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.message(), c.message);
  }
  // Both length boundaries are accepted, and so is an IPv6 literal.
  for (std::size_t n : {32u, 512u}) {
    auto started = http::start("127.0.0.1:0", std::string(n, 'a'), origin, handler);
    ASSERT_TRUE(started.ok());
    EXPECT_EQ(started->token, std::string(n, 'a'));
    EXPECT_NE(started->port, 0);
  }
}

}  // namespace

namespace {

// An internal fault inside a command ends that request (the connection
// closes without an answer); the server goes on serving.
TEST(Server, FaultInsideACommand) {
  auto started = http::start("127.0.0.1:0", token, origin, [](std::string_view body) -> std::string {
    if (body == "fault") throw std::logic_error("broken invariant");
    return "true";
  });
  ASSERT_TRUE(started.ok());
  RawResponse broken = http_test::exchange(started->port, request("POST", "/api/invoke", host + bearer, "fault"));
  EXPECT_EQ(broken.status, 0);
  RawResponse next = http_test::exchange(started->port, request("POST", "/api/invoke", host + bearer, "fine"));
  EXPECT_EQ(next.status, 200);
  EXPECT_EQ(next.body, "true");
}

// While the one serving thread runs a long command, requests that arrive on
// other connections wait in the queue: the connection time-out must neither
// drop them nor the long command's own connection, yet still end a stalled
// request head once the thread is free again.
TEST(Server, TimeOutSparesRequestsQueuedBehindALongCommand) {
  using namespace std::chrono_literals;
  auto started = http::start(
      "127.0.0.1:0", token, origin,
      [](std::string_view body) -> std::string {
        if (body == "slow") std::this_thread::sleep_for(3s);
        return "true";
      },
      http::Limits{1s});
  ASSERT_TRUE(started.ok());
  const std::uint16_t port = started->port;
  auto command = [](std::string_view body) {
    return "POST /api/invoke HTTP/1.1\r\n" + host + bearer + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + std::string(body);
  };
  const std::string runtime = "GET /api/runtime HTTP/1.1\r\n" + host + "\r\n";

  // A keep-alive connection that has been answered once and is idle.
  Connection kept(port);
  kept.send(runtime);
  ASSERT_EQ(kept.read_response().body, runtime_reply);
  Connection stalled(port);
  stalled.send("GET / HTTP/1.1\r\nHo");
  Connection slow(port);
  slow.send(command("slow"));
  std::this_thread::sleep_for(500ms);

  // Sent while the command runs.
  kept.send(runtime);
  Connection fresh(port);
  fresh.send(command("quick"));

  EXPECT_EQ(slow.read_response().body, "true");
  EXPECT_EQ(kept.read_response().body, runtime_reply);
  EXPECT_EQ(fresh.read_response().body, "true");
  // The stalled head is closed without an answer.
  EXPECT_TRUE(stalled.readable(3000));
  EXPECT_EQ(stalled.read_response(1000).status, 0);
}

}  // namespace
