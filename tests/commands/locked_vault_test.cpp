// What every command answers before a vault exists and on a locked vault:
// the order of argument reading, loading and the lock checks decides the
// message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vault_session.h"

namespace {

using session::compact;
using session::VaultSession;

constexpr const char* locked = "Vault 已锁定";
constexpr const char* touch_locked = "Vault 已锁定，请重新解锁";

struct Row {
  const char* command;
  const char* args;
  const char* answer;  // the message, or the compact JSON answer after "="
};

// Rows that answer the same with no vault file and with a locked one.
const std::vector<Row> shared_rows = {
    {"load_snapshot", "null", locked},
    {"save_snapshot", "{}", "参数 snapshot 无效"},
    {"export_backup", "null", locked},
    // Loaded before the argument is read.
    {"export_redacted", "{}", locked},
    {"confirm_proposal", "{}", locked},
    {"undo_proposal", "{}", locked},
    // Arguments read before the load.
    {"stage_proposal", "{}", "参数 captureId 无效"},
    {"revise_proposal", R"({"proposalId":"p"})", "参数 content 无效"},
    {"dismiss_capture", "{}", "参数 captureId 无效"},
    {"dismiss_capture", R"({"captureId":"c"})", locked},
    {"preview_varnel_json", R"({"text":5})", "参数 text 无效"},
    {"import_varnel_json", "null", "参数 text 无效"},
    {"capture_website_account", "{}", "参数 request 无效"},
    // The text is checked before the load.
    {"begin_text_capture", R"({"text":"  \n "})", "请输入 1–10000 字的记忆"},
    {"begin_text_capture", R"({"text":"Gmail 账户"})", locked},
    {"begin_text_capture", R"({"text":"Gmail","inputType":"TEXT"})", "输入来源无效"},
    {"save_ai_config", "{}", "参数 config 无效"},
    // The model commands answer the touch before their argument.
    {"ai_chat", "{}", touch_locked},
    {"ai_health", "null", touch_locked},
    {"set_idle_minutes", R"({"minutes":15.0})", "参数 minutes 无效"},
    {"set_idle_minutes", R"({"minutes":"15"})", "参数 minutes 无效"},
    {"set_idle_minutes", R"({"minutes":-1})", "参数 minutes 无效"},
    {"set_idle_minutes", R"({"minutes":4294967296})", "参数 minutes 无效"},
    {"sync_configure", "{}", "参数 config 无效"},
    {"sync_adopt", "{}", "参数 password 无效"},
    {"sync_server_poll", R"({"url":"http://127.0.0.1:9","deviceCode":"d"})", "参数 automatic 无效"},
    {"sync_server_start", "{}", "参数 url 无效"},
    {"unlock_vault", "{}", "参数 password 无效"},
    {"initialize_vault", R"({"password":null})", "参数 password 无效"},
    {"import_backup", R"({"password":"x"})", "参数 payload 无效"},
    {"lock_vault", "[1,2]", "=null"},
    {"lock_vault", R"("anything")", "=null"},
    {"warm_local_model", "null", "=null"},
    {"voice_status", "{}", R"(={"model":"","prerequisite":null,"ready":false,"supported":false})"},
    {"quick_capture_status", "7", R"(={"enabled":false,"shortcuts":[]})"},
    {"cloud_status", "null", "当前入口不支持此操作"},
};

void check(VaultSession& s, const Row& row) {
  SCOPED_TRACE(std::string(row.command) + " " + row.args);
  auto answer = s.call(row.command, row.args);
  std::string got = answer.ok() ? "=" + compact(answer.value()) : answer.message();
  EXPECT_EQ(got, row.answer);
}

TEST(LockedVault, NoVaultFile) {
  VaultSession s;
  for (const Row& row : shared_rows) check(s, row);
  const std::vector<Row> rows = {
      {"vault_status", "null",
       R"(={"deviceUnlockEnabled":false,"entityCount":0,"exists":false,"idleMinutes":0,"unlocked":false})"},
      {"unlock_vault", R"({"password":"whatever"})", "尚未创建 Vault"},
  };
  for (const Row& row : rows) check(s, row);
  // None of these created the database.
  EXPECT_FALSE(std::filesystem::exists(s.dir() / "varnel.sqlite"));
}

TEST(LockedVault, LockedVault) {
  VaultSession s;
  s.create();
  s.ok("set_idle_minutes", R"({"minutes":15})");
  s.ok("lock_vault");
  for (const Row& row : shared_rows) check(s, row);
  const std::vector<Row> rows = {
      // The limit is reported while locked too.
      {"vault_status", "{}",
       R"(={"deviceUnlockEnabled":false,"entityCount":0,"exists":true,"idleMinutes":15,"unlocked":false})"},
      {"sync_status", "null", locked},
      {"sync_run", R"({"strategy":1})", locked},
      // Needs no unlocked vault.
      {"sync_disconnect", "null", "=null"},
      {"unlock_vault", R"({"password":"wrong"})", "认证失败：密码错误或数据被篡改"},
      {"initialize_vault", R"({"password":"another one"})", "本地 Vault 已存在"},
  };
  for (const Row& row : rows) check(s, row);
}

}  // namespace
