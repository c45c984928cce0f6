// Removal validation: the captured words, versions, SECRET records and
// conflicts that decide whether a proposal may delete something.

#include "capture/removals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "support/collection.h"

namespace {

using namespace capture;
using collection::drop;
using collection::drop_entity;

// A named case whose build step may change both the snapshot and the proposal before validation.
struct Row {
  const char* name;
  const char* text;
  std::function<void(domain::Snapshot&, Proposal&)> build;
  const char* message;  // nullptr: passes
};

// The snapshot is built from the row's own text, so the text given to validation and the snapshot
// stay in step.
void run(const Row& row) {
  domain::Snapshot s = collection::capture_snapshot(row.text);
  Proposal p;
  row.build(s, p);
  // A pass reads as "<passed>", so a row expecting a message still gets a readable failure.
  core::Outcome<RemovalTargets> got = validate_removals(s, row.text, p);
  if (row.message)
    EXPECT_EQ(got ? std::string("<passed>") : got.message(), row.message) << row.name;
  else
    EXPECT_TRUE(got) << row.name << ": " << got.message();
}

// The rows also show check order. Naming is checked before the version: an unversioned drop in an
// unnamed clause fails on naming. A SECRET entity reports the same message as a missing one.
TEST(ValidateRemovals, EntityDeletions) {
  const Row rows[] = {
      {"named, at its version", "删除 Gmail 主邮箱",
       [](auto&, Proposal& p) { p.entitiesToDelete = {drop_entity("e-gmail", "删除")}; }, nullptr},
      {"blank evidence", "删除 Gmail 主邮箱",
       [](auto&, Proposal& p) { p.entitiesToDelete = {drop_entity("e-gmail", " ")}; }, "提案缺少原文依据"},
      {"blank id", "删除 Gmail 主邮箱", [](auto&, Proposal& p) { p.entitiesToDelete = {drop_entity(" ", "删除")}; },
       "提案内容缺失或过长"},
      {"no such entity", "删除 Gmail 主邮箱",
       [](auto&, Proposal& p) { p.entitiesToDelete = {drop_entity("e-none", "删除")}; }, "待删除记忆不存在或不可访问"},
      {"SECRET entity", "删除 Vault Server",
       [](auto&, Proposal& p) { p.entitiesToDelete = {drop_entity("e-vault", "删除")}; }, "待删除记忆不存在或不可访问"},
      {"not named, whatever the version", "删除旧卡",
       [](auto&, Proposal& p) { p.entitiesToDelete = {drop("e-gmail", "删除")}; },
       "停用不等于删除；请明确说出要删除的记忆名称"},
      {"named in a clause without delete wording", "删除旧卡，Gmail 主邮箱停用",
       [](auto&, Proposal& p) { p.entitiesToDelete = {drop_entity("e-gmail", "删除")}; },
       "停用不等于删除；请明确说出要删除的记忆名称"},
      {"unlink wording is no delete", "解绑 Gmail 主邮箱",
       [](auto&, Proposal& p) { p.entitiesToDelete = {drop_entity("e-gmail", "解绑")}; },
       "停用不等于删除；请明确说出要删除的记忆名称"},
      {"no version", "删除 Gmail 主邮箱", [](auto&, Proposal& p) { p.entitiesToDelete = {drop("e-gmail", "删除")}; },
       "删除缺少版本信息，请重新解析"},
      {"stale version", "删除 Gmail 主邮箱",
       [](auto&, Proposal& p) {
         // Sets an expected version differing from the stored one, so the deletion is rejected as
         // stale.
         p.entitiesToDelete = {drop_entity("e-gmail", "删除")};
         p.entitiesToDelete[0].expectedUpdatedAt = "2026-03-01T08:05:09.12Z";
       },
       "待删除记忆已变化，请重新解析"},
      {"same id twice", "删除 Gmail 主邮箱",
       [](auto&, Proposal& p) {
         // The same id listed twice is rejected even though each entry is valid alone.
         p.entitiesToDelete = {drop_entity("e-gmail", "删除"), drop_entity("e-gmail", "删除")};
       },
       "重复删除，或同一记忆同时修改和删除"},
      {"deleted and updated", "删除 Gmail 主邮箱",
       [](auto&, Proposal& p) {
         // An entity cannot be both updated and deleted in one proposal.
         p.entitiesToDelete = {drop_entity("e-gmail", "删除")};
         p.entitiesToUpdate = {collection::update("e-gmail", "Gmail", "Email", "删除")};
       },
       "重复删除，或同一记忆同时修改和删除"},
      {"SECRET field", "删除工资账户", [](auto&, Proposal& p) { p.entitiesToDelete = {drop_entity("e-bank", "删除")}; },
       "这项记忆含秘密字段，请手动处理，或选择停用保留"},
      {"relation to a SECRET entity", "删除整个 Clinker Blog",
       [](auto&, Proposal& p) { p.entitiesToDelete = {drop_entity("e-blog", "删除")}; },
       "此删除涉及隐藏关联，请先手动处理，或选择停用保留"},
      {"SECRET relation", "删除 GitHub",
       [](domain::Snapshot& s, Proposal& p) {
         // Making relations[1] SECRET blocks deleting e-github, so that relation must touch
         // e-github in the fixture.
         s.relations[1].privacy = "SECRET";
         p.entitiesToDelete = {drop_entity("e-github", "删除")};
       },
       "此删除涉及隐藏关联，请先手动处理，或选择停用保留"},
      // Part words make a clause about a part of a record unless a
      // whole-record word stands with them; they match as substrings.
      {"clinker holds link", "删除 Clinker Blog",
       [](auto&, Proposal& p) { p.entitiesToDelete = {drop_entity("e-blog", "删除")}; },
       "停用不等于删除；请明确说出要删除的记忆名称"},
      {"prevent holds event", "delete 招商信用卡 to prevent fraud",
       [](auto&, Proposal& p) { p.entitiesToDelete = {drop_entity("e-card", "delete")}; },
       "停用不等于删除；请明确说出要删除的记忆名称"},
      {"prevent with including", "delete 招商信用卡 including reminders to prevent fraud",
       [](auto&, Proposal& p) { p.entitiesToDelete = {drop_entity("e-card", "delete")}; }, nullptr},
      {"the note of an entity", "删除 Gmail 主邮箱的备注",
       [](auto&, Proposal& p) { p.entitiesToDelete = {drop_entity("e-gmail", "删除")}; },
       "停用不等于删除；请明确说出要删除的记忆名称"},
      {"the entity with its note", "删除 Gmail 主邮箱连同备注",
       [](auto&, Proposal& p) { p.entitiesToDelete = {drop_entity("e-gmail", "删除")}; }, nullptr},
      // Names: whole and equal to no other visible name, or a piece of at
      // least three characters that no other visible name holds.
      {"two equal names", "删除 Gmail 主邮箱",
       [](domain::Snapshot& s, Proposal& p) {
         // After trimming and case folding, this name equals the target's, so neither name is
         // unique among visible names.
         s.entities.push_back(collection::entity("e-gmail-2", " gmail 主邮箱", "Email"));
         p.entitiesToDelete = {drop_entity("e-gmail", "删除")};
       },
       "停用不等于删除；请明确说出要删除的记忆名称"},
      {"equal name of a SECRET entity", "删除 Gmail 主邮箱",
       [](domain::Snapshot& s, Proposal& p) {
         // The same duplicate, marked SECRET, is not visible, so the target's name stays unique.
         s.entities.push_back(collection::entity("e-gmail-2", " gmail 主邮箱", "Email", "SECRET"));
         p.entitiesToDelete = {drop_entity("e-gmail", "删除")};
       },
       nullptr},
      {"equal name beats a longer one", "删除 Gmail",
       [](domain::Snapshot& s, Proposal& p) {
         // The text holds "Gmail", which equals e-g1's whole name. That selects e-g1 even though
         // "Gmail 备用" contains it too.
         s.entities.push_back(collection::entity("e-g1", "Gmail", "Email"));
         s.entities.push_back(collection::entity("e-g2", "Gmail 备用", "Email"));
         p.entitiesToDelete = {drop_entity("e-g1", "删除")};
       },
       nullptr},
      {"piece shared with other names", "删除 Gmail",
       [](domain::Snapshot& s, Proposal& p) {
         // For e-g2 the whole name is absent, and its piece "Gmail" is held by another visible
         // name.
         s.entities.push_back(collection::entity("e-g1", "Gmail", "Email"));
         s.entities.push_back(collection::entity("e-g2", "Gmail 备用", "Email"));
         p.entitiesToDelete = {drop_entity("e-g2", "删除")};
       },
       "停用不等于删除；请明确说出要删除的记忆名称"},
      {"two-character piece", "删除备用",
       [](domain::Snapshot& s, Proposal& p) {
         // "备用" is e-g2's only unshared piece, and at two characters it is below the
         // three-character minimum.
         s.entities.push_back(collection::entity("e-g1", "Gmail", "Email"));
         s.entities.push_back(collection::entity("e-g2", "Gmail 备用", "Email"));
         p.entitiesToDelete = {drop_entity("e-g2", "删除")};
       },
       "停用不等于删除；请明确说出要删除的记忆名称"},
      {"name holding a separator, by a piece", "删除 Acme, Inc",
       [](domain::Snapshot& s, Proposal& p) {
         // The comma splits the text, so the whole name never sits in one clause, but "Acme" (four
         // characters) names it by itself.
         s.entities.push_back(collection::entity("e-acme", "Acme, Inc", "Service"));
         p.entitiesToDelete = {drop_entity("e-acme", "删除")};
       },
       nullptr},
      {"name holding a separator, short pieces", "删除 ab, cd",
       [](domain::Snapshot& s, Proposal& p) {
         // Both pieces, "ab" and "cd", are two characters long, so nothing names the entity.
         s.entities.push_back(collection::entity("e-abcd", "ab, cd", "Service"));
         p.entitiesToDelete = {drop_entity("e-abcd", "删除")};
       },
       "停用不等于删除；请明确说出要删除的记忆名称"},
  };
  for (const Row& row : rows) run(row);
}

// Relation and event removals need removal wording before any id is looked up. Relations need both
// ends named in the text, each with intent; events need their entity named.
TEST(ValidateRemovals, RelationAndEventDeletions) {
  const Row rows[] = {
      {"no removal wording, before any lookup", "Gmail 主邮箱和旧手机号",
       [](auto&, Proposal& p) { p.relationsToDelete = {drop("r-none", "x")}; }, "解除关联或移除提醒需要原文依据"},
      {"both ends named in one clause", "把 Gmail 和旧手机号解绑",
       [](auto&, Proposal& p) { p.relationsToDelete = {drop("r-gmail-phone", "解绑")}; }, nullptr},
      {"both ends named in clauses of their own", "解绑 Gmail，解绑旧手机号",
       [](auto&, Proposal& p) { p.relationsToDelete = {drop("r-gmail-phone", "解绑")}; }, nullptr},
      {"one end named", "解绑旧手机号",
       [](auto&, Proposal& p) { p.relationsToDelete = {drop("r-gmail-phone", "解绑")}; },
       "解除关联的对象不明确，请补充两端名称"},
      {"end is SECRET", "解绑 Clinker Blog 和 Vault Server",
       [](auto&, Proposal& p) { p.relationsToDelete = {drop("r-blog-vault", "解绑")}; }, "待删除关联不存在或不可访问"},
      {"no relations, evidence missing", "解绑",
       [](domain::Snapshot& s, Proposal& p) {
         // With relations cleared, evidence absent from the text fails first, so evidence is
         // checked before existence.
         s.relations.clear();
         p.relationsToDelete = {drop("r-gmail-phone", "旧")};
       },
       "提案缺少原文依据"},
      {"no relations, evidence present", "解绑",
       [](domain::Snapshot& s, Proposal& p) {
         // The same empty relation list with valid evidence now fails on existence.
         s.relations.clear();
         p.relationsToDelete = {drop("r-gmail-phone", "解绑")};
       },
       "待删除关联不存在或不可访问"},
      {"relation twice", "把 Gmail 和旧手机号解绑",
       [](auto&, Proposal& p) {
         // Listing one relation twice is a conflict.
         p.relationsToDelete = {drop("r-gmail-phone", "解绑"), drop("r-gmail-phone", "解绑")};
       },
       "重复或互相冲突的关联操作"},
      {"deleted and created by ids", "把 Gmail 和旧手机号解绑",
       [](auto&, Proposal& p) {
         // Re-creating a relation with the same ids and kind as the deleted one is a conflict.
         p.relationsToDelete = {drop("r-gmail-phone", "解绑")};
         p.relationsToCreate = {collection::link("e-gmail", "RECOVERS_WITH", "e-phone", "解绑")};
       },
       "重复或互相冲突的关联操作"},
      {"deleted, and created through a ref", "把 Gmail 和旧手机号解绑",
       [](auto&, Proposal& p) {
         // The create names one end by the ref "new", not by id, so it is not matched against the
         // deleted relation.
         p.relationsToDelete = {drop("r-gmail-phone", "解绑")};
         p.relationsToCreate = {collection::link("new", "RECOVERS_WITH", "e-phone", "解绑")};
       },
       nullptr},
      {"reminder cancelled", "取消招商信用卡的提醒",
       [](auto&, Proposal& p) { p.eventsToDelete = {drop("ev-card", "取消")}; }, nullptr},
      {"reminder of an unnamed entity", "取消提醒",
       [](auto&, Proposal& p) { p.eventsToDelete = {drop("ev-card", "取消")}; }, "待删除提醒的对象不明确，请补充名称"},
      {"no such event", "取消提醒", [](auto&, Proposal& p) { p.eventsToDelete = {drop("ev-none", "取消")}; },
       "待删除事件不存在或不可访问"},
      {"event of a SECRET entity", "取消 Vault Server 提醒",
       [](domain::Snapshot& s, Proposal& p) {
         // An event on a SECRET entity is invisible, reported the same as a missing event.
         s.events.push_back(collection::event("ev-vault", "e-vault", "RENEWAL", "2027", "MANUAL"));
         p.eventsToDelete = {drop("ev-vault", "取消")};
       },
       "待删除事件不存在或不可访问"},
      {"event twice", "取消招商信用卡的提醒",
       [](auto&, Proposal& p) {
         // Deleting one event twice is a conflict.
         p.eventsToDelete = {drop("ev-card", "取消"), drop("ev-card", "取消")};
       },
       "重复或互相冲突的事件操作"},
      {"deleted and re-created with its policy", "取消招商信用卡的提醒",
       [](auto&, Proposal& p) {
         // Re-creating an event for the same entity with the same "MANUAL" policy conflicts with
         // deleting it.
         p.eventsToDelete = {drop("ev-card", "取消")};
         p.eventsToCreate = {collection::due("e-card", "EXPIRY", "2027-05", "month", "MANUAL", "取消")};
       },
       "重复或互相冲突的事件操作"},
      {"deleted without policy and re-created", "取消 Gmail 的提醒",
       [](auto&, Proposal& p) {
         // Here the re-created event has an empty policy, and no conflict is reported.
         p.eventsToDelete = {drop("ev-gmail", "取消")};
         p.eventsToCreate = {collection::due("e-gmail", "REVIEW", "", "unknown", "", "取消")};
       },
       nullptr},
  };
  for (const Row& row : rows) run(row);
}

// Sorted copy, since unordered_set iteration order is unspecified and comparisons need a fixed
// order.
std::vector<std::string> sorted(const std::unordered_set<std::string>& set) {
  std::vector<std::string> out(set.begin(), set.end());
  std::sort(out.begin(), out.end());
  return out;
}

// Deleting e-gmail adds its two relations and its event ev-gmail to the targets. These join the
// explicitly cancelled ev-card; the comma gives each request its own clause.
TEST(ValidateRemovals, TargetsCarryRelationsAndEventsOfDeletedEntities) {
  const std::string text = "删除 Gmail 主邮箱，取消招商信用卡的提醒";
  const domain::Snapshot s = collection::capture_snapshot(text);
  Proposal p;
  p.entitiesToDelete = {drop_entity("e-gmail", "删除")};
  p.eventsToDelete = {drop("ev-card", "取消")};
  core::Outcome<RemovalTargets> got = validate_removals(s, text, p);
  ASSERT_TRUE(got) << got.message();
  EXPECT_EQ(sorted(got->entity_ids), (std::vector<std::string>{"e-gmail"}));
  EXPECT_EQ(sorted(got->relation_ids), (std::vector<std::string>{"r-github-gmail", "r-gmail-phone"}));
  EXPECT_EQ(sorted(got->event_ids), (std::vector<std::string>{"ev-card", "ev-gmail"}));
}

// With nothing to delete, even an empty text passes, and all three target sets stay empty.
TEST(ValidateRemovals, NothingToDeleteGivesEmptySets) {
  Proposal p;
  p.entitiesToCreate = {collection::create("n", "x", "Email", "x")};
  core::Outcome<RemovalTargets> got = validate_removals(collection::capture_snapshot(), "", p);
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->entity_ids.empty() && got->relation_ids.empty() && got->event_ids.empty());
}

}  // namespace
