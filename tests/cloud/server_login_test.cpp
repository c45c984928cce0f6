// The sync-server login: the typed address, the device-code steps against a
// scripted server, the sync that follows with the bearer token, and the
// settings taken from the environment.

#include "cloud/server_login.h"

#include <gtest/gtest.h>

#include "json/writer.h"
#include "support/fake_server.h"
#include "support/scoped_env.h"
#include "support/scratch_vault.h"
#include "sync/run.h"
#include "sync/settings.h"

namespace {

namespace sync = corvanta::sync;
namespace cloud = corvanta::cloud;

constexpr const char* kRemoteRule = "填写服务器 IP＋端口或域名，远程连接需要 HTTPS";

std::string script(const std::vector<json::Value>& responses) { return json::write_compact(json::Array(responses)); }

json::Value reply(int status, std::string body) {
  json::Object o;
  o.set("status", status);
  o.set("body", std::move(body));
  return o;
}

json::Value json_reply(int status, json::Object body) { return reply(status, json::write_compact(json::Value(body))); }

json::Object members(std::vector<std::pair<std::string, json::Value>> m) {
  json::Object o;
  for (auto& [k, v] : m) o.set(k, std::move(v));
  return o;
}

// The address the scripted server is reached at, as a user types it.
std::string typed(const fake::FakeServer& server) { return "http://127.0.0.1:" + std::to_string(server.port()); }

TEST(ServerOrigin, TypedAddresses) {
  struct Row {
    std::string typed;
    std::string origin;  // empty: refused with `message`
    std::string message;
  };
  const std::vector<Row> rows = {
      {"sync.Example.com", "https://sync.example.com", ""},
      {"  sync.example.com:8443 ", "https://sync.example.com:8443", ""},
      {"sync.example.com:443", "https://sync.example.com", ""},
      {"https://sync.example.com/", "https://sync.example.com", ""},
      {"localhost:8080", "https://localhost:8080", ""},
      {"http://localhost:8080", "http://localhost:8080", ""},
      {"http://127.0.0.1", "http://127.0.0.1", ""},
      {"http://[::1]:9000/", "http://[::1]:9000", ""},
      {"203.0.113.7:8080", "https://203.0.113.7:8080", ""},
      {"http://192.168.1.2:8080", "", kRemoteRule},
      {"http://sync.example.com", "", kRemoteRule},
      {"https://sync.example.com/app", "", kRemoteRule},
      {"https://sync.example.com/?", "", kRemoteRule},
      {"https://sync.example.com/#", "", kRemoteRule},
      {"https://me@sync.example.com", "", kRemoteRule},
      {"https://me:pw@sync.example.com", "", kRemoteRule},
      {"ftp://sync.example.com", "", kRemoteRule},
      {"sync.example.com/x://y", "", "服务器地址无效"},
      {"", "", "服务器地址无效"},
      {"https://exa mple.com", "", "服务器地址无效"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    auto origin = cloud::server_origin(row.typed);
    if (row.origin.empty()) {
      ASSERT_FALSE(origin.ok());
      EXPECT_EQ(origin.message(), row.message);
    } else {
      ASSERT_TRUE(origin.ok()) << origin.message();
      EXPECT_EQ(*origin, row.origin);
    }
  }
}

TEST(ServerStart, DeviceCodeReplies) {
  struct Row {
    const char* what;
    json::Value response;
    std::string message;  // empty: success
    std::string verification_tail;
  };
  auto codes = [](json::Value device, json::Value user) {
    return json_reply(200, members({{"device_code", std::move(device)},
                                    {"user_code", std::move(user)},
                                    {"interval", 5},
                                    {"verification_uri", "https://elsewhere.example"}}));
  };
  const std::vector<Row> rows = {
      {"letters, digits and hyphens", codes("dc-1", "AB-12"), "", "/?device=1&user_code=AB-12"},
      {"an empty user code", codes("dc-1", ""), "", "/?device=1&user_code="},
      {"a device code of 500 bytes", codes(std::string(500, 'd'), "X"), "", "/?device=1&user_code=X"},
      {"a device code of 501 bytes", codes(std::string(501, 'd'), "X"), "设备码无效", ""},
      {"an empty device code", codes("", "X"), "设备码无效", ""},
      {"a numeric device code", codes(7, "X"), "设备码无效", ""},
      {"a user code with a space", codes("dc", "AB 12"), "显示码无效", ""},
      {"a user code of 33 bytes", codes("dc", std::string(33, 'A')), "显示码无效", ""},
      {"no user code", json_reply(200, members({{"device_code", "dc"}})), "显示码无效", ""},
      {"a list, not an object", reply(200, "[1,2]"), "设备码无效", ""},
      {"not JSON", reply(200, "<html>"), "服务器响应无效", ""},
      {"not UTF-8",
       [] {
         json::Object o;
         o.set("status", 200);
         o.set("body_hex", "ff");
         return json::Value(o);
       }(),
       "远端文件编码无效", ""},
      {"a refusal", reply(503, "{\"device_code\":\"dc\",\"user_code\":\"X\"}"), "服务器授权暂不可用", ""},
      {"no answer",
       [] {
         json::Object o;
         o.set("close_without_answer", true);
         return json::Value(o);
       }(),
       "连接服务器失败", ""},
  };
  std::vector<json::Value> responses;
  for (const Row& row : rows) responses.push_back(row.response);
  fake::FakeServer server(script(responses));

  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto started = cloud::server_start(typed(server));
    if (!row.message.empty()) {
      ASSERT_FALSE(started.ok());
      EXPECT_EQ(started.message(), row.message);
      continue;
    }
    ASSERT_TRUE(started.ok()) << started.message();
    EXPECT_EQ(started->url, typed(server));
    EXPECT_EQ(started->verificationUrl, typed(server) + row.verification_tail);
  }

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), rows.size());
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/api/auth/device/code");
  EXPECT_EQ(requests[0].body, "{\"client_id\":\"corvanta-sync\"}");
  EXPECT_EQ(*requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].header("Authorization"), nullptr);

  auto first = cloud::StartReply{"dc-1", "https://s.example", "AB-12", "https://s.example/?device=1&user_code=AB-12"};
  EXPECT_EQ(json::write_compact(cloud::to_value(first)),
            R"({"deviceCode":"dc-1","url":"https://s.example","userCode":"AB-12",)"
            R"("verificationUrl":"https://s.example/?device=1&user_code=AB-12"})");
}

TEST(ServerStart, RefusesABadAddressBeforeAnyRequest) {
  EXPECT_EQ(cloud::server_start("http://sync.example.com").message(), kRemoteRule);
}

class ServerPoll : public ::testing::Test {
 protected:
  void SetUp() override { v = scratch::new_vault(dir.path()); }
  scratch::TempDir dir;
  std::unique_ptr<vault::VaultService> v;
};

TEST_F(ServerPoll, TokenReplies) {
  auto token = [](json::Value t) { return json_reply(200, members({{"access_token", std::move(t)}})); };
  auto error = [](int status, json::Value e) { return json_reply(status, members({{"error", std::move(e)}})); };
  struct Row {
    const char* what;
    json::Value response;
    std::string message;  // empty: pending
  };
  const std::vector<Row> rows = {
      {"authorization_pending", error(400, "authorization_pending"), ""},
      {"slow_down", error(400, "slow_down"), ""},
      {"pending with another status", error(428, "authorization_pending"), ""},
      {"access_denied", error(400, "access_denied"), "授权已过期或被拒绝，请重新连接"},
      {"no error member", json_reply(400, members({})), "授权已过期或被拒绝，请重新连接"},
      {"a numeric error", error(400, 1), "授权已过期或被拒绝，请重新连接"},
      {"a refusal that is not JSON", reply(400, "Bad Request"), "授权响应无效"},
      {"a success that is not JSON", reply(200, "OK"), "授权响应无效"},
      {"a token of 8193 bytes", token(std::string(8193, 't')), "授权会话缺失"},
      {"a numeric token", token(12345), "授权会话缺失"},
      {"an empty token", token(""), "授权会话缺失"},
      {"a token with a line break", token("abc\r\nX-Injected: 1"), "授权会话缺失"},
      {"a token with U+0085", token("abc\xC2\x85"), "授权会话缺失"},
  };
  std::vector<json::Value> responses;
  for (const Row& row : rows) responses.push_back(row.response);
  fake::FakeServer server(script(responses));

  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto polled = cloud::server_poll(*v, typed(server), "dc-1", true);
    if (row.message.empty()) {
      ASSERT_TRUE(polled.ok()) << polled.message();
      EXPECT_TRUE(polled->pending);
      EXPECT_EQ(json::write_compact(cloud::to_value(*polled)), "{\"pending\":true}");
    } else {
      ASSERT_FALSE(polled.ok());
      EXPECT_EQ(polled.message(), row.message);
    }
  }
  EXPECT_FALSE(sync::status(*v)->configured);  // no poll stored anything

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), rows.size());
  EXPECT_EQ(requests[0].target, "/api/auth/device/token");
  EXPECT_EQ(requests[0].body, R"({"client_id":"corvanta-sync","device_code":"dc-1",)"
                              R"("grant_type":"urn:ietf:params:oauth:grant-type:device_code"})");
}

TEST_F(ServerPoll, RefusedBeforeAnyRequest) {
  fake::FakeServer server(script({}));
  EXPECT_EQ(cloud::server_poll(*v, typed(server), "", true).message(), "设备码无效");
  EXPECT_EQ(cloud::server_poll(*v, typed(server), std::string(501, 'd'), true).message(), "设备码无效");
  EXPECT_EQ(cloud::server_poll(*v, "http://sync.example.com", "dc", true).message(), kRemoteRule);
  v->lock();
  EXPECT_EQ(cloud::server_poll(*v, typed(server), "dc", true).message(), "Vault 已锁定，请重新解锁");
  EXPECT_TRUE(server.requests().empty());
}

// An approved login configures sync; the next run reaches "/api/sync" with
// the token as bearer, and a 401 there asks for a new login.
TEST_F(ServerPoll, ApprovalConfiguresTheServerAndSyncUsesTheToken) {
  const std::string token(40, 'k');
  fake::FakeServer server(script({
      json_reply(200, members({{"access_token", token}, {"token_type", "Bearer"}})),
      reply(404, ""),
      reply(201, ""),
      reply(401, ""),
  }));
  auto polled = cloud::server_poll(*v, "  " + typed(server) + "/ ", std::string(500, 'd'), false);
  ASSERT_TRUE(polled.ok()) << polled.message();
  EXPECT_FALSE(polled->pending);
  ASSERT_TRUE(polled->status.has_value());
  EXPECT_EQ(polled->status->kind, "server");
  EXPECT_EQ(polled->status->url, typed(server) + "/api/sync");
  EXPECT_EQ(polled->status->username, "");
  EXPECT_FALSE(polled->status->automatic);
  sync::State stored = **sync::read(*v);
  EXPECT_EQ(stored.config.password, token);
  std::string shown = json::write_compact(cloud::to_value(*polled));
  EXPECT_EQ(shown.rfind("{\"pending\":false,\"status\":{\"automatic\":false,\"configured\":true,", 0), 0u) << shown;
  EXPECT_EQ(shown.find(token), std::string::npos);

  auto first = sync::run(*v, std::nullopt);
  ASSERT_TRUE(first.ok()) << first.message();
  auto expired = sync::run(*v, std::nullopt);
  ASSERT_FALSE(expired.ok());
  EXPECT_EQ(expired.message(), "服务器登录已过期，请重新连接");

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 4u);
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(requests[i].target, "/api/sync");
    EXPECT_EQ(*requests[i].header("Authorization"), "Bearer " + token);
  }
  EXPECT_EQ(requests[2].method, "PUT");
  EXPECT_EQ(*requests[2].header("If-None-Match"), "*");
}

class InitializeServer : public ::testing::Test {
 protected:
  void SetUp() override { v = scratch::new_vault(dir.path()); }
  sync::Config stored_config() { return (**sync::read(*v)).config; }
  scratch::TempDir dir;
  std::unique_ptr<vault::VaultService> v;
};

TEST_F(InitializeServer, UnsetChangesNothing) {
  scratch::ScopedEnv url("CORVANTA_SELF_SYNC_URL", std::nullopt);
  scratch::ScopedEnv token("CORVANTA_ACCESS_TOKEN", "t");
  EXPECT_EQ(cloud::initialize_server(*v), std::nullopt);
  EXPECT_FALSE(sync::status(*v)->configured);
}

TEST_F(InitializeServer, ConfiguresAnUnconfiguredVault) {
  scratch::ScopedEnv url("CORVANTA_SELF_SYNC_URL", "https://sync.example.com/api/sync");
  {
    scratch::ScopedEnv token("CORVANTA_ACCESS_TOKEN", std::nullopt);
    EXPECT_EQ(cloud::initialize_server(*v), core::Check("服务器密钥缺失"));
    EXPECT_TRUE(v->unlocked());
  }
  {
    scratch::ScopedEnv token("CORVANTA_ACCESS_TOKEN", "\xff\xfe");  // not UTF-8: unset
    EXPECT_EQ(cloud::initialize_server(*v), core::Check("服务器密钥缺失"));
  }
  scratch::ScopedEnv token("CORVANTA_ACCESS_TOKEN", "first-token");
  EXPECT_EQ(cloud::initialize_server(*v), std::nullopt);
  EXPECT_EQ(stored_config(), (sync::Config{"server", "https://sync.example.com/api/sync", "", "first-token", true}));

  // The same address again takes the new token and keeps the baseline.
  sync::State s = **sync::read(*v);
  s.baseline = domain::Snapshot{};
  ASSERT_FALSE(sync::write(*v, s).has_value());
  scratch::ScopedEnv newer("CORVANTA_ACCESS_TOKEN", "second-token");
  EXPECT_EQ(cloud::initialize_server(*v), std::nullopt);
  EXPECT_EQ(stored_config().password, "second-token");
  EXPECT_TRUE((**sync::read(*v)).baseline.has_value());
}

TEST_F(InitializeServer, LeavesOtherSettingsAlone) {
  scratch::ScopedEnv token("CORVANTA_ACCESS_TOKEN", "env-token");
  const sync::Config dav{"webdav", "https://sync.example.com/api/sync", "me", "pw", false};
  ASSERT_TRUE(sync::configure(*v, dav).ok());
  {
    // WebDAV at the same address.
    scratch::ScopedEnv url("CORVANTA_SELF_SYNC_URL", "https://sync.example.com/api/sync");
    EXPECT_EQ(cloud::initialize_server(*v), std::nullopt);
    EXPECT_EQ(stored_config(), dav);
  }
  const sync::Config other{"server", "https://other.example.com/api/sync", "", "pw", false};
  ASSERT_TRUE(sync::configure(*v, other).ok());
  {
    scratch::ScopedEnv url("CORVANTA_SELF_SYNC_URL", "https://sync.example.com/api/sync");
    EXPECT_EQ(cloud::initialize_server(*v), std::nullopt);
    EXPECT_EQ(stored_config(), other);
  }
}

TEST_F(InitializeServer, AStoredFormThatDiffersFromTheVariableIsLeftAlone) {
  scratch::ScopedEnv url("CORVANTA_SELF_SYNC_URL", " https://sync.example.com/ ");
  scratch::ScopedEnv token("CORVANTA_ACCESS_TOKEN", "first");
  EXPECT_EQ(cloud::initialize_server(*v), std::nullopt);
  EXPECT_EQ(stored_config().url, "https://sync.example.com/corvanta.varnel-backup.json");

  scratch::ScopedEnv newer("CORVANTA_ACCESS_TOKEN", "second");
  EXPECT_EQ(cloud::initialize_server(*v), std::nullopt);
  EXPECT_EQ(stored_config().password, "first");
}

}  // namespace
