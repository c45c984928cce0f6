// The three-way merge, the portable copy and the comparison of collections.

#include "sync/merge.h"

#include <gtest/gtest.h>

#include "support/collection.h"

namespace {

using collection::entity;
using collection::with_entities;
using corvanta::sync::equal;
using corvanta::sync::merge;
using corvanta::sync::portable;

using Version = std::optional<std::string>;  // an entity's name; none: absent

// Builds one side of a three-way merge from a single optional name: an empty snapshot when the
// name is absent, otherwise a snapshot holding only entity "e1" with that name, so each table row
// can describe a side by one value.
domain::Snapshot side(const Version& name) {
  if (!name) return {};
  return with_entities({entity("e1", *name)});
}

// Reads the merged result back the same way: nullopt when no entity survived, otherwise the name
// of the first entity, which can only be "e1" here.
Version kept_name(const domain::Snapshot& s) {
  if (s.entities.empty()) return std::nullopt;
  return s.entities.front().name;
}

// Runs each of the 13 rows under no strategy, "local" and "remote", which makes 39 merges. The
// kept entity depends only on whether "remote" was chosen, but the expected labels are the same
// for all three. Where both sides hold the entity, the label is the local name (for example base
// "C", local "A", remote "B" gives label "A"). Where only one side holds it, the label is that
// side's name.
TEST(Merge, DecisionTableWithEveryStrategy) {
  struct Row {
    const char* what;
    Version base, local, remote;
    Version kept_local;   // kept with no strategy and with "local"
    Version kept_remote;  // kept with "remote"
    std::vector<std::string> labels;
  };
  // A default-constructed optional, which stands for an entity that is absent on that side.
  const Version none;
  const std::vector<Row> rows = {
      {"absent on both sides", "A", none, none, none, none, {}},
      {"created remotely", none, none, "A", "A", "A", {}},
      {"deleted locally, unchanged remotely", "A", none, "A", none, none, {}},
      {"deleted locally, changed remotely", "A", none, "B", none, "B", {"B"}},
      {"created locally", none, "A", none, "A", "A", {}},
      {"deleted remotely, unchanged locally", "A", "A", none, none, none, {}},
      {"changed locally, deleted remotely", "A", "B", none, "B", none, {"B"}},
      {"same on both sides", "C", "A", "A", "A", "A", {}},
      {"same on both sides, no base", none, "A", "A", "A", "A", {}},
      {"created on both sides differently", none, "A", "B", "A", "B", {"A"}},
      {"changed remotely only", "A", "A", "B", "B", "B", {}},
      {"changed locally only", "B", "A", "B", "A", "A", {}},
      {"changed on both sides differently", "C", "A", "B", "A", "B", {"A"}},
  };
  for (const Row& row : rows) {
    for (const std::optional<std::string>& strategy :
         {std::optional<std::string>(), std::optional<std::string>("local"), std::optional<std::string>("remote")}) {
      // Adds the row text and the strategy to any failure message, since every case runs inside
      // one test.
      SCOPED_TRACE(std::string(row.what) + " / " + strategy.value_or("no strategy"));
      auto result = merge(side(row.base), side(row.local), side(row.remote), strategy);
      ASSERT_TRUE(result.ok()) << result.message();
      // An optional that holds no value compares unequal to "remote", so the no-strategy case is
      // checked against kept_local.
      EXPECT_EQ(kept_name(result->snapshot), strategy == "remote" ? row.kept_remote : row.kept_local);
      EXPECT_EQ(result->labels, row.labels);
    }
  }
}

// Each row merges against an empty base. Both sides therefore created the record differently, and
// each row should give exactly one conflict label.
TEST(Merge, ConflictLabels) {
  // "名" takes three bytes in UTF-8, so this name is 300 bytes long. The expected label is its
  // first 240 bytes, which is 80 characters. This shows the cut counts characters, not bytes.
  const std::string long_name = [] {
    std::string s;
    for (int i = 0; i < 100; ++i) s += "名";
    return s;
  }();
  struct Row {
    const char* what;
    domain::Snapshot local, remote;
    std::string label;
  };
  // Both sides hold the same two entities and the same relation id, and only the note differs. The
  // conflict therefore lies on the relation alone.
  auto with_relation = [](std::string note) {
    domain::Snapshot s = with_entities({entity("a", "A"), entity("b", "B")});
    s.relations.push_back(collection::relation("rel-1", "a", "RELATED_TO", "b"));
    s.relations.back().note = std::move(note);
    return s;
  };
  auto with_capture = [](std::string text) {
    domain::Snapshot s;
    s.captures.push_back(collection::capture_record("cap-1", std::move(text), "DISMISSED"));
    return s;
  };
  // A record marked SECRET on either side is labelled by its id, not by its name, even when only
  // the remote copy carries the mark.
  const std::vector<Row> rows = {
      {"long names are cut to 80 characters", with_entities({entity("e1", long_name)}),
       with_entities({entity("e1", "other")}), long_name.substr(0, 80 * 3)},
      {"an empty name gives an empty label", with_entities({entity("e1", "")}), with_entities({entity("e1", "x")}), ""},
      {"a relation is named by its id", with_relation("one"), with_relation("two"), "rel-1"},
      {"a capture is named by its text", with_capture("一段文字"), with_capture("另一段"), "一段文字"},
      {"a SECRET entity is named by its id", with_entities({entity("e1", "银行卡", "Email", "SECRET")}),
       with_entities({entity("e1", "银行卡 2", "Email", "SECRET")}), "e1"},
      {"SECRET on the other side only", with_entities({entity("e1", "银行卡")}),
       with_entities({entity("e1", "银行卡", "Email", "SECRET")}), "e1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // With "remote" the kept records stay valid, so the label is the only one.
    auto result = merge({}, row.local, row.remote, std::string("remote"));
    ASSERT_TRUE(result.ok()) << result.message();
    EXPECT_EQ(result->labels, std::vector<std::string>{row.label});
  }
}

// Local adds a relation to "b" while remote deletes "b", so a record-by-record merge would leave a
// relation pointing at a missing entity. The merge then keeps the chosen side whole and reports
// one collection-wide label instead of record names.
TEST(Merge, BrokenMergedCollectionFallsBackToTheChosenSide) {
  domain::Snapshot base = with_entities({entity("a", "A"), entity("b", "B")});
  domain::Snapshot local = base;
  local.relations.push_back(collection::relation("rel-1", "a", "RELATED_TO", "b"));  // added here
  domain::Snapshot remote = with_entities({entity("a", "A")});                       // b deleted there

  auto kept = merge(base, local, remote, std::nullopt);
  ASSERT_TRUE(kept.ok()) << kept.message();
  EXPECT_EQ(kept->labels, std::vector<std::string>{"关联或提案冲突：关系引用了不存在的实体"});
  EXPECT_EQ(kept->snapshot, local);

  auto theirs = merge(base, local, remote, std::string("remote"));
  ASSERT_TRUE(theirs.ok()) << theirs.message();
  EXPECT_EQ(theirs->labels, kept->labels);
  EXPECT_EQ(theirs->snapshot, remote);
}

// Both inputs hold the same entities in different orders, and they differ only in revision and
// device records. The result has no labels, its entities are sorted by id to a, m, z, its revision
// is zero, and it carries neither side's aiConfig or cloudSession.
TEST(Merge, OutputIsSortedPortableAndFreeOfDeviceRecords) {
  domain::Snapshot local = with_entities({entity("z", "Z"), entity("a", "A"), entity("m", "M")});
  local.revision = 41;
  local.aiConfig = ai::AiConfig{"ollama", "http://127.0.0.1:11434", "one", "", "prompt"};
  local.cloudSession = cloud::CloudSession{"t-0123456789abcdefghij", "me@example.com", 7};
  domain::Snapshot remote = with_entities({entity("m", "M"), entity("z", "Z"), entity("a", "A")});
  remote.revision = 3;
  remote.aiConfig = ai::AiConfig{"openai-compatible", "https://example.com/v1", "two", "k", "json_object"};

  auto result = merge({}, local, remote, std::nullopt);
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_TRUE(result->labels.empty());
  const domain::Snapshot& m = result->snapshot;
  ASSERT_EQ(m.entities.size(), 3u);
  EXPECT_EQ(m.entities[0].id, "a");
  EXPECT_EQ(m.entities[1].id, "m");
  EXPECT_EQ(m.entities[2].id, "z");
  EXPECT_EQ(m.revision, 0u);
  EXPECT_FALSE(m.aiConfig.has_value());
  EXPECT_FALSE(m.cloudSession.has_value());
}

// Returns a changed copy: revision 0 and no aiConfig or cloudSession, with the entities kept as
// they were.
TEST(Portable, DropsDeviceRecordsAndRevisionOnly) {
  domain::Snapshot s = with_entities({entity("a", "A")});
  s.revision = 9;
  s.aiConfig = ai::AiConfig{"ollama", "http://127.0.0.1:11434", "one", "", "prompt"};
  s.cloudSession = cloud::CloudSession{"t-0123456789abcdefghij", "", 1};
  domain::Snapshot p = portable(s);
  EXPECT_EQ(p.revision, 0u);
  EXPECT_FALSE(p.aiConfig || p.cloudSession);
  EXPECT_EQ(p.entities, s.entities);
  EXPECT_EQ(s.revision, 9u);  // the input is untouched
  EXPECT_TRUE(s.aiConfig && s.cloudSession);
}

// Two collections count as equal when their records match, whatever their order, revision,
// aiConfig or cloudSession.
TEST(Equal, IgnoresRecordOrderRevisionAndDeviceRecords) {
  domain::Snapshot a = with_entities({entity("a", "A"), entity("b", "B")});
  a.relations = {collection::relation("r1", "a", "RELATED_TO", "b"),
                 collection::relation("r2", "b", "RELATED_TO", "a")};
  a.revision = 5;
  a.aiConfig = ai::AiConfig{"ollama", "http://127.0.0.1:11434", "one", "", "prompt"};
  domain::Snapshot b = with_entities({entity("b", "B"), entity("a", "A")});
  b.relations = {collection::relation("r2", "b", "RELATED_TO", "a"),
                 collection::relation("r1", "a", "RELATED_TO", "b")};
  b.cloudSession = cloud::CloudSession{"t-0123456789abcdefghij", "", 1};

  auto same = equal(a, b);
  ASSERT_TRUE(same.ok());
  EXPECT_TRUE(*same);

  // After the reorder, b.entities[1] is entity "a", so renaming it makes a real record difference.
  b.entities[1].name = "A2";
  auto changed = equal(a, b);
  ASSERT_TRUE(changed.ok());
  EXPECT_FALSE(*changed);

  domain::Snapshot c = a;
  // Dropping relation r2 leaves c with one relation fewer than a, which equal must report as a
  // difference.
  c.relations.pop_back();
  EXPECT_FALSE(*equal(a, c));
}

}  // namespace
