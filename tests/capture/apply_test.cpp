// Proposal application: limits, references, duplicates, versions, relations,
// events, the whole-collection check, and what the result holds.

#include "capture/apply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "domain/records/ids.h"
#include "support/collection.h"

namespace {

using namespace capture;
using collection::create;
using collection::due;
using collection::link;
using collection::update;

// The refusal message shared by every create whose folded name and type match an existing entity
// or another create in the same proposal.
constexpr const char* kDuplicate = "同名同类实体已存在，请重新解析或修改名称";
constexpr const char* kBadRelation = "重复或无效关系";

// One table case: build fills a fresh Proposal, and message is the expected refusal text.
struct Row {
  const char* name;
  const char* text;
  std::function<void(Proposal&)> build;
  const char* message;  // nullptr: applies
};

// Every call uses a fresh fixture collection whose first capture holds `text`; evidence strings in
// the rows are checked against that text.
core::Outcome<Application> apply(const char* text, const Proposal& p) {
  const domain::Snapshot s = collection::capture_snapshot(text);
  return apply_proposal(s, s.captures[0], p);
}

// When a refusal is expected but the proposal applies, "<passed>" is compared instead, so the
// failure names the row that slipped through.
void run(const Row& row) {
  Proposal p;
  row.build(p);
  core::Outcome<Application> got = apply(row.text, p);
  if (row.message)
    EXPECT_EQ(got ? std::string("<passed>") : got.message(), row.message) << row.name;
  else
    EXPECT_TRUE(got) << row.name << ": " << got.message();
}

// Each list has a cap, and one item over it fails with the size message: 21 creates, updates or
// entity removals, 31 events, event removals or uncertainty notes, and 51 relations or relation
// removals. A proposal with nothing to save is refused separately.
TEST(ApplyProposal, LimitsAndEmptiness) {
  const Row rows[] = {
      {"21 creates and nothing else", "x",
       [](Proposal& p) { p.entitiesToCreate.assign(21, create("r", "n", "Email", "x")); }, "提案过大，请拆分输入"},
      {"31 uncertainty notes", "x",
       [](Proposal& p) {
         // The single create keeps the proposal from being empty, so the size check on the notes
         // is what fails.
         p.uncertainty.assign(31, "?");
         p.entitiesToCreate = {create("r", "n", "Email", "x")};
       },
       "提案过大，请拆分输入"},
      {"21 updates", "x", [](Proposal& p) { p.entitiesToUpdate.assign(21, update("e", "n", "Email", "x")); },
       "提案过大，请拆分输入"},
      {"51 relations", "x", [](Proposal& p) { p.relationsToCreate.assign(51, link("a", "USES", "b", "x")); },
       "提案过大，请拆分输入"},
      {"31 events", "x", [](Proposal& p) { p.eventsToCreate.assign(31, due("a", "EXPIRY", "", "unknown", "", "x")); },
       "提案过大，请拆分输入"},
      {"21 entity removals", "x", [](Proposal& p) { p.entitiesToDelete.assign(21, collection::drop("e", "x")); },
       "提案过大，请拆分输入"},
      {"51 relation removals", "x", [](Proposal& p) { p.relationsToDelete.assign(51, collection::drop("r", "x")); },
       "提案过大，请拆分输入"},
      {"31 event removals", "x", [](Proposal& p) { p.eventsToDelete.assign(31, collection::drop("v", "x")); },
       "提案过大，请拆分输入"},
      {"only uncertainty", "x", [](Proposal& p) { p.uncertainty = {"?"}; }, "提案没有可保存的记忆"},
      {"only an event removal", "取消招商信用卡的提醒",
       [](Proposal& p) { p.eventsToDelete = {collection::drop("ev-card", "取消")}; }, nullptr},
      {"removal gate runs before anything else", "新建 Outlook",
       [](Proposal& p) {
         // The blank ref would be refused by the create checks, but the removal refusal is what
         // comes back, so the removal check runs before them.
         p.entitiesToCreate = {create("", "Outlook", "Email", "Outlook")};  // would fail later
         p.relationsToDelete = {collection::drop("r-gmail-phone", "Outlook")};
       },
       "解除关联或移除提醒需要原文依据"},
  };
  // Rows are independent; each builds its own proposal and snapshot.
  for (const Row& row : rows) run(row);
}

// A create needs a ref that is present, not blank, at most 200 characters, unique in the proposal
// and unlike any visible entity id. It must carry no id and no version. A missing ref has its own
// message, while a blank or overlong ref shares the content message.
TEST(ApplyProposal, NewEntities) {
  const Row rows[] = {
      {"no ref", "Outlook",
       [](Proposal& p) {
         p.entitiesToCreate = {create("r", "Outlook", "Email", "Outlook")};
         // reset() removes the ref entirely, which is refused differently from a blank ref.
         p.entitiesToCreate[0].ref.reset();
       },
       "新实体缺少 ref"},
      {"blank ref", "Outlook", [](Proposal& p) { p.entitiesToCreate = {create(" ", "Outlook", "Email", "Outlook")}; },
       "提案内容缺失或过长"},
      {"ref of 201 characters", "Outlook",
       [](Proposal& p) { p.entitiesToCreate = {create(std::string(201, 'r'), "Outlook", "Email", "Outlook")}; },
       "提案内容缺失或过长"},
      {"with an id", "Outlook",
       [](Proposal& p) {
         p.entitiesToCreate = {create("r", "Outlook", "Email", "Outlook")};
         p.entitiesToCreate[0].id = "x";
       },
       "新实体引用无效或重复"},
      {"with a version", "Outlook",
       [](Proposal& p) {
         p.entitiesToCreate = {create("r", "Outlook", "Email", "Outlook")};
         p.entitiesToCreate[0].expectedUpdatedAt = collection::kVersion;
       },
       "新实体引用无效或重复"},
      {"ref equal to a visible entity id", "Outlook",
       [](Proposal& p) { p.entitiesToCreate = {create("e-gmail", "Outlook", "Email", "Outlook")}; },
       "新实体引用无效或重复"},
      {"ref used twice", "Outlook 和 Hotmail",
       [](Proposal& p) {
         p.entitiesToCreate = {create("r", "Outlook", "Email", "Outlook"), create("r", "Hotmail", "Email", "Hotmail")};
       },
       "新实体引用无效或重复"},
      {"names equal after folding", "Outlook",
       [](Proposal& p) {
         // Names are compared after trimming blanks and folding case, so " OUTLOOK\t" collides
         // with "Outlook". The check also covers creates within the same proposal.
         p.entitiesToCreate = {create("a", "Outlook", "Email", "Outlook"),
                               create("b", " OUTLOOK\t", "Email", "Outlook")};
       },
       kDuplicate},
      {"same name, other type", "Outlook",
       [](Proposal& p) {
         // Type is part of the duplicate key, so the same folded name under another type applies.
         p.entitiesToCreate = {create("a", "Outlook", "Email", "Outlook"),
                               create("b", "outlook", "Account", "Outlook")};
       },
       nullptr},
      {"existing SIM by its canonical type", "旧手机号",
       [](Proposal& p) { p.entitiesToCreate = {create("a", " 旧手机号", "Phone / SIM", "旧手机号")}; }, kDuplicate},
      {"existing SECRET entity still counts", "vault server",
       [](Proposal& p) { p.entitiesToCreate = {create("a", "vault server", "Server", "vault server")}; }, kDuplicate},
      {"entity deleted by the same proposal still counts", "删除 Gmail 主邮箱，再建一个 Gmail 主邮箱",
       [](Proposal& p) {
         // Duplicates are judged against the loaded collection, so an entity removed by this same
         // proposal still blocks the name.
         p.entitiesToDelete = {collection::drop_entity("e-gmail", "删除")};
         p.entitiesToCreate = {create("a", "Gmail 主邮箱", "Email", "再建")};
       },
       kDuplicate},
      {"bad status refused by the collection check", "Outlook",
       [](Proposal& p) {
         p.entitiesToCreate = {create("a", "Outlook", "Email", "Outlook")};
         // The lower-case status passes the proposal checks and is refused only by the check of
         // the whole resulting collection.
         p.entitiesToCreate[0].status = "active";
       },
       "无效资产状态"},
  };
  for (const Row& row : rows) run(row);
}

// An update needs an id and no ref, must not repeat an id in the proposal, must name a visible
// entity (SECRET entities count as absent), and its expectedUpdatedAt must equal the stored
// version.
TEST(ApplyProposal, Updates) {
  const Row rows[] = {
      {"no id", "Gmail",
       [](Proposal& p) {
         p.entitiesToUpdate = {update("e-gmail", "Gmail 主邮箱", "Email", "Gmail")};
         p.entitiesToUpdate[0].id.reset();
       },
       "更新缺少实体 ID"},
      {"with a ref", "Gmail",
       [](Proposal& p) {
         p.entitiesToUpdate = {update("e-gmail", "Gmail 主邮箱", "Email", "Gmail")};
         p.entitiesToUpdate[0].ref = "r";
       },
       "重复或无效实体更新"},
      {"same id twice", "Gmail",
       [](Proposal& p) {
         p.entitiesToUpdate = {update("e-gmail", "Gmail 主邮箱", "Email", "Gmail"),
                               update("e-gmail", "Gmail 主邮箱", "Email", "Gmail")};
       },
       "重复或无效实体更新"},
      {"SECRET entity", "Vault",
       [](Proposal& p) { p.entitiesToUpdate = {update("e-vault", "Vault", "Server", "Vault")}; }, "更新实体不存在"},
      {"unknown id", "Vault", [](Proposal& p) { p.entitiesToUpdate = {update("e-none", "Vault", "Server", "Vault")}; },
       "更新实体不存在"},
      {"no version", "Gmail",
       [](Proposal& p) {
         p.entitiesToUpdate = {update("e-gmail", "Gmail 主邮箱", "Email", "Gmail")};
         p.entitiesToUpdate[0].expectedUpdatedAt.reset();
       },
       "记忆已变化，请重新解析后确认"},
      {"same instant written otherwise", "Gmail",
       [](Proposal& p) {
         p.entitiesToUpdate = {update("e-gmail", "Gmail 主邮箱", "Email", "Gmail")};
         // The version is compared as written text, so the same instant spelled with other
         // fractional digits is a mismatch.
         p.entitiesToUpdate[0].expectedUpdatedAt = "2026-03-01T08:05:09.12Z";
       },
       "记忆已变化，请重新解析后确认"},
      {"SIM updated as Phone / SIM", "旧手机号",
       [](Proposal& p) { p.entitiesToUpdate = {update("e-phone", "旧手机号", "Phone / SIM", "旧手机号")}; }, nullptr},
  };
  for (const Row& row : rows) run(row);
}

// Evidence must occur in the capture text exactly as given: a leading blank or a change of case is
// not found. Relation ends may be refs of new entities or ids of visible entities, but never
// SECRET ids or entities removed in this proposal.
TEST(ApplyProposal, RelationsAndEvents) {
  const Row rows[] = {
      {"new entity to an existing one", "Outlook 用旧手机号找回",
       [](Proposal& p) {
         p.entitiesToCreate = {create("o", "Outlook", "Email", "Outlook")};
         p.relationsToCreate = {link("o", "RECOVERS_WITH", "e-phone", "找回")};
       },
       nullptr},
      {"evidence with a leading blank", "Outlook 用旧手机号找回",
       [](Proposal& p) { p.relationsToCreate = {link("e-gmail", "USES", "e-phone", " Outlook")}; }, "提案缺少原文依据"},
      {"evidence in other case", "Outlook 用旧手机号找回",
       [](Proposal& p) { p.relationsToCreate = {link("e-gmail", "USES", "e-phone", "outlook")}; }, "提案缺少原文依据"},
      {"unknown source", "找回", [](Proposal& p) { p.relationsToCreate = {link("o", "USES", "e-phone", "找回")}; },
       "关系起点不存在"},
      {"unknown target", "找回", [](Proposal& p) { p.relationsToCreate = {link("e-gmail", "USES", "o", "找回")}; },
       "关系终点不存在"},
      {"SECRET entity is no reference", "找回",
       [](Proposal& p) { p.relationsToCreate = {link("e-blog", "USES", "e-vault", "找回")}; }, "关系终点不存在"},
      {"deleted entity is no reference", "删除 GitHub，找回",
       [](Proposal& p) {
         p.entitiesToDelete = {collection::drop_entity("e-github", "删除")};
         p.relationsToCreate = {link("e-github", "USES", "e-phone", "找回")};
       },
       "关系起点不存在"},
      {"lower-case type", "找回",
       [](Proposal& p) { p.relationsToCreate = {link("e-gmail", "uses", "e-phone", "找回")}; }, kBadRelation},
      {"to itself", "找回", [](Proposal& p) { p.relationsToCreate = {link("e-gmail", "USES", "e-gmail", "找回")}; },
       kBadRelation},
      {"same triple twice", "找回",
       [](Proposal& p) {
         // A source, type and target triple may appear only once per proposal; a self-link and a
         // lower-case type get the same message.
         p.relationsToCreate = {link("e-gmail", "USES", "e-phone", "找回"), link("e-gmail", "USES", "e-phone", "找回")};
       },
       kBadRelation},
      {"event type not for proposals", "续费",
       [](Proposal& p) { p.eventsToCreate = {due("e-card", "PAYMENT_DUE", "", "unknown", "MANUAL", "续费")}; },
       "未知提案事件类型"},
      {"date of the wrong precision", "续费",
       [](Proposal& p) { p.eventsToCreate = {due("e-card", "RENEWAL", "2026-03", "day", "MANUAL", "续费")}; },
       "事件日期必须保留正确精度"},
      {"unknown owner", "续费",
       [](Proposal& p) { p.eventsToCreate = {due("e-vault", "RENEWAL", "2026", "year", "MANUAL", "续费")}; },
       "事件实体不存在"},
      {"empty policy", "续费",
       [](Proposal& p) { p.eventsToCreate = {due("e-card", "RENEWAL", "2026", "year", "", "续费")}; }, "未知续费策略"},
  };
  // The event rows show an event type outside the proposal set, a date whose length does not fit
  // its precision, a hidden owner and an empty policy, each refused with its own message.
  for (const Row& row : rows) run(row);
}

// Pins the clock so that now_ is the exact stamp expected on created and updated records.
class ApplyResult : public ::testing::Test {
 protected:
  void SetUp() override {
    domain::set_clock_for_testing([] { return domain::TimePoint(std::chrono::seconds(1790000000)); });
    now_ = domain::now();
  }
  // An empty function puts the normal clock back, so later tests do not see the fixed time.
  void TearDown() override { domain::set_clock_for_testing({}); }
  std::string now_;
};

TEST_F(ApplyResult, NewRecordsAndUpdates) {
  const char* text = "新邮箱 Outlook 用旧手机号找回，2026-03-01 到期；Gmail 主邮箱已停用";
  domain::Snapshot s = collection::capture_snapshot(text);
  // Kept to prove that apply_proposal leaves its input snapshot untouched.
  const domain::Snapshot original = s;
  Proposal p;
  // The trailing blank is trimmed in the stored name.
  p.entitiesToCreate = {create("o", "Outlook ", "Email", "Outlook")};
  // One attribute becomes one field, and that field's entityId is the generated id, not the ref.
  p.entitiesToCreate[0].attributes.set("Address", "me@outlook.com");
  p.entitiesToUpdate = {update("e-gmail", "Gmail 主邮箱", "Email", "已停用")};
  p.entitiesToUpdate[0].status = "INACTIVE";
  p.relationsToCreate = {link("o", "RECOVERS_WITH", "e-phone", "找回"),
                         link("e-gmail", "RECOVERS_WITH", "e-phone", "找回")};  // exists already
  // Equal event items collapse into one new event.
  p.eventsToCreate = {due("o", "EXPIRY", "2026-03-01", "day", "MANUAL", "到期"),
                      due("o", "EXPIRY", "2026-03-01", "day", "MANUAL", "到期"),  // the same again
                      due("e-gmail", "REVIEW", "", "unknown", "REVIEW", "已停用")};

  core::Outcome<Application> got = apply_proposal(s, s.captures[0], p);
  ASSERT_TRUE(got) << got.message();
  EXPECT_EQ(s, original);
  const domain::Snapshot& out = got->snapshot;

  // The new entity is appended at the end of the list.
  ASSERT_EQ(out.entities.size(), s.entities.size() + 1);
  const domain::Entity& made = out.entities.back();
  EXPECT_EQ(made.name, "Outlook");
  EXPECT_EQ(made.category, "Email");
  // The template id comes from the category; privacy defaults to PRIVATE and tags start empty.
  EXPECT_EQ(made.templateId, "email");
  EXPECT_EQ(made.privacy, "PRIVATE");
  EXPECT_TRUE(made.tags.empty());
  EXPECT_EQ(made.createdAt, now_);
  EXPECT_EQ(made.updatedAt, now_);
  ASSERT_EQ(made.fields.size(), 1u);
  EXPECT_EQ(made.fields[0].entityId, made.id);

  // entities[0] is the fixture's e-gmail; the update sets its status and restamps updatedAt.
  EXPECT_EQ(out.entities[0].status, "INACTIVE");
  EXPECT_EQ(out.entities[0].updatedAt, now_);

  // Only one relation is added, because the second triple already exists and is skipped.
  ASSERT_EQ(out.relations.size(), s.relations.size() + 1);
  const domain::Relation& r = out.relations.back();
  EXPECT_EQ(r.sourceId, made.id);
  EXPECT_EQ(r.targetId, "e-phone");
  // Absent notes are stored as empty strings rather than left unset.
  EXPECT_EQ(r.note, std::optional<std::string>(""));
  EXPECT_EQ(r.privacy, "PRIVATE");
  EXPECT_EQ(r.createdAt, now_);

  // One event for the two equal items, and one beside the existing REVIEW
  // event of e-gmail, which has no policy.
  ASSERT_EQ(out.events.size(), s.events.size() + 2);
  // New events follow the existing ones in proposal order, so the first new one sits at the old
  // size.
  const domain::Event& expiry = out.events[s.events.size()];
  EXPECT_EQ(expiry.entityId, made.id);
  EXPECT_EQ(expiry.dueAt, std::optional<std::string>("2026-03-01"));
  EXPECT_EQ(expiry.duePrecision, std::optional<std::string>("day"));
  EXPECT_EQ(expiry.status, "UPCOMING");
  EXPECT_EQ(expiry.note, std::optional<std::string>(""));
  EXPECT_FALSE(expiry.recurrence);
  const domain::Event& review = out.events.back();
  // An event of unknown precision gets no date and no precision, status UNKNOWN, and keeps its
  // policy.
  EXPECT_FALSE(review.dueAt);
  EXPECT_FALSE(review.duePrecision);
  EXPECT_EQ(review.status, "UNKNOWN");
  EXPECT_EQ(review.policy, std::optional<std::string>("REVIEW"));

  // Affected ids are the created entity, the updated one and every relation end, sorted.
  std::vector<std::string> affected{made.id, "e-gmail", "e-phone"};
  std::sort(affected.begin(), affected.end());
  EXPECT_EQ(got->entity_ids, affected);

  // Everything but the three record lists is carried over.
  domain::Snapshot rest = out;
  // Putting back the three record lists must leave a snapshot equal to the input.
  rest.entities = s.entities;
  rest.relations = s.relations;
  rest.events = s.events;
  EXPECT_EQ(rest, s);
}

// A relation that already exists adds nothing, yet both its ends still count as affected.
TEST_F(ApplyResult, ExistingRelationCreatesNothingButTouchesItsEnds) {
  const char* text = "Gmail 用旧手机号找回";
  domain::Snapshot s = collection::capture_snapshot(text);
  Proposal p;
  p.relationsToCreate = {link("e-gmail", "RECOVERS_WITH", "e-phone", "找回")};
  core::Outcome<Application> got = apply_proposal(s, s.captures[0], p);
  ASSERT_TRUE(got) << got.message();
  EXPECT_EQ(got->snapshot.relations, s.relations);
  EXPECT_EQ(got->entity_ids, (std::vector<std::string>{"e-gmail", "e-phone"}));
}

// A SECRET entity's id is not visible, so a ref may reuse it. The created entity gets a fresh id,
// and the relation that names the ref points at that new id, not at the secret entity.
TEST_F(ApplyResult, RefMayReuseTheIdOfASecretEntity) {
  const char* text = "新服务器 e-vault 托管 Clinker Blog";
  domain::Snapshot s = collection::capture_snapshot(text);
  Proposal p;
  p.entitiesToCreate = {create("e-vault", "New Server", "Server", "新服务器")};
  p.relationsToCreate = {link("e-blog", "DEPLOYED_ON", "e-vault", "托管")};
  core::Outcome<Application> got = apply_proposal(s, s.captures[0], p);
  ASSERT_TRUE(got) << got.message();
  const std::string& made = got->snapshot.entities.back().id;
  EXPECT_NE(made, "e-vault");
  EXPECT_EQ(got->snapshot.relations.back().targetId, made);
}

// Removing an entity also removes its relations and events. The affected ids are the removed
// entity plus the other ends of its removed relations, sorted.
TEST_F(ApplyResult, DeletionTakesRelationsAndEventsAndTouchesTheirEnds) {
  const char* text = "删除 Gmail 主邮箱";
  domain::Snapshot s = collection::capture_snapshot(text);
  Proposal p;
  p.entitiesToDelete = {collection::drop_entity("e-gmail", "删除")};
  core::Outcome<Application> got = apply_proposal(s, s.captures[0], p);
  ASSERT_TRUE(got) << got.message();
  const domain::Snapshot& out = got->snapshot;
  EXPECT_EQ(out.entities.size(), s.entities.size() - 1);
  ASSERT_EQ(out.relations.size(), 1u);
  EXPECT_EQ(out.relations[0].id, "r-blog-vault");
  ASSERT_EQ(out.events.size(), 1u);
  EXPECT_EQ(out.events[0].id, "ev-card");
  EXPECT_EQ(got->entity_ids, (std::vector<std::string>{"e-github", "e-gmail", "e-phone"}));
}

}  // namespace
