// The remote file transfer against a scripted HTTP server on loopback: what
// no real share does on demand (weak or missing ETags, redirects, 401 for
// each kind, oversized or broken bodies, a 412 between a run's download and
// its upload).

#include "sync/transfer.h"

#include <gtest/gtest.h>

#include <chrono>

#include "json/writer.h"
#include "support/collection.h"
#include "support/fake_server.h"
#include "support/scratch_vault.h"
#include "sync/merge.h"
#include "sync/run.h"
#include "sync/settings.h"

namespace {

namespace sync = corvanta::sync;

// Drives sync::remote and sync::put through a net::Client against a fake server that plays back a
// JSON script of answers in order and records every request it receives. answer builds a scripted
// status, header list and optional body. head_only adds a stall, so a test that still gets a
// result proves the body was never read. Each test points a webdav or server config at the fake
// server, checks the outcome or Check, then inspects the recorded requests. One test runs a full
// sync::run whose upload the server refuses with 412.
sync::Config webdav_at(const fake::FakeServer& server, std::string password = "") {
  return sync::Config{"webdav", server.url("/dav/f.json"), "me", std::move(password), false};
}

// The server kind has no username. Its token sits in the password field and is sent as a Bearer
// header.
sync::Config server_at(const fake::FakeServer& server) {
  return sync::Config{"server", server.url("/api/sync"), "", "token-1", false};
}

net::Client make_client() {
  auto c = sync::client();
  EXPECT_TRUE(c.ok());
  return std::move(*c);
}

// A JSON script of responses.
std::string script(const std::vector<json::Value>& responses) { return json::write_compact(json::Array(responses)); }

json::Value answer(int status, std::vector<std::pair<std::string, std::string>> headers = {},
                   std::optional<std::string> body = std::nullopt) {
  json::Object o;
  o.set("status", status);
  json::Array h;
  // Each header becomes a two-item array of name and value, which keeps the headers in order.
  for (auto& [name, value] : headers) h.push_back(json::Array{json::Value(name), json::Value(value)});
  o.set("headers", std::move(h));
  if (body) o.set("body", *body);
  return o;
}

// An answer whose head comes but whose body never does: reading it would
// hang until the request's time-out.
json::Value head_only(int status, std::vector<std::pair<std::string, std::string>> headers) {
  json::Value v = answer(status, std::move(headers), "body that must not be read");
  v.as_object().set("stall_after_bytes", 0);
  return v;
}

TEST(Download, RequestFormAndOutcomes) {
  fake::FakeServer server(script({
      answer(404),
      answer(200, {{"ETag", "\"v 1\""}}, "{\"remote\":true}"),
  }));
  net::Client client = make_client();

  // A 404 is not an error: the outcome succeeds and holds no file.
  auto missing = sync::remote(client, webdav_at(server));
  ASSERT_TRUE(missing.ok()) << missing.message();
  EXPECT_FALSE(missing->has_value());

  // The ETag is returned exactly as sent, with its quotes and inner space.
  auto found = sync::remote(client, webdav_at(server, "pw"));
  ASSERT_TRUE(found.ok()) << found.message();
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->etag, "\"v 1\"");
  EXPECT_EQ((*found)->text, "{\"remote\":true}");

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/dav/f.json");
  // Downloads ask for identity encoding and carry no Expect header.
  ASSERT_NE(requests[0].header("Accept-Encoding"), nullptr);
  EXPECT_EQ(*requests[0].header("Accept-Encoding"), "identity");
  // Basic credentials with an empty password: "me:".
  EXPECT_EQ(*requests[0].header("Authorization"), "Basic bWU6");
  // The second request carries the password given for that call.
  EXPECT_EQ(*requests[1].header("Authorization"), "Basic bWU6cHc=");
  EXPECT_EQ(requests[0].header("Expect"), nullptr);
}

TEST(Download, RefusedAnswers) {
  const std::string strong = "WebDAV 未提供强 ETag，无法保护并发修改";
  struct Row {
    const char* what;
    json::Value response;
    std::string message;
    bool server_kind = false;
  };
  // One script answers the rows in this order, so each row's index is also its request index. The
  // patches below and the Authorization check depend on that order.
  std::vector<Row> rows = {
      {"no ETag", head_only(200, {}), strong},
      {"empty ETag", head_only(200, {{"ETag", ""}}), strong},
      {"weak ETag", head_only(200, {{"ETag", "W/\"abc\""}}), strong},
      {"no closing quotation mark", head_only(200, {{"ETag", "\"abc"}}), strong},
      {"a lone quotation mark", head_only(200, {{"ETag", "\""}}), strong},
      {"unquoted", head_only(206, {{"ETag", "abc"}}), strong},
      {"non-ASCII inside", head_only(200, {{"ETag", "\"\xC3\xA9\""}}), strong},
      {"301", head_only(301, {{"Location", "/elsewhere"}}), "WebDAV 返回 301"},
      {"302", head_only(302, {{"Location", "/elsewhere"}}), "WebDAV 返回 302"},
      {"307", head_only(307, {{"Location", "/elsewhere"}}), "WebDAV 返回 307"},
      {"401 from a share", head_only(401, {}), "WebDAV 返回 401"},
      {"401 from a sync server", head_only(401, {}), "服务器登录已过期，请重新连接", true},
      {"403", head_only(403, {}), "WebDAV 返回 403"},
      {"500 from a sync server", head_only(500, {}), "WebDAV 返回 500", true},
      {"declared body over 128 MiB", head_only(200, {{"ETag", "\"a\""}}), "同步文件过大"},
      {"invalid UTF-8", answer(200, {{"ETag", "\"a\""}}), "远端文件编码无效"},
      {"body cut short", answer(200, {{"ETag", "\"a\""}}, "abc"), "同步下载失败"},
  };
  // 134217729 is one byte over 128 MiB. Only the declared Content-Length is large, so the size is
  // refused from the head alone.
  rows[14].response.as_object().set("content_length", 134217729);
  // The body is given as hex bytes so that it can hold bytes a JSON string could not carry.
  rows[15].response.as_object().set("body_hex",
                                    "7b22c3"
                                    "28227d");
  // A declared length of 10 against a three-byte body leaves the read short.
  rows[16].response.as_object().set("content_length", 10);
  std::vector<json::Value> responses;
  for (const Row& row : rows) responses.push_back(row.response);
  // The final entry closes the connection without any answer.
  responses.push_back([] {
    json::Object o;
    o.set("close_without_answer", true);
    return json::Value(o);
  }());
  fake::FakeServer server(script(responses));

  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A fresh client per row: a refused body leaves its connection unusable.
    net::Client client = make_client();
    // The kind changes only the 401 message. A 500 from a sync server still gets the WebDAV status
    // message.
    auto result = sync::remote(client, row.server_kind ? server_at(server) : webdav_at(server));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.message(), row.message);
  }
  net::Client client = make_client();
  auto dropped = sync::remote(client, webdav_at(server));
  ASSERT_FALSE(dropped.ok());
  EXPECT_EQ(dropped.message(), "连接失败，稍后自动重试");

  // Redirects are statuses, never followed; a sync server gets the token.
  auto requests = server.requests();
  // One request per row plus the dropped one shows that no redirect was followed and no refusal
  // was retried.
  ASSERT_EQ(requests.size(), rows.size() + 1);
  // Request 11 belongs to the row with a 401 from a sync server.
  EXPECT_EQ(*requests[11].header("Authorization"), "Bearer token-1");
  EXPECT_EQ(requests[11].target, "/api/sync");
}

// A share that has only just written the file vouches for a weak ETag
// (Apache's mod_dav within the file's modification second): asked once more
// after a moment, only the second answer counts.
TEST(Download, WeakTagOfAFileJustWritten) {
  const std::string strong = "WebDAV 未提供强 ETag，无法保护并发修改";
  const std::string date = "Tue, 15 Dec 2026 10:07:11 GMT";
  const std::vector<std::pair<std::string, std::string>> fresh_weak = {
      {"Date", date}, {"Last-Modified", date}, {"ETag", "W/\"3-662a9525fb04b\""}};
  auto weak_with = [&](std::vector<std::pair<std::string, std::string>> headers) {
    headers.push_back({"ETag", "W/\"3-662a9525fb04b\""});
    return head_only(200, std::move(headers));
  };
  const json::Value now_strong = answer(200, {{"ETag", "\"3-662a9525fb04b\""}}, "{\"new\":1}");
  struct Row {
    const char* what;
    std::vector<json::Value> answers;
    std::optional<std::string> message;  // none: the strong answer's file, or no file
    std::size_t requests;
    bool found = true;
  };
  // The rows show when a weak tag earns one retry: both Date and Last-Modified must be readable
  // and at most 2 seconds apart, in either direction. At 3 seconds apart, or with a missing
  // header, an unreadable date or W/ without a quoted tag, the first answer is final. A 404 is
  // never asked again, even with a weak tag. The retry's own answer then stands: a strong tag
  // gives the file, a second weak tag is refused, a 404 gives no file and a 403 its status.
  const std::vector<Row> rows = {
      {"weak, then strong", {head_only(200, fresh_weak), now_strong}, std::nullopt, 2},
      {"weak twice", {head_only(200, fresh_weak), head_only(200, fresh_weak)}, strong, 2},
      {"weak, then removed", {head_only(200, fresh_weak), answer(404)}, std::nullopt, 2, false},
      {"weak, then refused", {head_only(200, fresh_weak), head_only(403, {})}, "WebDAV 返回 403", 2},
      {"modified 2 s before the answer",
       {weak_with({{"Date", date}, {"Last-Modified", "Tue, 15 Dec 2026 10:07:09 GMT"}}), now_strong},
       std::nullopt,
       2},
      {"modified 2 s after the answer (clocks apart)",
       {weak_with({{"Date", date}, {"Last-Modified", "Tue, 15 Dec 2026 10:07:13 GMT"}}), now_strong},
       std::nullopt,
       2},
      {"modified 3 s before the answer",
       {weak_with({{"Date", date}, {"Last-Modified", "Tue, 15 Dec 2026 10:07:08 GMT"}}), now_strong},
       strong,
       1},
      {"no Last-Modified", {weak_with({{"Date", date}}), now_strong}, strong, 1},
      {"no Date", {weak_with({{"Last-Modified", date}}), now_strong}, strong, 1},
      {"an unreadable date", {weak_with({{"Date", "yesterday"}, {"Last-Modified", date}}), now_strong}, strong, 1},
      {"W/ without a quoted tag",
       {head_only(200, {{"Date", date}, {"Last-Modified", date}, {"ETag", "W/abc"}}), now_strong},
       strong,
       1},
      {"a refusal is not asked again",
       {head_only(404, {{"Date", date}, {"Last-Modified", date}, {"ETag", "W/\"a\""}}), now_strong},
       std::nullopt,
       1,
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row gets its own server and client, so the request count covers that row alone.
    fake::FakeServer server(script(row.answers));
    net::Client client = make_client();
    // The time is measured around remote to prove the retry waited at least weak_etag_retry_delay.
    const auto started = std::chrono::steady_clock::now();
    auto result = sync::remote(client, webdav_at(server));
    const auto waited = std::chrono::steady_clock::now() - started;
    if (row.message) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.message(), *row.message);
    } else {
      ASSERT_TRUE(result.ok()) << result.message();
      ASSERT_EQ(result->has_value(), row.found);
      if (row.found) {
        EXPECT_EQ((*result)->etag, "\"3-662a9525fb04b\"");
        EXPECT_EQ((*result)->text, "{\"new\":1}");
      }
    }
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), row.requests);
    // The second request is the same GET, sent after the pause.
    if (row.requests == 2) {
      EXPECT_GE(waited, sync::weak_etag_retry_delay);
      EXPECT_EQ(requests[1].method, "GET");
      EXPECT_EQ(requests[1].target, requests[0].target);
      EXPECT_EQ(requests[1].headers, requests[0].headers);
    }
  }
}

TEST(Upload, PreconditionsAndStatuses) {
  // There is one answer per put call below, in order. The last answer closes the connection
  // without replying.
  fake::FakeServer server(script({
      answer(201),
      answer(204),
      answer(412),
      answer(412),
      answer(401),
      answer(401),
      answer(500),
      [] {
        json::Object o;
        o.set("close_without_answer", true);
        return json::Value(o);
      }(),
  }));
  net::Client client = make_client();
  const sync::Config dav = webdav_at(server, "pw");
  const std::string etag = "\"33a64df5 51\"";

  // Without an ETag, put creates the file; with one, it updates it. Both 201 and 204 count as
  // success, which is no Check.
  EXPECT_EQ(sync::put(client, dav, "{\"new\":1}", std::nullopt), std::nullopt);
  EXPECT_EQ(sync::put(client, dav, "{\"next\":2}", etag), std::nullopt);
  // A 412 gives the same message for a conditional update and for a create that met an existing
  // file.
  EXPECT_EQ(sync::put(client, dav, "x", etag), core::Check("远端又有更新，请重试同步"));
  EXPECT_EQ(sync::put(client, dav, "x", std::nullopt), core::Check("远端又有更新，请重试同步"));
  EXPECT_EQ(sync::put(client, dav, "x", etag), core::Check("WebDAV 上传返回 401"));
  // Unlike a download, a 401 on upload reads the same for the server kind as for a share.
  EXPECT_EQ(sync::put(client, server_at(server), "x", etag), core::Check("WebDAV 上传返回 401"));
  EXPECT_EQ(sync::put(client, dav, "x", etag), core::Check("WebDAV 上传返回 500"));
  // A connection closed without an answer is reported as an unconfirmed upload.
  EXPECT_EQ(sync::put(client, dav, "x", etag), core::Check("上传未确认，稍后自动重试"));

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 8u);
  const auto& create = requests[0];
  EXPECT_EQ(create.method, "PUT");
  EXPECT_EQ(create.target, "/dav/f.json");
  EXPECT_EQ(create.body, "{\"new\":1}");
  // A create sends If-None-Match: * and no If-Match, so an HTTP server refuses it when the file
  // already exists.
  EXPECT_EQ(*create.header("If-None-Match"), "*");
  EXPECT_EQ(create.header("If-Match"), nullptr);
  EXPECT_EQ(*create.header("Content-Type"), "application/json");
  EXPECT_EQ(create.header("Expect"), nullptr);
  const auto& update = requests[1];
  // An update sends the known ETag in If-Match and no If-None-Match.
  EXPECT_EQ(*update.header("If-Match"), etag);
  EXPECT_EQ(update.header("If-None-Match"), nullptr);
  EXPECT_EQ(update.body, "{\"next\":2}");
  EXPECT_EQ(*requests[5].header("Authorization"), "Bearer token-1");
}

TEST(Upload, HeaderInjectionNeverLeaves) {
  fake::FakeServer server(script({answer(201)}));
  net::Client client = make_client();
  // A CR LF in the token or in the ETag would start a new header line. Both calls fail before
  // sending, as the empty request list confirms.
  sync::Config bad = server_at(server);
  bad.password = "token\r\nX-Injected: 1";
  EXPECT_EQ(sync::remote(client, bad).message(), "连接失败，稍后自动重试");
  EXPECT_EQ(sync::put(client, bad, "x", "\"a\"\r\nX-Injected: 1"), core::Check("上传未确认，稍后自动重试"));
  EXPECT_TRUE(server.requests().empty());
}

// A run whose upload meets another device's newer version: everything
// local stays as it was and the upload carried the ETag as downloaded.
TEST(SyncRunOverHttp, PreconditionFailsBetweenDownloadAndUpload) {
  scratch::TempDir dir;
  auto v = scratch::new_vault(dir.path());
  scratch::edit(*v, [](domain::Snapshot& s) {
    s.entities = {collection::entity("e1", "one"), collection::entity("e2", "two")};
  });
  ASSERT_TRUE(sync::configure(*v, sync::Config{"webdav", "https://dav.example.com/f.json", "me", "pw", false}).ok());

  // The first sync, without sockets, leaves the baseline; the remote text
  // is that baseline sealed again.
  struct Empty final : sync::Remote {
    // download reports no file, and upload accepts anything.
    core::Outcome<std::optional<sync::RemoteFile>> download(const sync::Config&) override {
      return std::optional<sync::RemoteFile>();
    }
    core::Check upload(const sync::Config&, std::string_view, const std::optional<std::string>&) override {
      return std::nullopt;
    }
  };
  ASSERT_TRUE(sync::run(*v, std::nullopt, []() -> core::Outcome<std::unique_ptr<sync::Remote>> {
                return std::unique_ptr<sync::Remote>(std::make_unique<Empty>());
              }).ok());
  sync::State state = **sync::read(*v);
  // sync_backup seals the baseline into the text the fake server then serves as the current remote
  // file.
  auto uploaded = v->sync_backup(*state.baseline);
  ASSERT_TRUE(uploaded.ok()) << uploaded.message();

  // This edit after the baseline gives the second run something to upload.
  scratch::edit(*v, [](domain::Snapshot& s) { s.entities[0].name += " changed"; });
  const std::uint64_t revision = v->load()->revision;

  fake::FakeServer server(script({answer(200, {{"ETag", "\"e-17\""}}, *uploaded), answer(412)}));
  // The address is changed directly in the stored state, so the baseline and last sync survive.
  // Going through configure would start afresh for a new target.
  state.config.url = server.url("/dav/f.json");
  ASSERT_FALSE(sync::write(*v, state).has_value());

  // Without a remote factory the run reaches the fake server over HTTP, as the recorded requests
  // show.
  auto refused = sync::run(*v, std::nullopt);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), "远端又有更新，请重试同步");
  // The refused upload leaves the collection revision and the whole sync state exactly as they
  // were before the run.
  EXPECT_EQ(v->load()->revision, revision);
  EXPECT_EQ(**sync::read(*v), state);

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[1].method, "PUT");
  EXPECT_EQ(*requests[1].header("If-Match"), "\"e-17\"");
  // The uploaded body decodes to the current local collection, so it carried the local edit.
  auto sent = v->decode_sync(requests[1].body);
  ASSERT_TRUE(sent.ok()) << sent.message();
  EXPECT_TRUE(*sync::equal(*sent, *v->load()));
}

TEST(StrongEtag, Rule) {
  // A strong tag is any double-quoted string, including an empty one or one with W/, a space or a
  // tab inside the quotes.
  for (const char* good : {"\"\"", "\"a\"", "\"a b\tc\"", "\"W/x\""}) EXPECT_TRUE(sync::strong_etag(good)) << good;
  // These are refused: empty text, a lone quote, a W/ prefix, unquoted or half-quoted values, and
  // a DEL or CR inside the quotes.
  for (const char* bad : {"", "\"", "W/\"a\"", "a", "\"a", "a\"", "\"a\x7f\"", "\"a\r\""})
    EXPECT_FALSE(sync::strong_etag(bad)) << bad;
}

}  // namespace
