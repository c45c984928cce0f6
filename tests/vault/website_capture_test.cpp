// Recording a website account sent by a browser plug-in page.

#include "domain/records/snapshot_json.h"
#include "support/scratch_vault.h"

namespace vault_test {

using namespace collection;
using namespace scratch;
namespace {

class CaptureTest : public VaultTest {
 protected:
  void SetUp() override {
    VaultTest::SetUp();
    v_ = created();
    domain::Snapshot s;
    domain::Entity archived = entity("e-archived", "old@example.com");
    archived.status = "ARCHIVED";
    s.entities = {entity("e-mail", "me@example.com"), entity("e-id", "Work login", "Identity"), archived,
                  entity("e-phone", "+1 555", "Phone / SIM")};
    ASSERT_TRUE(v_->save(s, {}).ok());
  }

  // The origin field of an account entity.
  static std::string origin_of(const domain::Entity& e) {
    for (const auto& f : e.fields)
      if (f.key == "origin") return f.value.as_string();
    return "";
  }

  const domain::Entity* find(const domain::Snapshot& s, const std::string& id) {
    for (const auto& e : s.entities)
      if (e.id == id) return &e;
    return nullptr;
  }

  std::unique_ptr<vault::VaultService> v_;
};

TEST_F(CaptureTest, RefusalsInTheirOrder) {
  struct Case {
    std::string title, url, identity;
    const char* message;
  };
  const Case cases[] = {
      {std::string(2001, 'a'), "https://example.com", "no such identity", "捕获内容过长"},
      {"t", "https://example.com/" + std::string(8173, 'a'), "no such identity", "捕获内容过长"},
      {"t", "https://example.com", "no such identity", "选择的身份不存在或未启用"},
      {"t", "https://example.com", "e-archived", "选择的身份不存在或未启用"},
      {"t", "https://example.com", "e-phone", "选择的身份不存在或未启用"},
      {"t", "example.com", "e-mail", "网页 URL 无效"},
      {"t", "ftp://example.com/x", "e-mail", "仅接受 http/https 网页"},
      {"t", "file:///etc/passwd", "e-mail", "仅接受 http/https 网页"},
      {"t", "about:blank", "e-mail", "仅接受 http/https 网页"},
      {"t", "https://[::1", "e-mail", "网页 URL 无效"},
      // The name is checked by the save's validation.
      {std::string(200, ' ') + "x", "https://example.com", "e-mail", "文本缺失或超过长度限制"},
      {"-----BEGIN PRIVATE KEY-----", "https://example.com", "e-mail", "检测到凭据，请改用 Vaultwarden 引用"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(message_of(v_->capture(c.title, c.url, c.identity)), c.message) << c.url.substr(0, 40);
  EXPECT_EQ(v_->load()->revision, 1u);

  // Exactly at the limits the sizes pass.
  EXPECT_EQ(message_of(v_->capture(std::string(2000, 'a'), "https://example.com/" + std::string(8172, 'a'), "e-mail")),
            "");

  v_->lock();
  EXPECT_EQ(message_of(v_->capture("t", "https://example.com", "e-mail")), "Vault 已锁定，请重新解锁");
}

TEST_F(CaptureTest, OriginIsSerialisedAndCredentialsDropped) {
  struct Case {
    const char* url;
    const char* origin;
    const char* name_for_blank_title;
  };
  const Case cases[] = {
      {"HTTPS://User:Secret@Example.COM:443/Path/x?q=1#frag", "https://example.com", "example.com"},
      {"http://example.com:8080/a", "http://example.com:8080", "example.com"},
      {"http://192.168.000.1/", "http://192.168.0.1", "192.168.0.1"},
      {"https://[2001:DB8::1]:8443/", "https://[2001:db8::1]:8443", "[2001:db8::1]"},
      {"https://bücher.example/", "https://xn--bcher-kva.example", "xn--bcher-kva.example"},
  };
  for (const Case& c : cases) {
    auto r = v_->capture(" \t ", c.url, "e-mail");
    ASSERT_TRUE(r.ok()) << c.url << ": " << r.message();
    const domain::Entity* e = find(r->snapshot, r->entityId);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(origin_of(*e), c.origin) << c.url;
    EXPECT_EQ(e->name, c.name_for_blank_title) << c.url;
    std::string all = domain::write_compact(r->snapshot);
    EXPECT_EQ(all.find("Secret"), std::string::npos);
    EXPECT_EQ(all.find("frag"), std::string::npos);
  }
}

TEST_F(CaptureTest, CreatesTheRecordsOnceForEachIdentity) {
  auto first = v_->capture("  My Shop  ", "https://shop.example/cart", "e-mail");
  ASSERT_TRUE(first.ok()) << first.message();
  EXPECT_EQ(first->snapshot.revision, 2u);
  const domain::Entity* account = find(first->snapshot, first->entityId);
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(account->name, "  My Shop  ");
  EXPECT_EQ(account->templateId, "website-account");
  EXPECT_EQ(account->category, "Website Account");
  EXPECT_EQ(account->status, "ACTIVE");
  EXPECT_EQ(account->privacy, "PRIVATE");
  EXPECT_EQ(account->tags, std::vector<std::string>{"captured"});
  EXPECT_EQ(account->createdAt, account->updatedAt);
  ASSERT_EQ(account->fields.size(), 1u);
  const domain::Field& f = account->fields[0];
  EXPECT_EQ(f.entityId, account->id);
  EXPECT_EQ(f.valueType, "url");
  EXPECT_EQ(f.value, json::Value("https://shop.example"));
  EXPECT_TRUE(f.searchable);
  EXPECT_FALSE(f.sourceOfTruth);
  const domain::Relation* link = nullptr;
  for (const auto& r : first->snapshot.relations)
    if (r.sourceId == account->id) link = &r;
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->type, "REGISTERED_WITH");
  EXPECT_EQ(link->targetId, "e-mail");
  EXPECT_EQ(link->createdAt, account->createdAt);
  EXPECT_FALSE(link->note);

  // The same origin and identity again: nothing is saved.
  auto again = v_->capture("Other title", "https://shop.example/other?x=1", "e-mail");
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->entityId, first->entityId);
  EXPECT_EQ(again->snapshot.revision, 2u);

  // Another identity gives a second account for the same origin.
  auto other = v_->capture("My Shop", "https://shop.example/", "e-id");
  ASSERT_TRUE(other.ok());
  EXPECT_NE(other->entityId, first->entityId);
  EXPECT_EQ(other->snapshot.revision, 3u);
  for (const auto& r : other->snapshot.relations)
    if (r.sourceId == other->entityId) {
      EXPECT_EQ(r.type, "AUTHENTICATES_WITH");
    }

  // A long title is cut to its first 200 characters.
  std::string title;
  for (int i = 0; i < 300; ++i) title += "页";
  auto long_title = v_->capture(title, "https://long.example", "e-mail");
  ASSERT_TRUE(long_title.ok()) << long_title.message();
  EXPECT_EQ(find(long_title->snapshot, long_title->entityId)->name, title.substr(0, 600));
}

TEST_F(CaptureTest, AHandMadeAccountWithoutTheLinkIsNotReused) {
  domain::Snapshot s = *v_->load();
  domain::Entity hand = entity("e-hand", "By hand", "Website Account");
  hand.fields.push_back(field("f-hand", "e-hand", "origin", "https://shop.example"));
  s.entities.push_back(hand);
  s = *v_->save(s, {});
  auto r = v_->capture("Shop", "https://shop.example/", "e-mail");
  ASSERT_TRUE(r.ok());
  EXPECT_NE(r->entityId, "e-hand");
  EXPECT_EQ(*find(r->snapshot, "e-hand"), hand);

  // Linked by hand with the right type: that one is found.
  domain::Snapshot t = *v_->load();
  domain::Entity linked = entity("e-linked", "Linked", "Website Account");
  linked.fields.push_back(field("f-linked", "e-linked", "origin", "https://linked.example"));
  t.entities.push_back(linked);
  t.relations.push_back(relation("r-linked", "e-linked", "AUTHENTICATES_WITH", "e-id"));
  t = *v_->save(t, {});
  auto found = v_->capture("x", "https://linked.example/login", "e-id");
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found->entityId, "e-linked");
  EXPECT_EQ(found->snapshot.revision, t.revision);
}

}  // namespace
}  // namespace vault_test
