// The blocking HTTP client against a scripted local server.

#include "net/client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "net/proxy.h"
#include "net/root_certificates.h"
#include "support/fake_server.h"
#include "support/scoped_env.h"
#include "url/url.h"

namespace {

using namespace std::chrono_literals;
using scratch::ScopedEnv;

// A failed parse records a test failure but returns a default Url, so the test goes on to a
// failing send instead of crashing.
url::Url url_of(const std::string& text) {
  auto u = url::parse(text);
  EXPECT_TRUE(u.has_value()) << text;
  return u.value_or(url::Url{});
}

// Passes 5s and total to net::Options. The failure table shortens total to 1s so that the scripted
// delays and stalls end as Timeout or BodyTimeout.
net::Client make_client(std::chrono::milliseconds total = 10s) {
  auto c = net::Client::create(net::Options{5s, total});
  EXPECT_TRUE(c.has_value());
  return std::move(*c);
}

// One request through a fresh client, with the method left at its default and a body limit that
// defaults to 1 << 20 = 1048576 bytes.
net::Result get(const fake::FakeServer& server, const std::string& path = "/", std::size_t limit = 1 << 20,
                std::chrono::milliseconds total = 10s) {
  net::Request r;
  r.url = url_of(server.url(path));
  r.body_limit = limit;
  return make_client(total).send(r);
}

TEST(NetClient, GivesStatusHeadersAndBody) {
  // The fake server reads a JSON list of scripted responses and serves them in order. Here it
  // sends two headers that differ only in case, plus a quoted ETag.
  fake::FakeServer server(R"([{"status": 201, "headers": [["X-One", "a"], ["x-one", "b"], ["ETag", "\"v1\""]],
                              "body": "hello"}])");
  net::Request r;
  r.url = url_of(server.url("/path/file?q=1"));
  r.headers = {{"Accept-Encoding", "identity"}, {"X-Empty", ""}};
  auto result = make_client().send(r);

  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.response->status, 201);
  EXPECT_TRUE(result.response->body_read);
  EXPECT_EQ(result.response->body, "hello");
  ASSERT_NE(result.response->header("X-ONE"), nullptr);
  // Header lookup ignores case and returns the first match, so "X-ONE" finds the "a" header.
  EXPECT_EQ(*result.response->header("X-ONE"), "a");  // the first of two
  EXPECT_EQ(*result.response->header("etag"), "\"v1\"");

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/path/file?q=1");
  EXPECT_EQ(seen[0].version, "HTTP/1.1");
  ASSERT_NE(seen[0].header("Accept-Encoding"), nullptr);
  EXPECT_EQ(*seen[0].header("Accept-Encoding"), "identity");
  ASSERT_NE(seen[0].header("X-Empty"), nullptr);
  EXPECT_EQ(*seen[0].header("X-Empty"), "");
  // The client adds no Expect header, so the server never has to answer with 100 Continue.
  EXPECT_EQ(seen[0].header("Expect"), nullptr);
}

TEST(NetClient, SendsBodiesOfPutAndPostByteForByte) {
  // A 17-byte body with a NUL inside. The length is passed explicitly so the string does not stop
  // at the NUL, and Content-Length must read 17.
  const std::string body("{\"a\":\"\xE4\xB8\xAD\"}\0tail", 17);
  for (auto method : {net::Method::Post, net::Method::Put}) {
    fake::FakeServer server(R"([{"status": 204}])");
    net::Request r;
    r.method = method;
    r.url = url_of(server.url("/upload"));
    r.headers = {{"Content-Type", "application/json"}, {"If-Match", "\"abc\""}};
    r.body = body;
    auto result = make_client().send(r);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.response->status, 204);

    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, method == net::Method::Post ? "POST" : "PUT");
    EXPECT_EQ(seen[0].body, body);
    EXPECT_EQ(*seen[0].header("Content-Length"), std::to_string(body.size()));
    EXPECT_EQ(*seen[0].header("Content-Type"), "application/json");
    EXPECT_EQ(*seen[0].header("If-Match"), "\"abc\"");
    EXPECT_EQ(seen[0].header("Expect"), nullptr);
  }
}

TEST(NetClient, PostWithoutContentTypeSendsNone) {
  fake::FakeServer server(R"([{"status": 200}])");
  net::Request r;
  r.method = net::Method::Post;
  r.url = url_of(server.url());
  r.body = "x=1";
  ASSERT_TRUE(make_client().send(r).ok());
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  // The client adds no Content-Type of its own when the request gives none.
  EXPECT_EQ(seen[0].header("Content-Type"), nullptr);
}

TEST(NetClient, BoundsTheBody) {
  struct Case {
    const char* name;
    std::string script;
    bool too_large;
  };
  // Limit 1000 bytes throughout.
  const Case cases[] = {
      {"exactly the limit", R"([{"body_size": 1000}])", false},
      {"one byte over", R"([{"body_size": 1001}])", true},
      {"chunked, one byte over", R"([{"body_size": 1001, "chunked": true, "chunk_size": 100}])", true},
      {"chunked, exactly the limit", R"([{"body_size": 1000, "chunked": true, "chunk_size": 300}])", false},
      {"no length, one byte over", R"([{"body_size": 1001, "content_length": null}])", true},
      {"no length, exactly the limit", R"([{"body_size": 1000, "content_length": null}])", false},
      // Declares far more than it sends: refused on the head alone.
      {"declared over", R"([{"body_size": 10, "content_length": 5000000000}])", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake::FakeServer server(c.script);
    auto result = get(server, "/", 1000);
    ASSERT_TRUE(result.head_arrived());
    EXPECT_EQ(result.response->status, 200);
    if (c.too_large) {
      EXPECT_EQ(result.failure, net::Failure::TooLarge);
      EXPECT_TRUE(result.response->body.empty());
    } else {
      ASSERT_TRUE(result.ok());
      EXPECT_EQ(result.response->body, std::string(1000, 'x'));
    }
  }
}

TEST(NetClient, HeadCheckSeesTheHeadAndCanSkipTheBody) {
  fake::FakeServer server(R"([{"status": 404, "headers": [["ETag", "W/\"1\""]], "body_size": 5000}])");
  net::Request r;
  r.url = url_of(server.url());
  r.body_limit = 10;  // a declined body is never measured against the limit
  int calls = 0;
  // Called once with the head. Returning false makes send skip the body, yet still report success
  // with body_read false.
  r.read_body = [&](const net::Response& head) {
    ++calls;
    EXPECT_EQ(head.status, 404);
    EXPECT_EQ(*head.header("ETag"), "W/\"1\"");
    return false;
  };
  auto result = make_client().send(r);
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.response->status, 404);
  EXPECT_FALSE(result.response->body_read);
  EXPECT_TRUE(result.response->body.empty());
}

TEST(NetClient, AnExceptionInTheHeadCheckReachesTheCaller) {
  fake::FakeServer server(R"([{"status": 200, "body": "x"}])");
  net::Request r;
  r.url = url_of(server.url());
  // The exception passes through send to the caller instead of becoming a Failure value.
  r.read_body = [](const net::Response&) -> bool { throw std::runtime_error("stop"); };
  auto client = make_client();
  EXPECT_THROW(client.send(r), std::runtime_error);
}

TEST(NetClient, SkipsInterimHeads) {
  // The interim 100 and 103 heads are skipped, and the result carries the final head's status,
  // headers and body.
  fake::FakeServer server(R"([{"interim": [100, 103], "status": 200, "headers": [["X-Final", "yes"]], "body": "ok"}])");
  auto result = get(server);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.response->status, 200);
  EXPECT_EQ(result.response->body, "ok");
  ASSERT_NE(result.response->header("X-Final"), nullptr);
}

TEST(NetClient, DoesNotFollowRedirects) {
  fake::FakeServer server(R"([{"status": 302, "headers": [["Location", "/elsewhere"]], "body": "moved"},
                              {"status": 200, "body": "followed"}])");
  // The second scripted response would only be served if the client followed Location, and the
  // request count shows it never asks for it.
  auto result = get(server, "/start");
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.response->status, 302);
  EXPECT_EQ(result.response->body, "moved");
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(NetClient, TellsTransportFailuresApart) {
  struct Case {
    const char* name;
    std::string script;
    std::optional<net::Failure> failure;
    bool head;
  };
  // Failures before a head (Transport, Timeout) report no head. Failures after one (BodyTimeout,
  // BodyRead) keep the head but return an empty body, even when part of the body arrived, as in
  // the "short" case.
  const Case cases[] = {
      {"closed without answer", R"([{"close_without_answer": true}])", net::Failure::Transport, false},
      {"garbage instead of a head", R"([{"raw": "hello\r\n\r\n"}])", net::Failure::Transport, false},
      {"no head before the time-out", R"([{"delay_before_head": 5}])", net::Failure::Timeout, false},
      {"time-out after the head", R"([{"delay_before_body": 5, "body": "late"}])", net::Failure::BodyTimeout, true},
      {"stalls inside the body", R"([{"body_size": 100, "stall_after_bytes": 10}])", net::Failure::BodyTimeout, true},
      {"closes inside the body", R"([{"raw": "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort"}])",
       net::Failure::BodyRead, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake::FakeServer server(c.script);
    auto result = get(server, "/", 1 << 20, 1s);
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_EQ(result.head_arrived(), c.head);
    if (c.head) {
      EXPECT_TRUE(result.response->body.empty());
    }
  }
}

TEST(NetClient, RefusedConnectionIsATransportFailure) {
  int port = 0;
  {
    // The server object is destroyed at the end of this block, so nothing listens on its port any
    // more and connecting there fails.
    fake::FakeServer gone("[]");
    port = gone.port();
  }
  net::Request r;
  r.url = url_of("http://127.0.0.1:" + std::to_string(port) + "/");
  auto result = make_client().send(r);
  EXPECT_EQ(result.failure, net::Failure::Transport);
  EXPECT_FALSE(result.head_arrived());
}

TEST(NetClient, RefusesHeadersThatCouldSplitTheRequest) {
  // CR, LF or NUL in a value, a space or colon in the name, and an empty name are all rejected.
  // send turns each into Transport before writing anything, so the server records no request at
  // all.
  const net::Header bad[] = {
      {"Authorization", "Bearer a\r\nX-Injected: 1"},
      {"Authorization", "Bearer a\nb"},
      {"Authorization", "Bearer a\rb"},
      {"Authorization", std::string("Bearer a\0b", 10)},
      {"Bad Name", "v"},
      {"Bad:Name", "v"},
      {"", "v"},
  };
  fake::FakeServer server(R"([{"status": 200}])");
  for (const auto& h : bad) {
    SCOPED_TRACE(h.name + "=" + h.value);
    EXPECT_FALSE(net::valid_header(h));
    net::Request r;
    r.url = url_of(server.url());
    r.headers = {h};
    auto result = make_client().send(r);
    EXPECT_EQ(result.failure, net::Failure::Transport);
  }
  EXPECT_TRUE(server.requests().empty());
}

TEST(NetClient, AuthorizationValues) {
  // A Basic value is the Base64 of the name, a colon and the password, so even an empty name and
  // password give a non-empty value. A Bearer value is the token as given, space included.
  EXPECT_EQ(net::basic_authorization("Aladdin", "open sesame"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  EXPECT_EQ(net::basic_authorization("user", ""), "Basic dXNlcjo=");
  EXPECT_EQ(net::basic_authorization("", ""), "Basic Og==");
  EXPECT_EQ(net::basic_authorization("\xE7\x94\xA8", "p:w"), "Basic 55SoOnA6dw==");
  EXPECT_EQ(net::bearer_authorization("tok en"), "Bearer tok en");

  fake::FakeServer server(R"([{"status": 200}, {"status": 200}])");
  auto client = make_client();
  for (const auto& value : {net::basic_authorization("user", ""), net::bearer_authorization("abc.DEF-123")}) {
    net::Request r;
    r.url = url_of(server.url());
    r.headers = {{"Authorization", value}};
    ASSERT_TRUE(client.send(r).ok());
  }
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(*seen[0].header("Authorization"), "Basic dXNlcjo=");
  EXPECT_EQ(*seen[1].header("Authorization"), "Bearer abc.DEF-123");
  // The Authorization header is sent exactly once, not added a second time by the client.
  EXPECT_EQ(seen[0].count("Authorization"), 1);
}

TEST(NetClient, OneClientSendsSeveralRequests) {
  fake::FakeServer server(R"([{"status": 200, "headers": [["ETag", "\"1\""]], "body": "old"},
                              {"status": 412}])");
  // One client carries a download and then a conditional PUT with If-Match. The server answers
  // 412, which still counts as ok() because only transport failures are failures.
  auto client = make_client();
  net::Request download;
  download.url = url_of(server.url("/file"));
  auto first = client.send(download);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first.response->body, "old");

  net::Request upload;
  upload.method = net::Method::Put;
  upload.url = download.url;
  upload.headers = {{"If-Match", "\"1\""}};
  upload.body = "new";
  auto second = client.send(upload);
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second.response->status, 412);

  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].method, "PUT");
  EXPECT_EQ(seen[1].body, "new");
}

TEST(NetClient, SendsToTheParsedUrl) {
  // A backslash ends the host for http URLs, so everything after it is path.
  fake::FakeServer server(R"([{"status": 200}])");
  auto u = url_of("http://127.0.0.1:" + std::to_string(server.port()) + "\\@corvanta.invalid:1/x");
  net::Request r;
  r.url = u;
  ASSERT_TRUE(make_client().send(r).ok());
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/@corvanta.invalid:1/x");
}

TEST(NetClient, CarriesTheSystemRootCertificates) {
  std::string_view pem = net::root_certificates();
  std::size_t count = 0;
  // Counts certificates by their BEGIN markers. A bundle of more than 50 that ends with a full END
  // line shows the whole set was embedded.
  for (std::size_t at = pem.find("-----BEGIN CERTIFICATE-----"); at != std::string_view::npos;
       at = pem.find("-----BEGIN CERTIFICATE-----", at + 1)) {
    ++count;
  }
  EXPECT_GT(count, 50u);
  EXPECT_TRUE(pem.ends_with("-----END CERTIFICATE-----\n"));
}

TEST(NetClient, RefusesASelfSignedCertificate) {
  // A TLS server with a self-signed certificate. Verification fails before any HTTP is written, so
  // the Authorization value never leaves the client. wait_for(1) then returns the one connection
  // record, whose tls_error shows the handshake failed.
  fake::FakeServer server(R"([{"status": 200, "body": "secret"}])", fake::Options{.tls = true});
  net::Request r;
  r.url = url_of(server.url());
  r.headers = {{"Authorization", "Bearer must-not-leak"}};
  auto result = make_client().send(r);
  EXPECT_EQ(result.failure, net::Failure::Transport);
  EXPECT_FALSE(result.head_arrived());
  EXPECT_TRUE(server.http_requests().empty());
  // The handshake was tried and failed.
  auto seen = server.wait_for(1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].tls_error.empty());
}

TEST(NetClient, UsesTheProxyFromTheEnvironment) {
  fake::FakeServer proxy(R"([{"status": 200, "body": "via proxy"}])");
  const auto target = url_of("http://corvanta.invalid/x?y=1");
  // Upper-case too, which the transport library would ignore on its own.
  ScopedEnv lower("http_proxy", std::nullopt), none("no_proxy", std::nullopt), none_upper("NO_PROXY", std::nullopt);
  ScopedEnv env("HTTP_PROXY", proxy.url());
  // Only go on when the choice is right: a wrong one would look the name up.
  ASSERT_EQ(net::proxy_for(target), proxy.url());
  net::Request r;
  r.url = target;
  auto result = make_client().send(r);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.response->body, "via proxy");
  auto seen = proxy.requests();
  ASSERT_EQ(seen.size(), 1u);
  // Through a proxy, the request target is the whole absolute URL rather than only its path.
  EXPECT_EQ(seen[0].target, "http://corvanta.invalid/x?y=1");
}

TEST(NetClient, LoopbackGoesDirectDespiteAProxy) {
  fake::FakeServer proxy(R"([{"status": 500}])");
  // The proxy would answer 500 and record the request, so an empty request list shows the loopback
  // request went straight to the direct server.
  fake::FakeServer direct(R"([{"status": 200, "body": "direct"}])");
  ScopedEnv a("http_proxy", proxy.url());
  ScopedEnv b("all_proxy", proxy.url());
  auto result = get(direct);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.response->body, "direct");
  EXPECT_TRUE(proxy.requests().empty());
}

}  // namespace
