// The model and sync commands on a real vault: the model settings, chat and
// health against a scripted loopback server (with the vault mutex free
// while the model server is asked), the sync settings and the sync server
// settings taken from the environment after an unlock.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "commands/answers.h"
#include "support/fake_server.h"
#include "vault_session.h"

namespace {

using session::compact;
using session::VaultSession;

std::string ollama_config(const std::string& base_url, const std::string& model = "qwen3:4b") {
  return R"({"kind":"ollama","baseUrl":")" + base_url + R"(","model":")" + model +
         R"(","apiKey":"","responseFormat":"json_object"})";
}

TEST(ModelCommands, SaveAiConfig) {
  VaultSession s;
  s.create();
  struct Row {
    std::string config;
    const char* message;  // nullptr: saved
  } rows[] = {
      {ollama_config("http://127.0.0.1:11434"), nullptr},
      {R"({"kind":"openai-compatible","baseUrl":"https://api.example.test/v1","model":"m","apiKey":"k",
          "responseFormat":"json_schema"})",
       nullptr},
      {R"({"kind":"other","baseUrl":"https://api.example.test/v1","model":"m","apiKey":"",
          "responseFormat":"json_schema"})",
       "模型配置无效"},
      {ollama_config("http://models.example.test"), "远程模型需使用 HTTPS；本机模型可使用 HTTP"},
      {ollama_config("not a url"), "模型地址无效"},
      {R"({"kind":"ollama","baseUrl":"http://127.0.0.1:11434","model":"m"})", "参数 config 无效"},
      {R"("ollama")", "参数 config 无效"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.config);
    auto answer = s.call("save_ai_config", R"({"config":)" + row.config + "}");
    if (row.message) {
      EXPECT_EQ(answer.ok() ? "<saved>" : answer.message(), row.message);
      continue;
    }
    ASSERT_TRUE(answer.ok()) << answer.message();
    // The settings replace the old ones as a whole.
    EXPECT_EQ(compact(*answer.value().find("aiConfig")), compact(*json::parse(row.config)));
  }
  // A refused config saved nothing: the last saved one stands.
  EXPECT_EQ(compact(*s.ok("load_snapshot").find("aiConfig")), compact(*json::parse(rows[1].config)));
}

TEST(ModelCommands, ChatAndHealthLeaveTheMutexWhileWaiting) {
  VaultSession s;
  s.create();
  fake::FakeServer server(R"([
    {"body": "{\"message\":{\"role\":\"assistant\",\"content\":\"{\\\"ok\\\":1}\"}}", "delay_before_head": 1.0},
    {"body": "{\"models\":[{\"name\":\"qwen3:4b\"}]}"},
    {"body": "{\"models\":[{\"name\":\"other\"}]}"}
  ])");
  std::string base = server.url("");
  std::string request = R"({"request":{"config":)" + ollama_config(base) +
                        R"(,"messages":[{"role":"user","content":"hi"}],"schema":{"type":"object"}}})";

  // While the model server delays its answer, the mutex can be taken.
  std::atomic<bool> taken{false};
  std::thread other([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto held = s.mutex().lock();
    taken = held.ok();
  });
  auto reply = s.call("ai_chat", request);
  other.join();
  ASSERT_TRUE(reply.ok()) << reply.message();
  EXPECT_EQ(compact(reply.value()), R"("{\"ok\":1}")");
  EXPECT_TRUE(taken);

  EXPECT_EQ(compact(s.ok("ai_health", R"({"config":)" + ollama_config(base) + "}")), "true");
  EXPECT_EQ(compact(s.ok("ai_health", R"({"config":)" + ollama_config(base) + "}")), "false");
  EXPECT_EQ(s.fails("ai_health", R"({"config":)" + ollama_config("ftp://127.0.0.1") + "}"),
            "远程模型需使用 HTTPS；本机模型可使用 HTTP");
  EXPECT_EQ(s.fails("ai_chat", R"({"request":{"config":1}})"), "参数 request 无效");
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].target, "/api/chat");
  EXPECT_EQ(seen[1].target, "/api/tags");

  // The mutex is usable after the model commands.
  EXPECT_EQ(compact(s.ok("vault_status")).find("\"unlocked\":true") != std::string::npos, true);
}

TEST(SyncCommands, ConfigureStatusDisconnect) {
  VaultSession s;
  s.create();
  const std::string unconfigured =
      R"({"automatic":false,"configured":false,"conflicts":[],"kind":"webdav","lastSync":null,"url":"","username":""})";
  EXPECT_EQ(compact(s.ok("sync_status")), unconfigured);
  // Not configured: a run answers the status without any network use, and
  // a strategy that is no string means none.
  EXPECT_EQ(compact(s.ok("sync_run", R"({"strategy":1})")), unconfigured);

  json::Value status = s.ok("sync_configure", R"({"config":{"kind":"webdav","url":"https://dav.example.test/vault.json",
      "username":"me","password":"app-password","automatic":true}})");
  EXPECT_EQ(compact(status), compact(s.ok("sync_status")));
  EXPECT_EQ(compact(*status.find("configured")), "true");
  EXPECT_EQ(compact(*status.find("automatic")), "true");
  EXPECT_EQ(compact(status).find("app-password"), std::string::npos);
  EXPECT_EQ(s.fails("sync_configure", R"({"config":{"url":"x"}})"), "参数 config 无效");

  EXPECT_EQ(compact(s.ok("sync_disconnect")), "null");
  EXPECT_EQ(compact(s.ok("sync_status")), unconfigured);
}

// After an unlock the sync server settings come from the environment; a
// missing token is the command's answer while the vault stays unlocked.
TEST(SyncCommands, ServerFromEnvironmentAfterUnlock) {
  VaultSession s;
  s.create();
  s.ok("lock_vault");
  ::setenv("CORVANTA_SELF_SYNC_URL", "https://sync.example.test", 1);
  ::unsetenv("CORVANTA_ACCESS_TOKEN");
  EXPECT_EQ(s.fails("unlock_vault", std::string(R"({"password":")") + scratch::password + "\"}"), "服务器密钥缺失");
  EXPECT_NE(compact(s.ok("vault_status")).find("\"unlocked\":true"), std::string::npos);

  ::setenv("CORVANTA_ACCESS_TOKEN", std::string(64, 'a').c_str(), 1);
  s.ok("lock_vault");
  EXPECT_EQ(compact(s.ok("unlock_vault", std::string(R"({"password":")") + scratch::password + "\"}")), "null");
  json::Value status = s.ok("sync_status");
  EXPECT_EQ(compact(*status.find("kind")), R"("server")");
  EXPECT_EQ(compact(*status.find("automatic")), "true");
  ::unsetenv("CORVANTA_SELF_SYNC_URL");
  ::unsetenv("CORVANTA_ACCESS_TOKEN");
}

}  // namespace
