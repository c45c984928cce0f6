// Version stamps at staging and the guard of revisions and confirmations.

#include "capture/staging.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/collection.h"

namespace {

using namespace capture;

TEST(StageVersions, StampsAndRefusals) {
  struct Row {
    const char* name;
    std::function<void(domain::Snapshot&, Proposal&)> build;
    const char* message;
  };
  const Row rows[] = {
      {"update without id",
       [](auto&, Proposal& p) {
         p.entitiesToUpdate = {collection::update("e-gmail", "G", "Email", "x")};
         p.entitiesToUpdate[0].id.reset();
       },
       "待更新实体不存在"},
      {"update of a SECRET entity",
       [](auto&, Proposal& p) { p.entitiesToUpdate = {collection::update("e-vault", "V", "Server", "x")}; },
       "待更新实体不存在"},
      {"deletion of a SECRET entity",
       [](auto&, Proposal& p) { p.entitiesToDelete = {collection::drop("e-vault", "x")}; }, "待删除实体不存在"},
      {"update given another version",
       [](auto&, Proposal& p) {
         p.entitiesToUpdate = {collection::update("e-gmail", "G", "Email", "x")};
         p.entitiesToUpdate[0].expectedUpdatedAt = "2026-03-01T08:05:09.12Z";
       },
       "记忆已变化，请重新解析"},
      {"deletion given another version",
       [](auto&, Proposal& p) {
         p.entitiesToDelete = {collection::drop("e-gmail", "x")};
         p.entitiesToDelete[0].expectedUpdatedAt = "old";
       },
       "待删除记忆已变化，请重新解析"},
      {"updates are looked at before deletions",
       [](domain::Snapshot& s, Proposal& p) {
         s.entities.clear();
         p.entitiesToUpdate = {collection::update("e-gmail", "G", "Email", "x")};
         p.entitiesToDelete = {collection::drop("e-gmail", "x")};
       },
       "待更新实体不存在"},
  };
  for (const Row& row : rows) {
    domain::Snapshot s = collection::capture_snapshot();
    Proposal p;
    row.build(s, p);
    EXPECT_EQ(stage_versions(s.entities, p).value_or("<passed>"), row.message) << row.name;
  }

  domain::Snapshot s = collection::capture_snapshot();
  s.entities[1].updatedAt = "2026-05-05T00:00:00Z";
  Proposal p;
  p.entitiesToUpdate = {collection::update("e-gmail", "G", "Email", "x"),
                        collection::update("e-phone", "P", "Phone / SIM", "x")};
  p.entitiesToUpdate[1].expectedUpdatedAt.reset();
  p.entitiesToDelete = {collection::drop("e-card", "x")};
  p.relationsToDelete = {ProposedRemoval{"r-gmail-phone", std::string("kept as given"), "x"}};
  p.eventsToDelete = {collection::drop("ev-card", "x")};
  ASSERT_FALSE(stage_versions(s.entities, p));
  EXPECT_EQ(p.entitiesToUpdate[0].expectedUpdatedAt, std::optional<std::string>(collection::kVersion));
  EXPECT_EQ(p.entitiesToUpdate[1].expectedUpdatedAt, std::optional<std::string>("2026-05-05T00:00:00Z"));
  EXPECT_EQ(p.entitiesToDelete[0].expectedUpdatedAt, std::optional<std::string>(collection::kVersion));
  EXPECT_EQ(p.relationsToDelete[0].expectedUpdatedAt, std::optional<std::string>("kept as given"));
  EXPECT_FALSE(p.eventsToDelete[0].expectedUpdatedAt);
}

TEST(GuardStaged, TargetsVersionsAndBaseRevision) {
  // Staged: one update, one entity deletion, one relation deletion; saved
  // at revision 10.
  ProposalRecord record;
  record.baseRevision = 10;
  record.content.entitiesToUpdate = {collection::update("e-gmail", "G", "Email", "x")};
  record.content.entitiesToDelete = {collection::drop_entity("e-card", "x")};
  record.content.relationsToDelete = {collection::drop("r-gmail-phone", "x")};

  struct Row {
    const char* name;
    std::uint64_t revision;
    std::function<void(Proposal&)> edit;
    const char* message;
  };
  const Row rows[] = {
      {"unchanged", 10, [](Proposal&) {}, nullptr},
      {"unchanged after another save", 11, [](Proposal&) {}, "记忆库已变化，请重新解析后确认删除"},
      {"deletions dropped after another save", 11,
       [](Proposal& p) {
         p.entitiesToDelete.clear();
         p.relationsToDelete.clear();
       },
       nullptr},
      {"update dropped", 11,
       [](Proposal& p) {
         p.entitiesToUpdate.clear();
         p.entitiesToDelete.clear();
         p.relationsToDelete.clear();
       },
       nullptr},
      {"attribute removal needs the base revision", 11,
       [](Proposal& p) {
         p.entitiesToDelete.clear();
         p.relationsToDelete.clear();
         p.entitiesToUpdate[0].attributesToRemove = {"Address"};
       },
       "记忆库已变化，请重新解析后确认删除"},
      {"attribute removal in a create does not", 11,
       [](Proposal& p) {
         p.entitiesToDelete.clear();
         p.relationsToDelete.clear();
         p.entitiesToCreate = {collection::create("n", "N", "Email", "x")};
         p.entitiesToCreate[0].attributesToRemove = {"Address"};
       },
       nullptr},
      {"update target added", 10,
       [](Proposal& p) { p.entitiesToUpdate.push_back(collection::update("e-phone", "P", "Phone / SIM", "x")); },
       "修改目标已变化，请重新解析"},
      {"update version changed", 10,
       [](Proposal& p) { p.entitiesToUpdate[0].expectedUpdatedAt = "2026-03-01T08:05:09.12Z"; },
       "提案版本已变化，请重新解析"},
      {"update version removed", 10, [](Proposal& p) { p.entitiesToUpdate[0].expectedUpdatedAt.reset(); },
       "提案版本已变化，请重新解析"},
      {"other wording of an update", 10,
       [](Proposal& p) {
         p.entitiesToUpdate[0].name = "other";
         p.entitiesToDelete[0].evidence = "other";
       },
       nullptr},
      {"entity deletion version changed", 10, [](Proposal& p) { p.entitiesToDelete[0].expectedUpdatedAt.reset(); },
       "删除目标或版本已变化，请重新解析"},
      {"relation deletion added", 10, [](Proposal& p) { p.relationsToDelete.push_back(collection::drop("r-x", "x")); },
       "删除目标或版本已变化，请重新解析"},
      {"relation deletion added, base stale", 11,
       [](Proposal& p) { p.relationsToDelete.push_back(collection::drop("r-x", "x")); },
       "记忆库已变化，请重新解析后确认删除"},
      {"event deletion added", 10, [](Proposal& p) { p.eventsToDelete = {collection::drop("ev-card", "x")}; },
       "删除目标或版本已变化，请重新解析"},
  };
  for (const Row& row : rows) {
    domain::Snapshot s = collection::capture_snapshot();
    s.revision = row.revision;
    Proposal edited = record.content;
    row.edit(edited);
    core::Check got = guard_staged(s, record, edited);
    if (row.message)
      EXPECT_EQ(got.value_or("<passed>"), row.message) << row.name;
    else
      EXPECT_FALSE(got) << row.name << ": " << *got;
  }

  ProposalRecord unstamped = record;
  unstamped.baseRevision.reset();
  EXPECT_EQ(guard_staged(collection::capture_snapshot(), unstamped, record.content).value_or(""),
            "记忆库已变化，请重新解析后确认删除");
}

}  // namespace
