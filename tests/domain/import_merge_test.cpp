// Reading an export file and merging an import into the current collection.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "domain/import.h"
#include "domain/records/snapshot_json.h"
#include "support/collection.h"

namespace {

using domain::Snapshot;

// Wraps a snapshot in the export envelope and writes it pretty-printed; format and version can be
// changed to build files the reader must refuse.
std::string file_text(const Snapshot& s, std::string_view format = "tovik-varnel", std::uint32_t version = 1) {
  return domain::write_pretty(domain::VarnelFile{std::string(format), version, s});
}

// The current collection: two entities with a relation and an event.
Snapshot current() {
  Snapshot s = collection::valid_snapshot();
  return s;
}

// An import of one new entity, linked to the current account and with an
// event.
Snapshot incoming() {
  // Every id here is new, and the relation and the event refer only to entities inside this
  // import.
  Snapshot s;
  s.entities = {collection::entity("e-new", "New mail")};
  s.relations = {collection::relation("r-new", "e-new", "USES", "e-new-2")};
  s.entities.push_back(collection::entity("e-new-2", "Other"));
  s.events = {collection::event("v-new", "e-new")};
  return s;
}

TEST(ParseImport, FileChecksInOrder) {
  Snapshot s = collection::valid_snapshot();
  s.cloudSession.reset();
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  // A copy with one entity in an unknown status, so only the collection's own rules can refuse the
  // file.
  Snapshot bad = s;
  bad.entities[0].status = "gone";
  // Malformed JSON, trailing text, an unknown key and a version that is not a whole non-negative
  // number all give the same syntax message. A wrong version or format name gives the
  // unsupported-version message. Only a well-formed file reaches the collection check.
  const Case cases[] = {
      {"not JSON", "{", "不是有效 Varnel JSON；请检查文件格式"},
      {"text after the value", file_text(s) + "\n}", "不是有效 Varnel JSON；请检查文件格式"},
      {"unknown key", R"({"format":"tovik-varnel","version":1,"snapshot":[0,[],[],[]],"x":1})",
       "不是有效 Varnel JSON；请检查文件格式"},
      {"version -1", R"({"format":"tovik-varnel","version":-1,"snapshot":[0,[],[],[]]})",
       "不是有效 Varnel JSON；请检查文件格式"},
      {"version 1.5", R"({"format":"tovik-varnel","version":1.5,"snapshot":[0,[],[],[]]})",
       "不是有效 Varnel JSON；请检查文件格式"},
      {"version 2", file_text(s, "tovik-varnel", 2), "不支持的 Varnel 文件版本"},
      {"other format", file_text(s, "tovik-varnel-backup"), "不支持的 Varnel 文件版本"},
      {"invalid collection", file_text(bad), "无效资产状态"},
  };
  for (const Case& c : cases) {
    auto result = domain::parse_import(c.text);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.message(), c.message) << c.name;
  }

  // A trailing newline after the value is accepted, unlike the trailing brace above.
  auto read = domain::parse_import(file_text(s) + "\n");
  ASSERT_TRUE(read.ok()) << read.message();
  // Captures, proposal records and model settings stay in the result.
  EXPECT_EQ(*read, s);
}

TEST(ParseImport, SizeLimit) {
  std::string text = file_text(Snapshot{});
  // Pads with spaces to exactly max_import_bytes. 33554432 is 32 × 1024 × 1024, so a file of that
  // size passes and one more byte is refused.
  std::string exact = text + std::string(domain::max_import_bytes - text.size(), ' ');
  ASSERT_EQ(exact.size(), 33554432u);
  EXPECT_TRUE(domain::parse_import(exact).ok());
  auto over = domain::parse_import(exact + " ");
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.message(), "导入文件超过 32 MiB");
}

TEST(SnapshotMerge, IntoItselfChangesNothing) {
  Snapshot s = current();
  // Each imported record has the same id and content as a current one, so it counts as already
  // present and nothing is appended.
  auto merged = Snapshot::merge(s, s);
  ASSERT_TRUE(merged.ok()) << merged.message();
  EXPECT_EQ(*merged, s);
}

TEST(SnapshotMerge, IntoAnEmptyCollectionAppendsInFileOrder) {
  Snapshot empty;
  // A nonzero revision shows that the result's revision comes from the current side.
  empty.revision = 3;
  Snapshot in = current();
  auto merged = Snapshot::merge(empty, in);
  ASSERT_TRUE(merged.ok()) << merged.message();
  EXPECT_EQ(merged->entities, in.entities);
  EXPECT_EQ(merged->relations, in.relations);
  EXPECT_EQ(merged->events, in.events);
  // Only entities, relations and events come from the import.
  EXPECT_EQ(merged->revision, 3u);
  EXPECT_TRUE(merged->captures.empty());
  EXPECT_TRUE(merged->proposals.empty());
  EXPECT_FALSE(merged->aiConfig);
  EXPECT_FALSE(merged->cloudSession);
}

TEST(SnapshotMerge, KeepsTheCurrentCarriedRecords) {
  Snapshot cur = current();
  Snapshot in = incoming();
  in.revision = 99;
  in.aiConfig = ai::AiConfig{"openai-compatible", "https://api.example.com/v1", "m", "", "prompt"};
  in.captures = {capture::Capture{"c-9", "text", "voice", "2026-01-01", "PENDING"}};
  auto merged = Snapshot::merge(cur, in);
  ASSERT_TRUE(merged.ok()) << merged.message();
  EXPECT_EQ(merged->revision, cur.revision);
  EXPECT_EQ(merged->captures, cur.captures);
  EXPECT_EQ(merged->proposals, cur.proposals);
  EXPECT_EQ(merged->aiConfig, cur.aiConfig);
  EXPECT_EQ(merged->cloudSession, cur.cloudSession);
  // The two current entities come first, then the two imported ones in file order.
  ASSERT_EQ(merged->entities.size(), 4u);
  EXPECT_EQ(merged->entities[2].id, "e-new");
  EXPECT_EQ(merged->entities[3].id, "e-new-2");
  ASSERT_EQ(merged->relations.size(), 2u);
  ASSERT_EQ(merged->events.size(), 2u);
}

TEST(SnapshotMerge, SameTripleUnderANewIdIsDropped) {
  Snapshot cur = current();
  Snapshot in = cur;
  // Same from, type and to as the current relation, under a new id, note and privacy. It matches
  // by triple, so it is dropped rather than added or reported as a conflict.
  in.relations[0].id = "r-other";
  in.relations[0].note = "different note";
  in.relations[0].privacy = "PUBLIC";
  auto merged = Snapshot::merge(cur, in);
  ASSERT_TRUE(merged.ok()) << merged.message();
  EXPECT_EQ(merged->relations, cur.relations);
}

TEST(SnapshotMerge, RepeatedEventUnderANewIdIsAdded) {
  Snapshot cur = current();
  Snapshot in = cur;
  // Events have no triple match, so the same event under a new id is appended after the current
  // one.
  in.events[0].id = "v-other";
  auto merged = Snapshot::merge(cur, in);
  ASSERT_TRUE(merged.ok()) << merged.message();
  ASSERT_EQ(merged->events.size(), 2u);
  EXPECT_EQ(merged->events[1].id, "v-other");
}

TEST(SnapshotMerge, SameIdConflicts) {
  struct Case {
    const char* name;
    std::function<void(Snapshot&)> change;
    const char* message;
  };
  // Any difference under a shared id is a conflict, including tag order and a field value set to a
  // double. Each record kind has its own message, and an import that fails its own checks gives
  // that check's message.
  const Case cases[] = {
      {"entity updatedAt", [](Snapshot& s) { s.entities[0].updatedAt = "2026-03-02T00:00:00+00:00"; },
       "导入 ID 与现有数据冲突；请先备份或导入空库"},
      {"entity tag order", [](Snapshot& s) { std::swap(s.entities[0].tags[0], s.entities[0].tags[1]); },
       "导入 ID 与现有数据冲突；请先备份或导入空库"},
      {"field value 1 against 1.0", [](Snapshot& s) { s.entities[0].fields[1].value = 15.0; },
       "导入 ID 与现有数据冲突；请先备份或导入空库"},
      {"relation note", [](Snapshot& s) { s.relations[0].note = "changed"; }, "导入关系 ID 冲突"},
      {"event status", [](Snapshot& s) { s.events[0].status = "DONE"; }, "导入事件 ID 冲突"},
      {"invalid import", [](Snapshot& s) { s.events[0].type = "gone"; }, "未知事件类型"},
  };
  for (const Case& c : cases) {
    Snapshot cur = current();
    Snapshot in = cur;
    c.change(in);
    auto merged = Snapshot::merge(cur, in);
    ASSERT_FALSE(merged.ok()) << c.name;
    EXPECT_EQ(merged.message(), c.message) << c.name;
  }
}

TEST(SnapshotMerge, AnAddedIdUsedByAnotherKindFailsTheFinalCheck) {
  Snapshot cur = current();
  Snapshot in;
  // The current collection already uses r-1 for a relation. The import alone passes validate, so
  // only the check of the merged collection catches the clash.
  in.entities = {collection::entity("r-1", "Clash")};  // valid on its own
  ASSERT_FALSE(Snapshot::validate(in));
  auto merged = Snapshot::merge(cur, in);
  ASSERT_FALSE(merged.ok());
  EXPECT_EQ(merged.message(), "缺失或重复 ID");
}

TEST(ImportCounts, DuplicatesByIdAndByTriple) {
  Snapshot cur = current();
  Snapshot in;
  in.entities = {cur.entities[0], cur.entities[1], collection::entity("e-3", "Third")};
  in.entities[1].name = "renamed";  // same id, different content: still a duplicate
  domain::Relation same_triple = cur.relations[0];
  same_triple.id = "r-new";
  domain::Relation same_id = collection::relation("r-1", "e-3", "USES", "e-mail");
  domain::Relation fresh = collection::relation("r-9", "e-3", "OWNS", "e-mail");
  in.relations = {same_triple, same_id, fresh};
  in.events = {cur.events[0], collection::event("v-9", "e-3")};

  // Traced: two entities match by id (the renamed one too), so 2 of 3. same_triple matches by
  // triple and same_id by id r-1, so 2 of 3 relations. One event matches by id, so 1 of 2.
  domain::ImportCounts counts = domain::count_import(cur, in);
  EXPECT_EQ(counts.entityCount, 3u);
  EXPECT_EQ(counts.relationCount, 3u);
  EXPECT_EQ(counts.eventCount, 2u);
  EXPECT_EQ(counts.duplicateEntityCount, 2u);
  EXPECT_EQ(counts.duplicateRelationCount, 2u);
  EXPECT_EQ(counts.duplicateEventCount, 1u);

  // A relation matching by id and by triple counts once.
  domain::ImportCounts self = domain::count_import(cur, cur);
  // Each current relation matches itself both by id and by triple but is counted once.
  EXPECT_EQ(self.duplicateRelationCount, cur.relations.size());
  EXPECT_EQ(self.duplicateEntityCount, cur.entities.size());
}

}  // namespace
