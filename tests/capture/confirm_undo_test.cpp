// Confirming a staged proposal with its undo data, and undoing it: the
// whole road through the saves, the refusals, the undo size limit and undo
// data that came from another device.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>

#include "capture/confirm.h"
#include "capture/revert.h"
#include "capture/review.h"
#include "support/collection.h"

namespace {

using namespace capture;
using collection::save;

// The refusal for records that have no usable undo data, as opposed to kLaterChanges, which is
// returned when later changes stand in the way.
constexpr const char* kCannotUndo = "这次变更不能撤销";
constexpr const char* kLaterChanges = "记忆库已有新的操作，不能覆盖后续变更；请用新提案修正";

// A text that asks for a creation with a relation, an update, an entity
// deletion and a reminder cancellation.
constexpr const char* kText =
    "新邮箱 Outlook 用旧手机号找回；旧手机号改名主力手机号；删除 GitHub；取消招商信用卡的提醒";

// Covers creates, updates, relations, entity removals and event removals, so every part of the
// undo data gets filled.
Proposal full_proposal() {
  Proposal p;
  p.entitiesToCreate = {collection::create("o", "Outlook", "Email", "新邮箱 Outlook")};
  p.entitiesToUpdate = {collection::update("e-phone", "主力手机号", "Phone / SIM", "改名主力手机号")};
  p.entitiesToUpdate[0].expectedUpdatedAt.reset();  // staging stamps it
  p.relationsToCreate = {collection::link("o", "RECOVERS_WITH", "e-phone", "找回")};
  p.entitiesToDelete = {collection::drop("e-github", "删除 GitHub")};
  p.eventsToDelete = {collection::drop("ev-card", "取消")};
  return p;
}

// Returns the first record for this capture with this status. On a miss it records a non-fatal
// failure and returns a static empty record, so the reference never dangles.
const ProposalRecord& record_of(const domain::Snapshot& s, std::string_view capture_id, std::string_view status) {
  for (const ProposalRecord& p : s.proposals)
    if (p.captureId == capture_id && p.status == status) return p;
  ADD_FAILURE() << "no " << status << " record";
  static ProposalRecord none;
  return none;
}

// Same lookup for captures, with the same static fallback on a miss.
const Capture& capture_of(const domain::Snapshot& s, std::string_view id) {
  for (const Capture& c : s.captures)
    if (c.id == id) return c;
  ADD_FAILURE() << "no capture " << id;
  static Capture none;
  return none;
}

// The collection after staging `p` for the fixture's capture, as saved.
domain::Snapshot staged(const char* text, const Proposal& p) {
  const domain::Snapshot loaded = collection::capture_snapshot(text);
  core::Outcome<domain::Snapshot> next = stage(loaded, collection::kCapture, p, std::string("qwen3"));
  EXPECT_TRUE(next) << next.message();
  core::Outcome<domain::Snapshot> stored = save(loaded, std::move(*next));
  EXPECT_TRUE(stored) << stored.message();
  return std::move(*stored);
}

// Confirms the pending record with its staged content and saves.
domain::Snapshot confirmed(const domain::Snapshot& loaded, std::vector<std::string>* unlink = nullptr,
                           std::string_view capture_id = collection::kCapture) {
  // Confirms with the record's own staged content. The unlink ids go to save so it may drop
  // entities the confirm removed, and are copied out when asked for.
  const ProposalRecord& record = record_of(loaded, capture_id, "PENDING");
  core::Outcome<Commit> commit = confirm(loaded, record.id, record.content);
  EXPECT_TRUE(commit) << commit.message();
  if (unlink) *unlink = commit->unlink_ids;
  core::Outcome<domain::Snapshot> stored = save(loaded, std::move(commit->snapshot), commit->unlink_ids);
  EXPECT_TRUE(stored) << stored.message();
  return std::move(*stored);
}

TEST(ConfirmAndUndo, RoundTripRestoresEveryRecord) {
  const domain::Snapshot original = collection::capture_snapshot(kText);
  const domain::Snapshot s1 = staged(kText, full_proposal());
  ASSERT_EQ(s1.revision, 11u);

  std::vector<std::string> unlink;
  const domain::Snapshot s2 = confirmed(s1, &unlink);
  // The only unlink id is the removed entity.
  EXPECT_EQ(unlink, (std::vector<std::string>{"e-github"}));
  const ProposalRecord& done = record_of(s2, collection::kCapture, "CONFIRMED");
  ASSERT_TRUE(done.undo);
  // appliedRevision equals the revision written by the confirm's save; undo later compares the
  // collection against it.
  EXPECT_EQ(done.undo->appliedRevision, s2.revision);
  EXPECT_EQ(capture_of(s2, collection::kCapture).status, "CONFIRMED");

  // What the confirm changed, by id.
  const ChangeRecords& before = done.undo->before;
  const ChangeRecords& after = done.undo->after;
  ASSERT_EQ(before.entities.size(), 2u);   // e-phone changed, e-github removed
  ASSERT_EQ(after.entities.size(), 2u);    // e-phone changed, Outlook added
  EXPECT_EQ(before.relations.size(), 1u);  // r-github-gmail went with e-github
  EXPECT_EQ(after.relations.size(), 1u);
  EXPECT_EQ(before.events.size(), 1u);
  EXPECT_TRUE(after.events.empty());
  std::string outlook;
  for (const domain::Entity& e : after.entities)
    if (e.name == "Outlook") outlook = e.id;
  ASSERT_FALSE(outlook.empty());
  std::vector<std::string> affected{"e-card", "e-github", "e-gmail", "e-phone", outlook};
  std::sort(affected.begin(), affected.end());
  // Affected ids also include the owner of the removed event and the other end of the removed
  // relation, sorted.
  EXPECT_EQ(done.entityIds, affected);

  core::Outcome<Commit> reverted = undo(s2, done.id);
  ASSERT_TRUE(reverted) << reverted.message();
  // Undo unlinks exactly the entity that the confirm created.
  EXPECT_EQ(reverted->unlink_ids, (std::vector<std::string>{outlook}));
  // Restored records stand at the ends of their lists.
  const domain::Snapshot& back = reverted->snapshot;
  // Before-records are appended in their order in the undo data, here the updated entity first and
  // then the removed one.
  EXPECT_EQ(back.entities[back.entities.size() - 2].id, before.entities[0].id);
  EXPECT_EQ(back.entities.back().id, before.entities[1].id);
  EXPECT_EQ(back.events.back().id, "ev-card");

  // The save needs the list to drop the new entity that a relation names.
  EXPECT_FALSE(save(s2, reverted->snapshot));
  core::Outcome<domain::Snapshot> s3 = save(s2, reverted->snapshot, reverted->unlink_ids);
  ASSERT_TRUE(s3) << s3.message();
  // The undo's save writes the next revision after the confirm.
  EXPECT_EQ(s3->revision, done.undo->appliedRevision + 1);
  // by_id ignores order, which matters because restored records sit at the ends of the lists.
  EXPECT_EQ(collection::by_id(s3->entities), collection::by_id(original.entities));
  EXPECT_EQ(collection::by_id(s3->relations), collection::by_id(original.relations));
  EXPECT_EQ(collection::by_id(s3->events), collection::by_id(original.events));

  // Undo returns the record to PENDING with the same id and content, clears entityIds and undo,
  // and sets baseRevision to the new revision.
  const ProposalRecord& again = record_of(*s3, collection::kCapture, "PENDING");
  EXPECT_EQ(again.id, done.id);
  EXPECT_EQ(again.content, done.content);
  EXPECT_TRUE(again.entityIds.empty());
  EXPECT_FALSE(again.undo);
  EXPECT_EQ(again.baseRevision, std::optional<std::uint64_t>(s3->revision));
  EXPECT_EQ(capture_of(*s3, collection::kCapture).status, "PENDING");

  // Confirming it again at once works, deletions included, with fresh
  // undo data.
  const domain::Snapshot s4 = confirmed(*s3);
  const ProposalRecord& redone = record_of(s4, collection::kCapture, "CONFIRMED");
  ASSERT_TRUE(redone.undo);
  EXPECT_EQ(redone.undo->appliedRevision, s4.revision);
}

// Undo works only while the collection still matches what the confirm left, and only for a
// confirmed record whose capture exists.
TEST(ConfirmAndUndo, UndoRefusals) {
  const domain::Snapshot s1 = staged(kText, full_proposal());
  const domain::Snapshot s2 = confirmed(s1);
  const std::string id = record_of(s2, collection::kCapture, "CONFIRMED").id;

  // Any later save ends the chance, even one that only adds a capture; the
  // undo data stays on the record.
  domain::Snapshot more = s2;
  more.captures.push_back(Capture{"c-2", "另一条", "text", "2026-03-03", "PENDING"});
  // Any save raises the revision, and that alone blocks the undo.
  core::Outcome<domain::Snapshot> s3 = save(s2, more);
  ASSERT_TRUE(s3);
  core::Outcome<Commit> late = undo(*s3, id);
  EXPECT_EQ(late ? "<passed>" : late.message(), kLaterChanges);
  EXPECT_TRUE(record_of(*s3, collection::kCapture, "CONFIRMED").undo);

  // Twice.
  core::Outcome<Commit> first = undo(s2, id);
  ASSERT_TRUE(first);
  // After the saved undo the record is pending again, so the second undo gets the generic refusal.
  core::Outcome<domain::Snapshot> s4 = save(s2, first->snapshot, first->unlink_ids);
  ASSERT_TRUE(s4);
  core::Outcome<Commit> second = undo(*s4, id);
  EXPECT_EQ(second ? "<passed>" : second.message(), kCannotUndo);

  // A pending or dismissed record, an unknown id.
  EXPECT_EQ(undo(s1, record_of(s1, collection::kCapture, "PENDING").id).message(), kCannotUndo);
  domain::Snapshot dismissed = s2;
  // proposals[0] is the fixture's only proposal record.
  dismissed.proposals[0].status = "DISMISSED";
  EXPECT_EQ(undo(dismissed, dismissed.proposals[0].id).message(), kCannotUndo);
  EXPECT_EQ(undo(s2, "p-none").message(), kCannotUndo);

  // The capture gone.
  domain::Snapshot orphan = s2;
  orphan.captures.clear();
  // A missing capture has its own message.
  EXPECT_EQ(undo(orphan, id).message(), "原文缺失");
}

// Confirming a later proposal removes the undo data from the earlier confirmed record, while its
// entityIds stay.
TEST(ConfirmAndUndo, OnlyTheLastConfirmCanBeUndone) {
  const char* text = "记录 Outlook";
  domain::Snapshot s = staged(text, [] {
    Proposal p;
    p.entitiesToCreate = {collection::create("o", "Outlook", "Email", "Outlook")};
    return p;
  }());
  s = confirmed(s);
  const ProposalRecord first = record_of(s, collection::kCapture, "CONFIRMED");

  domain::Snapshot more = s;
  more.captures.push_back(Capture{"c-2", "记录 Hotmail", "text", "2026-03-03", "PENDING"});
  // The added capture is saved first, so staging sees it.
  s = *save(s, more);
  Proposal second;
  second.entitiesToCreate = {collection::create("h", "Hotmail", "Email", "Hotmail")};
  s = *save(s, *stage(s, "c-2", second, std::string("qwen3")));
  s = confirmed(s, nullptr, "c-2");

  const ProposalRecord& old = record_of(s, collection::kCapture, "CONFIRMED");
  EXPECT_EQ(old.entityIds, first.entityIds);
  EXPECT_FALSE(old.undo);
  EXPECT_TRUE(record_of(s, "c-2", "CONFIRMED").undo);
  EXPECT_EQ(undo(s, old.id).message(), kCannotUndo);
  EXPECT_TRUE(undo(s, record_of(s, "c-2", "CONFIRMED").id));
}

TEST(ConfirmAndUndo, UndoDataOverTheLimitFailsTheConfirm) {
  // Twenty entities with large fields, all updated: the undo data holds
  // each twice (before and after).
  std::string text = "全部归档：";
  Proposal p;
  domain::Snapshot loaded = collection::capture_snapshot();
  for (int i = 0; i < 20; ++i) {
    const std::string id = "e-big-" + std::to_string(i);
    domain::Entity e = collection::entity(id, "Big " + std::to_string(i), "Generic");
    // Each entity carries 14,000 characters of field text, about 560,000 in the undo data for 20
    // updates against about 504,000 for 18. Since 20 fails and 18 passes, the limit lies between
    // them.
    e.fields.push_back(collection::field("f-" + id, id, "Blob", std::string(14000, 'x')));
    loaded.entities.push_back(e);
    ProposedEntity item = collection::update(id, e.name, "Generic", "全部归档");
    item.status = "ARCHIVED";
    p.entitiesToUpdate.push_back(item);
  }
  // The text is set before staging so the evidence "全部归档" is found in it.
  loaded.captures[0].rawText = text;
  core::Outcome<domain::Snapshot> staged_snapshot = stage(loaded, collection::kCapture, p, std::string("qwen3"));
  ASSERT_TRUE(staged_snapshot) << staged_snapshot.message();
  domain::Snapshot s = *save(loaded, *staged_snapshot);
  const ProposalRecord& record = record_of(s, collection::kCapture, "PENDING");

  core::Outcome<Commit> big = confirm(s, record.id, record.content);
  EXPECT_EQ(big ? "<passed>" : big.message(), "变更过大，无法保留撤销记录，请拆分输入");

  // Two entities fewer fit.
  Proposal smaller = record.content;
  // resize keeps the first 18 updates; confirm accepts content that differs from what was staged.
  smaller.entitiesToUpdate.resize(18);
  EXPECT_TRUE(confirm(s, record.id, smaller));
}

// Undo compares the current records with the undo data by id rather than relying on the revision
// alone.
TEST(ConfirmAndUndo, UndoDataFromAnotherDeviceDoesNotOverwriteLaterChanges) {
  const domain::Snapshot s1 = staged(kText, full_proposal());
  const domain::Snapshot s2 = confirmed(s1);
  const ProposalRecord& done = record_of(s2, collection::kCapture, "CONFIRMED");

  // After a sync write-back the local revision may equal `appliedRevision`
  // although the records differ from what this confirm left.
  struct Row {
    const char* name;
    std::function<void(domain::Snapshot&)> elsewhere;
    bool refused;
  };
  const Row rows[] = {
      {"nothing changed", [](domain::Snapshot&) {}, false},
      {"unrelated record changed",
       [](domain::Snapshot& s) {
         // This entity is among the affected ids but in neither before nor after, so changing it
         // does not block undo.
         for (domain::Entity& e : s.entities)
           if (e.id == "e-card") e.name = "招商信用卡（新）";
       },
       false},
      {"updated entity changed again",
       [](domain::Snapshot& s) {
         for (domain::Entity& e : s.entities)
           if (e.id == "e-phone") e.tags = {"main"};
       },
       true},
      {"created entity removed",
       [](domain::Snapshot& s) {
         // The relation created by the confirm goes with its new entity, so the collection stays
         // valid.
         std::erase_if(s.relations, [](const domain::Relation& r) {
           return r.targetId == "e-phone" && r.type == "RECOVERS_WITH" && r.sourceId != "e-gmail";
         });
         std::erase_if(s.entities, [](const domain::Entity& e) { return e.name == "Outlook"; });
       },
       true},
      {"created relation changed",
       [](domain::Snapshot& s) {
         for (domain::Relation& r : s.relations)
           if (r.sourceId != "e-gmail" && r.type == "RECOVERS_WITH") r.note = "找回用";
       },
       true},
      {"deleted event back",
       [](domain::Snapshot& s) {
         // An event the confirm removed must still be absent, so restoring it elsewhere blocks
         // undo.
         s.events.push_back(collection::event("ev-card", "e-card", "EXPIRY", "2027-05", "MANUAL"));
       },
       true},
  };
  for (const Row& row : rows) {
    domain::Snapshot synced = s2;
    row.elsewhere(synced);
    // Each edit must leave a collection that validate reports nothing for, so any refusal comes
    // from the undo check.
    ASSERT_FALSE(domain::Snapshot::validate(synced)) << row.name;
    core::Outcome<Commit> got = undo(synced, done.id);
    if (row.refused)
      EXPECT_EQ(got ? "<passed>" : got.message(), kLaterChanges) << row.name;
    else
      EXPECT_TRUE(got) << row.name << ": " << got.message();
  }
}

// Checks on the record and its capture: an unknown id, a dismissed record, a handled capture, and
// an already confirmed record.
TEST(Confirm, RecordAndCaptureChecks) {
  const domain::Snapshot s1 = staged(kText, full_proposal());
  const ProposalRecord& pending = record_of(s1, collection::kCapture, "PENDING");

  EXPECT_EQ(confirm(s1, "p-none", pending.content).message(), "提案不存在");

  domain::Snapshot dismissed = s1;
  dismissed.proposals[0].status = "DISMISSED";
  EXPECT_EQ(confirm(dismissed, pending.id, pending.content).message(), "提案已撤回");

  // The capture already handled: the guard runs first.
  domain::Snapshot handled = s1;
  handled.captures[0].status = "DISMISSED";
  EXPECT_EQ(confirm(handled, pending.id, pending.content).message(), "原文已处理");
  Proposal added = pending.content;
  added.relationsToDelete = {collection::drop("r-gmail-phone", "取消")};
  // A removal that the staged record lacks is refused for the removal even on a handled capture.
  EXPECT_EQ(confirm(handled, pending.id, added).message(), "删除目标或版本已变化，请重新解析");

  // Already confirmed: an unchanged copy and no unlink ids, whatever the
  // content.
  const domain::Snapshot s2 = confirmed(s1);
  const ProposalRecord& done = record_of(s2, collection::kCapture, "CONFIRMED");
  // Confirming a record that is already confirmed returns the snapshot unchanged, whatever content
  // is passed.
  core::Outcome<Commit> again = confirm(s2, done.id, Proposal{});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->snapshot, s2);
  EXPECT_TRUE(again->unlink_ids.empty());
  EXPECT_TRUE(already_confirmed(s2, done.id));
  EXPECT_FALSE(already_confirmed(s1, pending.id));
}

// Confirm stores the edited content and keeps the provider and baseRevision of the staged record.
TEST(Confirm, UpdateOnlyKeepsTheConfirmedWording) {
  const char* text = "旧手机号改名主力手机号";
  Proposal p;
  p.entitiesToUpdate = {collection::update("e-phone", "主力手机号", "Phone / SIM", "改名主力手机号")};
  const domain::Snapshot s1 = staged(text, p);
  const ProposalRecord& record = record_of(s1, collection::kCapture, "PENDING");

  Proposal wording = record.content;
  wording.entitiesToUpdate[0].name = "主力手机";
  wording.uncertainty = {"名字是否完整"};
  core::Outcome<Commit> commit = confirm(s1, record.id, wording);
  ASSERT_TRUE(commit) << commit.message();
  const ProposalRecord& done = record_of(commit->snapshot, collection::kCapture, "CONFIRMED");
  EXPECT_EQ(done.content, wording);
  EXPECT_EQ(done.entityIds, (std::vector<std::string>{"e-phone"}));
  EXPECT_EQ(done.provider, record.provider);
  EXPECT_EQ(done.baseRevision, record.baseRevision);
  ASSERT_EQ(done.undo->before.entities.size(), 1u);
  ASSERT_EQ(done.undo->after.entities.size(), 1u);
  EXPECT_EQ(done.undo->before.entities[0].name, "旧手机号");
  EXPECT_EQ(done.undo->after.entities[0].name, "主力手机");
  // The confirm restamps updatedAt instead of keeping the version the fixture started with.
  EXPECT_NE(done.undo->after.entities[0].updatedAt, collection::kVersion);
  EXPECT_TRUE(done.undo->before.relations.empty() && done.undo->after.relations.empty());
  EXPECT_TRUE(done.undo->before.events.empty() && done.undo->after.events.empty());
  EXPECT_TRUE(commit->unlink_ids.empty());

  // Undoing an update puts the old entity back at the end and drops nothing.
  domain::Snapshot s2 = *save(s1, commit->snapshot);
  core::Outcome<Commit> reverted = undo(s2, done.id);
  ASSERT_TRUE(reverted) << reverted.message();
  EXPECT_TRUE(reverted->unlink_ids.empty());
  EXPECT_EQ(reverted->snapshot.entities.back(), done.undo->before.entities[0]);
}

// Records are matched by id, so order alone is no change. Values are compared by their JSON
// encoding, so 1 and 1.0 differ, and a NaN that cannot be encoded fails with the encoding message.
TEST(ChangedRecords, MatchedByIdComparedAsJsonValues) {
  domain::Snapshot s = collection::capture_snapshot();
  std::vector<domain::Entity> old_list = s.entities;
  std::vector<domain::Entity> new_list(old_list.rbegin(), old_list.rend());  // same records, other order
  new_list[0].fields.push_back(collection::field("f-n", new_list[0].id, "N", 1));
  std::vector<domain::Entity> one_point_o = new_list;
  one_point_o[0].fields.back().value = 1.0;

  core::Outcome<Changes<domain::Entity>> moved = changed_records(old_list, new_list);
  ASSERT_TRUE(moved);
  ASSERT_EQ(moved->before.size(), 1u);
  // before holds the stored version of the changed record, identified by the same id.
  EXPECT_EQ(moved->before[0].id, new_list[0].id);
  ASSERT_EQ(moved->after.size(), 1u);
  EXPECT_EQ(moved->after[0], new_list[0]);

  core::Outcome<Changes<domain::Entity>> kinds = changed_records(new_list, one_point_o);
  ASSERT_TRUE(kinds);
  EXPECT_EQ(kinds->after.size(), 1u);  // 1 and 1.0 differ

  one_point_o[0].fields.back().value = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(changed_records(new_list, one_point_o).message(), "变更记录编码失败");
}

}  // namespace
