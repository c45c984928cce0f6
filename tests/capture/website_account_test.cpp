// Recording a website account sent by a browser plug-in page: the checks in
// their order, the origin, the records made, and when an account is found.

#include "capture/website_account.h"

#include <gtest/gtest.h>

#include <string>

#include "domain/records/snapshot_json.h"
#include "support/collection.h"

namespace {

using capture::WebsiteAccount;
using collection::entity;
using collection::find_entity;

// Two identities a page can be linked to, and two that cannot be.
domain::Snapshot identities() {
  domain::Snapshot s;
  s.revision = 1;
  domain::Entity archived = entity("e-archived", "old@example.com");
  archived.status = "ARCHIVED";
  s.entities = {entity("e-mail", "me@example.com"), entity("e-id", "Work login", "Identity"), archived,
                entity("e-phone", "+1 555", "Phone / SIM")};
  return s;
}

core::Outcome<WebsiteAccount> record(std::string_view title, std::string_view url, std::string_view identity,
                                     domain::Snapshot s = identities()) {
  return capture::record_website_account(std::move(s), title, url, identity);
}

std::string message_of(const core::Outcome<WebsiteAccount>& r) { return r ? std::string() : r.message(); }

// The origin field of an account entity.
std::string origin_of(const domain::Entity& e) {
  for (const auto& f : e.fields)
    if (f.key == "origin") return f.value.as_string();
  return "";
}

TEST(WebsiteAccount, RefusalsInTheirOrder) {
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
  };
  for (const Case& c : cases)
    EXPECT_EQ(message_of(record(c.title, c.url, c.identity)), c.message) << c.url.substr(0, 40);

  // Exactly at the limits the sizes pass.
  EXPECT_EQ(message_of(record(std::string(2000, 'a'), "https://example.com/" + std::string(8172, 'a'), "e-mail")), "");
}

TEST(WebsiteAccount, OriginIsSerialisedAndCredentialsDropped) {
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
    auto r = record(" \t ", c.url, "e-mail");
    ASSERT_TRUE(r.ok()) << c.url << ": " << r.message();
    const domain::Entity* e = find_entity(r->snapshot, r->entityId);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(origin_of(*e), c.origin) << c.url;
    EXPECT_EQ(e->name, c.name_for_blank_title) << c.url;
    std::string all = domain::write_compact(r->snapshot);
    EXPECT_EQ(all.find("Secret"), std::string::npos);
    EXPECT_EQ(all.find("frag"), std::string::npos);
  }
}

TEST(WebsiteAccount, CreatesTheRecordsOnceForEachIdentity) {
  auto first = record("  My Shop  ", "https://shop.example/cart", "e-mail");
  ASSERT_TRUE(first.ok()) << first.message();
  EXPECT_TRUE(first->created);
  EXPECT_EQ(first->snapshot.revision, 1u);  // the save raises it
  const domain::Entity* account = find_entity(first->snapshot, first->entityId);
  ASSERT_NE(account, nullptr);
  EXPECT_EQ(&first->snapshot.entities.back(), account);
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
  ASSERT_EQ(first->snapshot.relations.size(), 1u);
  const domain::Relation& link = first->snapshot.relations.back();
  EXPECT_EQ(link.sourceId, account->id);
  EXPECT_EQ(link.type, "REGISTERED_WITH");
  EXPECT_EQ(link.targetId, "e-mail");
  EXPECT_EQ(link.createdAt, account->createdAt);
  EXPECT_FALSE(link.note);
  EXPECT_FALSE(domain::Snapshot::validate(first->snapshot));

  // The same origin and identity again: found, nothing to save.
  const domain::Snapshot after_first = domain::Snapshot::clone(first->snapshot);
  auto again = record("Other title", "https://shop.example/other?x=1", "e-mail", domain::Snapshot::clone(after_first));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->entityId, first->entityId);
  EXPECT_FALSE(again->created);
  EXPECT_EQ(again->snapshot, after_first);

  // Another identity gives a second account for the same origin.
  auto other = record("My Shop", "https://shop.example/", "e-id", domain::Snapshot::clone(after_first));
  ASSERT_TRUE(other.ok());
  EXPECT_TRUE(other->created);
  EXPECT_NE(other->entityId, first->entityId);
  for (const auto& r : other->snapshot.relations)
    if (r.sourceId == other->entityId) {
      EXPECT_EQ(r.type, "AUTHENTICATES_WITH");
    }

  // A long title is cut to its first 200 characters.
  std::string title;
  for (int i = 0; i < 300; ++i) title += "页";
  auto long_title = record(title, "https://long.example", "e-mail");
  ASSERT_TRUE(long_title.ok()) << long_title.message();
  EXPECT_EQ(find_entity(long_title->snapshot, long_title->entityId)->name, title.substr(0, 600));
}

TEST(WebsiteAccount, AHandMadeAccountWithoutTheLinkIsNotReused) {
  domain::Snapshot s = identities();
  domain::Entity hand = entity("e-hand", "By hand", "Website Account");
  hand.fields.push_back(collection::field("f-hand", "e-hand", "origin", "https://shop.example"));
  s.entities.push_back(hand);
  auto r = record("Shop", "https://shop.example/", "e-mail", std::move(s));
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->created);
  EXPECT_NE(r->entityId, "e-hand");
  EXPECT_EQ(*find_entity(r->snapshot, "e-hand"), hand);

  // Linked by hand with the right type: that one is found.
  domain::Snapshot t = identities();
  domain::Entity linked = entity("e-linked", "Linked", "Website Account");
  linked.fields.push_back(collection::field("f-linked", "e-linked", "origin", "https://linked.example"));
  t.entities.push_back(linked);
  t.relations.push_back(collection::relation("r-linked", "e-linked", "AUTHENTICATES_WITH", "e-id"));
  const domain::Snapshot before = domain::Snapshot::clone(t);
  auto found = record("x", "https://linked.example/login", "e-id", std::move(t));
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found->entityId, "e-linked");
  EXPECT_FALSE(found->created);
  EXPECT_EQ(found->snapshot, before);
}

}  // namespace
