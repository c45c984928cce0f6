// The redacted copy for a shared export.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "domain/records/snapshot.h"
#include "support/collection.h"

namespace {

using domain::Snapshot;

// Entities PUBLIC, PRIVATE, SECRET, PRIVATE, with fields of every privacy,
// relations between them and events on each.
Snapshot redaction_fixture() {
  Snapshot s = collection::valid_snapshot();
  s.entities.clear();
  s.relations.clear();
  s.events.clear();
  s.proposals.clear();

  domain::Entity pub = collection::entity("e-pub", "Public site", "Email", "PUBLIC");
  pub.tags = {"web"};
  auto priv_field = collection::field("f-pub-private", "e-pub", "Price", 9);
  priv_field.searchable = true;
  auto pub_field = collection::field("f-pub-public", "e-pub", "Home", "https://example.com/", "url");
  pub_field.privacy = "PUBLIC";
  pub_field.searchable = true;
  pub_field.sourceOfTruth = domain::SourceOfTruth{"VARNEL", std::nullopt, std::nullopt};
  pub.fields = {priv_field, pub_field};

  domain::Entity a = collection::entity("e-a", "Private mail");
  a.tags = {"mail"};
  auto a_public = collection::field("f-a-public", "e-a", "Domain", "example.com");
  a_public.privacy = "PUBLIC";
  auto a_date = collection::field("f-a-date", "e-a", "Opened", "2020-01-01", "date");
  auto a_json = collection::field("f-a-json", "e-a", "Extra", json::Array{1});
  auto a_bool = collection::field("f-a-bool", "e-a", "Verified", true);
  auto a_secret = collection::field("f-a-secret", "e-a", "Recovery", "hidden");
  a_secret.privacy = "SECRET";
  a.fields = {a_public, a_date, a_json, a_bool, a_secret};

  domain::Entity secret = collection::entity("e-secret", "Secret vault", "Email", "SECRET");
  domain::Entity b = collection::entity("e-b", "Private bank");

  s.entities = {pub, a, secret, b};

  auto r1 = collection::relation("r-1", "e-a", "USES", "e-pub");
  r1.note = "private note";
  auto r2 = collection::relation("r-2", "e-b", "USES", "e-pub");
  r2.privacy = "PUBLIC";
  r2.note = "public note";
  auto r3 = collection::relation("r-3", "e-secret", "USES", "e-a");
  auto r4 = collection::relation("r-4", "e-a", "MANAGES", "e-b");
  r4.privacy = "SECRET";
  s.relations = {r1, r2, r3, r4};

  s.events = {collection::event("v-a", "e-a"), collection::event("v-secret", "e-secret"),
              collection::event("v-b", "e-b")};
  for (auto& e : s.events) e.note = "renew in April";
  return s;
}

std::set<std::string> all_ids(const Snapshot& s) {
  std::set<std::string> ids;
  for (const auto& e : s.entities) {
    ids.insert(e.id);
    for (const auto& f : e.fields) ids.insert(f.id);
  }
  for (const auto& r : s.relations) ids.insert(r.id);
  for (const auto& e : s.events) ids.insert(e.id);
  return ids;
}

TEST(SnapshotRedacted, EmptyCollection) {
  Snapshot s;
  s.revision = 5;
  Snapshot copy = Snapshot::redacted(s, true);
  EXPECT_EQ(copy, s);
}

TEST(SnapshotRedacted, Masked) {
  Snapshot s = redaction_fixture();
  ASSERT_FALSE(Snapshot::validate(s));
  Snapshot copy = Snapshot::redacted(s, true);

  EXPECT_EQ(copy.revision, s.revision);
  EXPECT_TRUE(copy.captures.empty());
  EXPECT_TRUE(copy.proposals.empty());
  EXPECT_FALSE(copy.aiConfig);
  EXPECT_FALSE(copy.cloudSession);

  ASSERT_EQ(copy.entities.size(), 3u);
  const auto& pub = copy.entities[0];
  const auto& a = copy.entities[1];
  const auto& b = copy.entities[2];
  EXPECT_EQ(pub.name, "Public site");
  EXPECT_EQ(pub.tags, std::vector<std::string>{"web"});
  EXPECT_EQ(a.name, "Asset 2");
  EXPECT_TRUE(a.tags.empty());
  EXPECT_EQ(b.name, "Asset 3");  // numbered after removing the SECRET entity
  EXPECT_EQ(a.category, "Email");
  EXPECT_EQ(a.privacy, "PRIVATE");
  EXPECT_EQ(a.createdAt, s.entities[1].createdAt);

  // A PRIVATE field of a PUBLIC entity is masked; a PUBLIC field keeps its
  // value and search flag, but loses its source of truth.
  ASSERT_EQ(pub.fields.size(), 2u);
  EXPECT_EQ(pub.fields[0].value, json::Value(0));
  EXPECT_TRUE(pub.fields[0].value.is_unsigned());
  EXPECT_FALSE(pub.fields[0].searchable);
  EXPECT_EQ(pub.fields[1].value, json::Value("https://example.com/"));
  EXPECT_TRUE(pub.fields[1].searchable);
  EXPECT_FALSE(pub.fields[1].sourceOfTruth);

  ASSERT_EQ(a.fields.size(), 4u);  // the SECRET field is gone
  EXPECT_EQ(a.fields[0].value, json::Value("example.com"));
  EXPECT_EQ(a.fields[1].value, json::Value(""));
  EXPECT_TRUE(a.fields[2].value.is_null());
  EXPECT_EQ(a.fields[3].value, json::Value(false));
  EXPECT_EQ(a.fields[1].key, "Opened");
  EXPECT_EQ(a.fields[1].valueType, "date");

  // Relations: r-1 (private, note removed) and r-2 (public, note kept).
  ASSERT_EQ(copy.relations.size(), 2u);
  EXPECT_FALSE(copy.relations[0].note);
  EXPECT_EQ(copy.relations[1].note, "public note");
  EXPECT_EQ(copy.relations[0].sourceId, a.id);
  EXPECT_EQ(copy.relations[0].targetId, pub.id);
  EXPECT_EQ(copy.relations[1].sourceId, b.id);

  EXPECT_TRUE(copy.events.empty());
  EXPECT_FALSE(Snapshot::validate(copy));
}

TEST(SnapshotRedacted, UnmaskedKeepsPrivateRecordsWhole) {
  Snapshot s = redaction_fixture();
  Snapshot copy = Snapshot::redacted(s, false);

  ASSERT_EQ(copy.entities.size(), 3u);
  EXPECT_EQ(copy.entities[1].name, "Private mail");
  EXPECT_EQ(copy.entities[1].tags, std::vector<std::string>{"mail"});
  ASSERT_EQ(copy.entities[1].fields.size(), 4u);
  EXPECT_EQ(copy.entities[1].fields[3].value, json::Value(true));
  EXPECT_FALSE(copy.entities[0].fields[1].sourceOfTruth);
  for (const auto& e : copy.entities)
    for (const auto& f : e.fields) EXPECT_EQ(f.entityId, e.id);

  ASSERT_EQ(copy.relations.size(), 2u);
  EXPECT_EQ(copy.relations[0].note, "private note");

  // Events of every entity that is not SECRET stay, with their notes.
  ASSERT_EQ(copy.events.size(), 2u);
  EXPECT_EQ(copy.events[0].entityId, copy.entities[1].id);
  EXPECT_EQ(copy.events[1].entityId, copy.entities[2].id);
  EXPECT_EQ(copy.events[0].note, "renew in April");

  // Every id is new, and two copies share none.
  std::set<std::string> old_ids = all_ids(s);
  std::set<std::string> first = all_ids(copy);
  for (const auto& id : first) {
    EXPECT_EQ(id.size(), 36u);
    EXPECT_FALSE(old_ids.contains(id));
  }
  std::set<std::string> second = all_ids(Snapshot::redacted(s, false));
  for (const auto& id : second) EXPECT_FALSE(first.contains(id));
  EXPECT_FALSE(Snapshot::validate(copy));
  // The input is unchanged.
  EXPECT_EQ(s, redaction_fixture());
}

}  // namespace
