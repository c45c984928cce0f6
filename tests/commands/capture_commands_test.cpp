// The capture commands on a real vault: storing a text, staging, revising,
// confirming, undoing and dismissing, with the record lifecycle they write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/collection.h"
#include "vault_session.h"

namespace {

using session::compact;
using session::VaultSession;

const json::Value* find_by(const json::Value& list, std::string_view key, std::string_view value) {
  if (!list.is_array()) return nullptr;
  for (const json::Value& item : list.as_array()) {
    const json::Value* v = item.find(key);
    if (v != nullptr && v->is_string() && v->as_string() == value) return &item;
  }
  return nullptr;
}

std::string text_of(const json::Value* record, std::string_view key) {
  if (record == nullptr || record->find(key) == nullptr || !record->find(key)->is_string()) return "<none>";
  return record->find(key)->as_string();
}

std::size_t count(const json::Value& snapshot, std::string_view list) {
  const json::Value* v = snapshot.find(list);
  return v != nullptr && v->is_array() ? v->as_array().size() : 0;
}

std::uint64_t revision(const json::Value& snapshot) { return snapshot.find("revision")->as_unsigned(); }

const std::string create_gmail = R"({"entitiesToCreate":[{"ref":"r1","name":"Gmail","type":"Email","status":"ACTIVE",
  "attributes":{},"notes":"","evidence":"Gmail"}],"entitiesToUpdate":[],"relationsToCreate":[],
  "eventsToCreate":[],"uncertainty":[]})";

const std::string create_gmail_noted = R"({"entitiesToCreate":[{"ref":"r1","name":"Gmail","type":"Email",
  "status":"ACTIVE","attributes":{},"notes":"primary","evidence":"Gmail"}],"entitiesToUpdate":[],
  "relationsToCreate":[],"eventsToCreate":[],"uncertainty":[]})";

class CaptureCommands : public ::testing::Test {
 protected:
  void SetUp() override { s.create(); }

  // A new pending capture; its id.
  std::string begin(const std::string& text = "我的 Gmail 邮箱") {
    json::Object args;
    args.set("text", text);
    auto answer = s.call_value("begin_text_capture", json::Value(std::move(args)));
    EXPECT_TRUE(answer.ok()) << answer.message();
    if (!answer.ok()) return "";
    return answer.value().find("captures")->as_array().back().find("id")->as_string();
  }

  std::string stage_args(const std::string& capture_id, const std::string& content, bool provider = true) {
    return R"({"captureId":")" + capture_id + R"(","content":)" + content + (provider ? R"(,"provider":"qwen"})" : "}");
  }

  VaultSession s;
};

TEST_F(CaptureCommands, BeginTextCapture) {
  const std::string letters(10000, 'a');
  std::string chinese;
  for (int i = 0; i < 10000; ++i) chinese += "记";
  struct Row {
    std::string text;
    const char* input_type;  // JSON text of the member, or nullptr for none
    const char* message;     // nullptr: accepted
    const char* stored_type;
  } rows[] = {
      {" \t\u3000", nullptr, "请输入 1–10000 字的记忆", nullptr},
      {letters + " ", nullptr, "请输入 1–10000 字的记忆", nullptr},
      {letters, nullptr, nullptr, "text"},
      {chinese, nullptr, nullptr, "text"},
      {"Gmail", R"("TEXT")", "输入来源无效", nullptr},
      {"Gmail", R"("voice")", nullptr, "voice"},
      {"Gmail", R"("clipboard")", nullptr, "clipboard"},
      {"Gmail", "5", nullptr, "text"},
      {"Gmail", "null", nullptr, "text"},
      {"key otpauth://totp/x", nullptr, "检测到凭据，请改用 Vaultwarden 引用", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text.substr(0, 20) + " " + (row.input_type ? row.input_type : "-"));
    json::Object args;
    args.set("text", row.text);
    if (row.input_type) args.set("inputType", *json::parse(row.input_type));
    auto answer = s.call_value("begin_text_capture", json::Value(std::move(args)));
    if (row.message) {
      EXPECT_EQ(answer.ok() ? "<accepted>" : answer.message(), row.message);
      continue;
    }
    ASSERT_TRUE(answer.ok()) << answer.message();
    const json::Value& added = answer.value().find("captures")->as_array().back();
    EXPECT_EQ(text_of(&added, "inputType"), row.stored_type);
    EXPECT_EQ(text_of(&added, "status"), "PENDING");
  }
  // The stored text has no white space at either end.
  std::string id = begin("\u3000 Gmail 邮箱 \n");
  json::Value loaded = s.ok("load_snapshot");
  const json::Value* stored = find_by(*loaded.find("captures"), "id", id);
  EXPECT_EQ(text_of(stored, "rawText"), "Gmail 邮箱");
}

TEST_F(CaptureCommands, StageReviseConfirmUndo) {
  std::string capture_id = begin();

  // Without a provider nothing is staged and nothing dismissed.
  EXPECT_EQ(s.fails("stage_proposal", stage_args(capture_id, create_gmail, false)), "参数 provider 无效");
  EXPECT_EQ(s.fails("stage_proposal", stage_args("no-such-capture", create_gmail)), "原文已处理");

  json::Value first = s.ok("stage_proposal", stage_args(capture_id, create_gmail));
  json::Value second = s.ok("stage_proposal", stage_args(capture_id, create_gmail));
  ASSERT_EQ(count(second, "proposals"), 2u);
  const json::Value& old_record = second.find("proposals")->as_array()[0];
  const json::Value& new_record = second.find("proposals")->as_array()[1];
  EXPECT_EQ(text_of(&old_record, "status"), "DISMISSED");
  EXPECT_EQ(text_of(&new_record, "status"), "PENDING");
  EXPECT_EQ(text_of(&new_record, "provider"), "qwen");
  // Each record's base revision is the revision its save gave.
  EXPECT_EQ(old_record.find("baseRevision")->as_unsigned(), revision(first));
  EXPECT_EQ(new_record.find("baseRevision")->as_unsigned(), revision(second));
  EXPECT_EQ(count(second, "entities"), 0u);  // staging applies nothing
  std::string proposal_id = text_of(&new_record, "id");
  std::string dismissed_id = text_of(&old_record, "id");

  EXPECT_EQ(s.fails("revise_proposal", R"({"proposalId":")" + dismissed_id + R"(","content":)" + create_gmail + "}"),
            "提案已处理");
  json::Value revised =
      s.ok("revise_proposal", R"({"proposalId":")" + proposal_id + R"(","content":)" + create_gmail_noted + "}");
  const json::Value* record = find_by(*revised.find("proposals"), "id", proposal_id);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->find("baseRevision")->as_unsigned(), revision(revised));
  EXPECT_EQ(text_of(&record->find("content")->find("entitiesToCreate")->as_array()[0], "notes"), "primary");

  json::Value confirmed =
      s.ok("confirm_proposal", R"({"proposalId":")" + proposal_id + R"(","content":)" + create_gmail_noted + "}");
  ASSERT_EQ(count(confirmed, "entities"), 1u);
  EXPECT_EQ(text_of(find_by(*confirmed.find("proposals"), "id", proposal_id), "status"), "CONFIRMED");
  EXPECT_EQ(text_of(find_by(*confirmed.find("captures"), "id", capture_id), "status"), "CONFIRMED");
  EXPECT_EQ(revision(confirmed), revision(revised) + 1);

  // Confirming again answers the collection as loaded, without "content"
  // and without a save (lists come back in storage order, so the answer is
  // compared with a load, not with the confirm's answer).
  json::Value again = s.ok("confirm_proposal", R"({"proposalId":")" + proposal_id + R"("})");
  EXPECT_EQ(compact(again), compact(s.ok("load_snapshot")));
  EXPECT_EQ(revision(again), revision(confirmed));
  EXPECT_EQ(s.fails("dismiss_capture", R"({"captureId":")" + capture_id + R"("})"), "原文已处理");

  json::Value undone = s.ok("undo_proposal", R"({"proposalId":")" + proposal_id + R"("})");
  EXPECT_EQ(count(undone, "entities"), 0u);
  EXPECT_EQ(text_of(find_by(*undone.find("proposals"), "id", proposal_id), "status"), "PENDING");
  EXPECT_EQ(text_of(find_by(*undone.find("captures"), "id", capture_id), "status"), "PENDING");
  EXPECT_EQ(s.fails("undo_proposal", R"({"proposalId":")" + proposal_id + R"("})"), "这次变更不能撤销");

  // Dismissing the capture dismisses its pending record; others stay.
  json::Value dismissed = s.ok("dismiss_capture", R"({"captureId":")" + capture_id + R"("})");
  EXPECT_EQ(text_of(find_by(*dismissed.find("captures"), "id", capture_id), "status"), "DISMISSED");
  EXPECT_EQ(text_of(find_by(*dismissed.find("proposals"), "id", proposal_id), "status"), "DISMISSED");
  EXPECT_EQ(s.fails("stage_proposal", stage_args(capture_id, create_gmail)), "原文已处理");
  EXPECT_EQ(s.fails("dismiss_capture", R"({"captureId":")" + capture_id + R"("})"), "原文已处理");
}

// Confirming a proposal that deletes an entity with a stored relation passes
// that entity's id on as an unlink id, so the save goes through.
TEST_F(CaptureCommands, ConfirmedDeletionUnlinks) {
  std::string capture_id = begin("我的 Gmail 和 Outlook");
  const std::string two = R"({"entitiesToCreate":[
    {"ref":"g","name":"Gmail","type":"Email","status":"ACTIVE","attributes":{},"notes":"","evidence":"Gmail"},
    {"ref":"o","name":"Outlook","type":"Email","status":"ACTIVE","attributes":{},"notes":"","evidence":"Outlook"}],
    "entitiesToUpdate":[],"relationsToCreate":[{"from":"g","to":"o","type":"RELATED_TO","note":"","evidence":"和"}],
    "eventsToCreate":[],"uncertainty":[]})";
  json::Value staged = s.ok("stage_proposal", stage_args(capture_id, two));
  std::string proposal_id = text_of(&staged.find("proposals")->as_array().back(), "id");
  json::Value confirmed = s.ok("confirm_proposal", R"({"proposalId":")" + proposal_id + R"(","content":)" + two + "}");
  ASSERT_EQ(count(confirmed, "relations"), 1u) << compact(confirmed);
  std::string outlook = text_of(find_by(*confirmed.find("entities"), "name", "Outlook"), "id");

  std::string delete_id = begin("删除 Outlook");
  const std::string removal = R"({"entitiesToCreate":[],"entitiesToUpdate":[],"relationsToCreate":[],
    "eventsToCreate":[],"uncertainty":[],"entitiesToDelete":[{"id":")" +
                              outlook + R"(","evidence":"删除 Outlook"}]})";
  json::Value staged_delete = s.ok("stage_proposal", stage_args(delete_id, removal));
  std::string delete_proposal = text_of(&staged_delete.find("proposals")->as_array().back(), "id");
  const json::Value& stamped = staged_delete.find("proposals")->as_array().back();
  std::string content = compact(*stamped.find("content"));
  json::Value after =
      s.ok("confirm_proposal", R"({"proposalId":")" + delete_proposal + R"(","content":)" + content + "}");
  EXPECT_EQ(count(after, "entities"), 1u);
  EXPECT_EQ(count(after, "relations"), 0u);
  // Undo brings the entity and its relation back.
  json::Value undone = s.ok("undo_proposal", R"({"proposalId":")" + delete_proposal + R"("})");
  EXPECT_EQ(count(undone, "entities"), 2u);
  EXPECT_EQ(count(undone, "relations"), 1u);
}

// The website account command records activity and loads before it looks
// at the request's content, and saves only a new account: the save's checks
// apply to the records it makes, a refused request stores nothing, and an
// account already linked is answered as loaded.
TEST_F(CaptureCommands, WebsiteAccount) {
  {
    auto held = s.mutex().lock();
    ASSERT_TRUE(held.ok());
    vault::VaultService& vault = **held;
    auto loaded = vault.load();
    ASSERT_TRUE(loaded.ok()) << loaded.message();
    loaded->entities = {collection::entity("e-mail", "me@example.com"),
                        collection::entity("e-id", "Work login", "Identity")};
    ASSERT_TRUE(vault.save(std::move(*loaded), {}).ok());
  }
  auto request = [](const std::string& title, const std::string& url, const std::string& identity) {
    json::Object r;
    r.set("title", title);
    r.set("url", url);
    r.set("identityId", identity);
    json::Object args;
    args.set("request", json::Value(std::move(r)));
    return json::Value(std::move(args));
  };
  auto capture = [&](const std::string& title, const std::string& url, const std::string& identity) {
    return s.call_value("capture_website_account", request(title, url, identity));
  };
  const std::uint64_t start = revision(s.ok("load_snapshot"));

  struct Row {
    std::string title, url, identity;
    const char* message;
  } refused[] = {
      {std::string(2001, 'a'), "https://example.com", "no such identity", "捕获内容过长"},
      {"t", "https://example.com", "no such identity", "选择的身份不存在或未启用"},
      {"t", "ftp://example.com/x", "e-mail", "仅接受 http/https 网页"},
      // The name is checked by the save's validation.
      {std::string(200, ' ') + "x", "https://example.com", "e-mail", "文本缺失或超过长度限制"},
      {"-----BEGIN PRIVATE KEY-----", "https://example.com", "e-mail", "检测到凭据，请改用 Vaultwarden 引用"},
  };
  for (const Row& row : refused) {
    auto answer = capture(row.title, row.url, row.identity);
    EXPECT_EQ(answer.ok() ? std::string("<succeeded>") : answer.message(), row.message) << row.title.substr(0, 20);
  }
  EXPECT_EQ(revision(s.ok("load_snapshot")), start);

  // Exactly at the limits the sizes pass, and the account is saved.
  auto at_limits = capture(std::string(2000, 'a'), "https://example.com/" + std::string(8172, 'a'), "e-mail");
  ASSERT_TRUE(at_limits.ok()) << at_limits.message();
  EXPECT_EQ(revision(*at_limits), start + 1);

  auto first = capture("  My Shop  ", "https://shop.example/cart", "e-mail");
  ASSERT_TRUE(first.ok()) << first.message();
  EXPECT_EQ(revision(*first), start + 2);
  ASSERT_NE(find_by(*first->find("entities"), "name", "  My Shop  "), nullptr);

  // The same origin and identity again: nothing is saved.
  auto again = capture("Other title", "https://shop.example/other?x=1", "e-mail");
  ASSERT_TRUE(again.ok()) << again.message();
  EXPECT_EQ(revision(*again), start + 2);
  EXPECT_EQ(count(*again, "entities"), count(*first, "entities"));
  EXPECT_EQ(compact(*again), compact(s.ok("load_snapshot")));

  // Another identity gives a second account, saved.
  auto other = capture("My Shop", "https://shop.example/", "e-id");
  ASSERT_TRUE(other.ok()) << other.message();
  EXPECT_EQ(revision(*other), start + 3);
  EXPECT_EQ(count(*other, "entities"), count(*first, "entities") + 1);

  // A locked vault refuses before the request's content counts.
  s.ok("lock_vault");
  auto locked = capture(std::string(2001, 'a'), "https://example.com", "e-mail");
  EXPECT_EQ(locked.ok() ? std::string("<succeeded>") : locked.message(), "Vault 已锁定，请重新解锁");
}

}  // namespace
