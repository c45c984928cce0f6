/*
 * Checks the command table that dispatch and invoke consult: its keys must equal a fixed set of 32
 * names, any other name gets the unsupported-entry refusal, three status commands answer fixed
 * values whatever their arguments, invoke wraps answers and faults in a JSON envelope, and a mutex
 * left unusable by a broken-off command turns every later call into one failure.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands/table.h"
#include "json/reader.h"
#include "json/test_document.h"
#include "json/writer.h"

namespace {

// These are the exact names the table must hold. Comparing whole sets catches both a missing
// command and an extra one.
const std::set<std::string> served = {
    "vault_status",
    "initialize_vault",
    "unlock_vault",
    "lock_vault",
    "set_idle_minutes",
    "load_snapshot",
    "save_snapshot",
    "export_backup",
    "import_backup",
    "export_redacted",
    "preview_varnel_json",
    "import_varnel_json",
    "begin_text_capture",
    "capture_website_account",
    "stage_proposal",
    "revise_proposal",
    "confirm_proposal",
    "undo_proposal",
    "dismiss_capture",
    "save_ai_config",
    "ai_chat",
    "ai_health",
    "sync_status",
    "sync_run",
    "sync_configure",
    "sync_adopt",
    "sync_disconnect",
    "sync_server_start",
    "sync_server_poll",
    "voice_status",
    "quick_capture_status",
    "warm_local_model",
};

TEST(Table, KnowsExactlyTheCommands) {
  std::set<std::string> names;
  for (const auto& [name, handler] : commands::table()) names.insert(name);
  EXPECT_EQ(names, served);
  // Guards the expected set itself, so an edit that drops a name from both the table and this list
  // still fails.
  EXPECT_EQ(served.size(), 32u);
}

TEST(Table, OtherNamesAreRefused) {
  // A bare default-constructed mutex, yet each name below must still get the refusal message.
  vault::VaultMutex vault;
  // Commands of other hosts of the same front-end, near misses and the
  // empty name.
  const std::vector<std::string> names = {"set_device_unlock",
                                          "unlock_device",
                                          "prepare_local_model",
                                          "read_capture_clipboard",
                                          "set_quick_capture_enabled",
                                          "prepare_voice_model",
                                          "transcribe_voice",
                                          "cancel_voice_transcription",
                                          "open_voice_prerequisite",
                                          "web_open",
                                          "save_export_file",
                                          "read_import_file",
                                          "cloud_status",
                                          "cloud_open",
                                          "cloud_device_start",
                                          "cloud_device_poll",
                                          "cloud_logout",
                                          "cloud_request",
                                          "Voice_status",
                                          "voice_status ",
                                          "",
                                          std::string("voice_status\0", 13)};
  // Matching is on the exact bytes, so a capital letter, a trailing space or the 13-byte name with
  // an embedded NUL all miss; no prefix or case-folded lookup is done.
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    auto answer = commands::dispatch(name, json::Node(), vault);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.message(), "当前入口不支持此操作");
  }
}

TEST(Table, FixedAnswers) {
  vault::VaultMutex vault;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"voice_status", R"({"model":"","prerequisite":null,"ready":false,"supported":false})"},
      {"quick_capture_status", R"({"enabled":false,"shortcuts":[]})"},
      {"warm_local_model", "null"},
  };
  // Their arguments are not read, whatever they are.
  for (const char* args : {"null", R"({"x":1})", "[1]", R"("text")"}) {
    // Four argument shapes times three commands gives twelve dispatches, each compared as compact
    // text, so the key order in the answer matters too.
    for (const auto& [name, answer] : cases) {
      SCOPED_TRACE(name + " " + args);
      // parsed stays alive through the dispatch call that reads its root.
      json_test::Parsed parsed{args};
      auto got = commands::dispatch(name, parsed.root(), vault);
      ASSERT_TRUE(got.ok()) << got.message();
      EXPECT_EQ(json::write_compact(got.value()), answer);
    }
  }
}

TEST(Table, Invoke) {
  vault::VaultMutex vault;
  // Success is wrapped as data plus ok and failure as error plus ok, with keys in sorted order;
  // text that is not JSON gets the request-format message.
  EXPECT_EQ(commands::invoke(R"({"command":"warm_local_model","args":{}})", vault), R"({"data":null,"ok":true})");
  EXPECT_EQ(commands::invoke("{", vault), R"({"error":"请求格式无效","ok":false})");
  // A request with no args is not refused for that; the unknown name is what it answers.
  EXPECT_EQ(commands::invoke(R"({"command":"cloud_status"})", vault), R"({"error":"当前入口不支持此操作","ok":false})");
}

// A command that breaks off on an internal fault leaves the mutex unusable:
// every later command, known or not, is told so.
TEST(Table, UnusableMutex) {
  vault::VaultMutex vault;
  {
    auto held = vault.lock();
    ASSERT_TRUE(held.ok());
    try {
      // Moving the guard into inner and throwing while inner is alive makes the guard end during
      // unwinding, and held no longer owns it; this is the broken-off command that leaves the
      // mutex unusable.
      auto inner = std::move(held.value());
      throw std::runtime_error("fault");
    } catch (const std::runtime_error&) {
    }
  }
  // cloud_status is unknown, yet it still gets the unusable message, so the mutex state is checked
  // before the name lookup.
  for (const char* name : {"voice_status", "lock_vault", "cloud_status", "ai_chat"}) {
    SCOPED_TRACE(name);
    auto answer = commands::dispatch(name, json::Node(), vault);
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.message(), "Vault 状态不可用");
  }
  // invoke reports the same fault inside its error envelope.
  EXPECT_EQ(commands::invoke(R"({"command":"voice_status"})", vault), R"({"error":"Vault 状态不可用","ok":false})");
}

}  // namespace
