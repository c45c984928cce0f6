// Staging, revising and dismissing: the collection work of the review
// commands.

#include "capture/review.h"

#include <gtest/gtest.h>

#include <string>

#include "support/collection.h"

namespace {

using namespace capture;
using collection::save;

constexpr const char* kText = "旧手机号改名主力手机号，删除 GitHub";

Proposal proposal() {
  Proposal p;
  p.entitiesToUpdate = {collection::update("e-phone", "主力手机号", "Phone / SIM", "改名主力手机号")};
  p.entitiesToUpdate[0].expectedUpdatedAt.reset();
  p.entitiesToDelete = {collection::drop("e-github", "删除 GitHub")};
  return p;
}

std::vector<const ProposalRecord*> records(const domain::Snapshot& s) {
  std::vector<const ProposalRecord*> out;
  for (const ProposalRecord& p : s.proposals) out.push_back(&p);
  return out;
}

TEST(Stage, AppendsAStampedPendingRecord) {
  const domain::Snapshot loaded = collection::capture_snapshot(kText);
  core::Outcome<domain::Snapshot> next = stage(loaded, collection::kCapture, proposal(), std::string("qwen3"));
  ASSERT_TRUE(next) << next.message();
  ASSERT_EQ(next->proposals.size(), 1u);
  const ProposalRecord& r = next->proposals[0];
  EXPECT_EQ(r.id.size(), 36u);
  EXPECT_EQ(r.captureId, collection::kCapture);
  EXPECT_EQ(r.status, "PENDING");
  EXPECT_EQ(r.provider, "qwen3");
  EXPECT_TRUE(r.entityIds.empty());
  EXPECT_FALSE(r.undo);
  EXPECT_EQ(r.baseRevision, std::optional<std::uint64_t>(loaded.revision + 1));
  EXPECT_EQ(r.content.entitiesToUpdate[0].expectedUpdatedAt, std::optional<std::string>(collection::kVersion));
  EXPECT_EQ(r.content.entitiesToDelete[0].expectedUpdatedAt, std::optional<std::string>(collection::kVersion));
  // Nothing is applied yet.
  EXPECT_EQ(next->entities, loaded.entities);
  EXPECT_TRUE(save(loaded, *next));
}

TEST(Stage, StagingAgainDismissesTheEarlierRecord) {
  const domain::Snapshot loaded = collection::capture_snapshot(kText);
  domain::Snapshot s1 = *save(loaded, *stage(loaded, collection::kCapture, proposal(), std::string("a")));
  domain::Snapshot s2 = *save(s1, *stage(s1, collection::kCapture, proposal(), std::string("b")));
  ASSERT_EQ(s2.proposals.size(), 2u);
  for (const ProposalRecord* r : records(s2)) {
    if (r->provider == "a") {
      EXPECT_EQ(r->status, "DISMISSED");
      EXPECT_EQ(r->baseRevision, std::optional<std::uint64_t>(s1.revision));
    } else {
      EXPECT_EQ(r->status, "PENDING");
      EXPECT_EQ(r->baseRevision, std::optional<std::uint64_t>(s2.revision));
    }
  }
}

TEST(Stage, Refusals) {
  domain::Snapshot loaded = collection::capture_snapshot(kText);
  const core::Outcome<std::string> missing = core::fail("参数 provider 无效");

  // The provider is looked at last.
  EXPECT_EQ(stage(loaded, collection::kCapture, proposal(), missing).message(), "参数 provider 无效");
  Proposal empty;
  EXPECT_EQ(stage(loaded, collection::kCapture, empty, missing).message(), "提案没有可保存的记忆");
  Proposal secret;
  secret.entitiesToUpdate = {collection::update("e-vault", "V", "Server", "x")};
  EXPECT_EQ(stage(loaded, collection::kCapture, secret, missing).message(), "待更新实体不存在");

  EXPECT_EQ(stage(loaded, "c-none", proposal(), std::string("a")).message(), "原文已处理");
  loaded.captures[0].status = "CONFIRMED";
  EXPECT_EQ(stage(loaded, collection::kCapture, proposal(), std::string("a")).message(), "原文已处理");
}

TEST(Revise, ReplacesContentAndMovesTheBaseRevision) {
  const domain::Snapshot loaded = collection::capture_snapshot(kText);
  domain::Snapshot s1 = *save(loaded, *stage(loaded, collection::kCapture, proposal(), std::string("a")));
  const ProposalRecord staged = s1.proposals[0];

  Proposal edited = staged.content;
  edited.entitiesToUpdate[0].name = "主力手机";
  edited.uncertainty = {"名字"};
  core::Outcome<domain::Snapshot> revised = revise(s1, staged.id, edited);
  ASSERT_TRUE(revised) << revised.message();
  const ProposalRecord& r = revised->proposals[0];
  EXPECT_EQ(r.content, edited);
  EXPECT_EQ(r.baseRevision, std::optional<std::uint64_t>(s1.revision + 1));
  ProposalRecord rest = r;
  rest.content = staged.content;
  rest.baseRevision = staged.baseRevision;
  EXPECT_EQ(rest, staged);

  // After any other save only a proposal without deletions can be revised.
  domain::Snapshot s2 = *save(s1, s1);
  EXPECT_EQ(revise(s2, staged.id, edited).message(), "记忆库已变化，请重新解析后确认删除");
  edited.entitiesToDelete.clear();
  EXPECT_TRUE(revise(s2, staged.id, edited));

  // The trial application judges the edited content.
  edited.entitiesToUpdate[0].evidence = "不在原文里";
  EXPECT_EQ(revise(s2, staged.id, edited).message(), "提案缺少原文依据");

  EXPECT_EQ(revise(s2, "p-none", edited).message(), "提案已处理");
  domain::Snapshot handled = s2;
  handled.captures[0].status = "DISMISSED";
  EXPECT_EQ(revise(handled, staged.id, edited).message(), "原文已处理");
}

TEST(Dismiss, OnlyPendingRecordsOfTheCapture) {
  const domain::Snapshot loaded = collection::capture_snapshot(kText);
  domain::Snapshot s = *save(loaded, *stage(loaded, collection::kCapture, proposal(), std::string("a")));
  s.proposals.push_back(s.proposals[0]);
  s.proposals[1].id = "p-confirmed";
  s.proposals[1].status = "CONFIRMED";

  core::Outcome<domain::Snapshot> next = dismiss(s, collection::kCapture);
  ASSERT_TRUE(next) << next.message();
  EXPECT_EQ(next->captures[0].status, "DISMISSED");
  EXPECT_EQ(next->proposals[0].status, "DISMISSED");
  EXPECT_EQ(next->proposals[1], s.proposals[1]);
  EXPECT_EQ(dismiss(*next, collection::kCapture).message(), "原文已处理");
}

}  // namespace
