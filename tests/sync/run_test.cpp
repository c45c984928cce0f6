// The sync run and adoption, driven through a scripted remote without
// sockets: two vaults of one vault id share one in-memory remote file.

#include "sync/run.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "lib/vault_link.h"
#include "support/collection.h"
#include "support/fake_remote.h"
#include "support/scratch_vault.h"
#include "sync/merge.h"
#include "sync/settings.h"

namespace {

namespace sync = corvanta::sync;
using collection::entity;
using fake_remote::connect_to;
using fake_remote::FakeShare;

sync::Config webdav_config(bool automatic = false) {
  return sync::Config{"webdav", "https://dav.example.com/sync/", "me", "app-password", automatic};
}

void configure(vault::VaultService& v, bool automatic = false) {
  auto s = sync::configure(v, webdav_config(automatic));
  ASSERT_TRUE(s.ok()) << s.message();
}

sync::State state_of(vault::VaultService& v) {
  auto s = sync::read(v);
  EXPECT_TRUE(s.ok() && s->has_value());
  return s.ok() && s->has_value() ? **s : sync::State{};
}

std::uint64_t revision_of(vault::VaultService& v) {
  auto s = v.load();
  EXPECT_TRUE(s.ok()) << s.message();
  return s.ok() ? s->revision : 0;
}

std::string name_of(vault::VaultService& v, std::string_view id) {
  auto s = v.load();
  const domain::Entity* e = s.ok() ? collection::find_entity(*s, id) : nullptr;
  return e ? e->name : "<absent>";
}

std::size_t conflict_copies(const std::filesystem::path& dir) {
  std::filesystem::path folder = dir / "sync-conflicts";
  if (!std::filesystem::exists(folder)) return 0;
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

void rename_entity(vault::VaultService& v, std::string_view id, std::string name) {
  scratch::edit(v, [&](domain::Snapshot& s) {
    for (auto& e : s.entities)
      if (e.id == id) e.name = name;
  });
}

// Device A with a few records, and device B made from A's backup, both
// configured for the same remote; A has made the first upload.
class TwoDevices : public ::testing::Test {
 protected:
  void SetUp() override {
    a = scratch::new_vault(dir_a.path());
    scratch::edit(*a, [](domain::Snapshot& s) {
      for (const char* id : {"e1", "e2", "e3", "e4", "e5", "e6"})
        s.entities.push_back(entity(id, std::string("名") + id));
    });
    auto backup = a->backup();
    ASSERT_TRUE(backup.ok()) << backup.message();
    b = scratch::open_vault(dir_b.path());
    auto restored = b->restore(*backup, scratch::password);
    ASSERT_TRUE(restored.ok()) << restored.message();
    configure(*a);
    configure(*b);
    auto first = sync::run(*a, std::nullopt, connect_to(share));
    ASSERT_TRUE(first.ok()) << first.message();
    b_revision_before_join = revision_of(*b);
    auto joined = sync::run(*b, std::nullopt, connect_to(share));
    ASSERT_TRUE(joined.ok()) << joined.message();
    ASSERT_TRUE(joined->conflicts.empty());
  }

  core::Outcome<sync::Status> run_a(std::optional<std::string> strategy = std::nullopt) {
    return sync::run(*a, strategy, connect_to(share));
  }
  core::Outcome<sync::Status> run_b(std::optional<std::string> strategy = std::nullopt) {
    return sync::run(*b, strategy, connect_to(share));
  }

  scratch::TempDir dir_a, dir_b;
  std::unique_ptr<vault::VaultService> a, b;
  FakeShare share;
  std::uint64_t b_revision_before_join = 0;
};

TEST(SyncRun, UnconfiguredLockedAndBadStrategy) {
  scratch::TempDir dir;
  auto v = scratch::new_vault(dir.path());
  FakeShare share;

  auto idle = sync::run(*v, std::nullopt, connect_to(share));
  ASSERT_TRUE(idle.ok()) << idle.message();
  EXPECT_EQ(*idle, sync::unconfigured());

  for (const char* word : {"Local", "both", ""}) {
    auto refused = sync::run(*v, std::string(word), connect_to(share));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.message(), "冲突选择无效");
  }
  EXPECT_EQ(share.connects, 0);

  v->lock();
  auto locked = sync::run(*v, std::nullopt, connect_to(share));
  ASSERT_FALSE(locked.ok());
  EXPECT_EQ(locked.message(), "Vault 已锁定");
}

TEST_F(TwoDevices, FirstUploadCreatesTheFileAndKeepsTheBaseline) {
  ASSERT_EQ(share.uploads.size(), 1u);
  EXPECT_FALSE(share.uploads[0].etag.has_value());  // a creation
  sync::State s = state_of(*a);
  ASSERT_TRUE(s.baseline.has_value());
  EXPECT_EQ(s.baseline->entities.size(), 6u);
  EXPECT_EQ(s.baseline->revision, 0u);
  EXPECT_TRUE(s.lastSync.has_value());

  // The uploaded text opens on the other device as the same collection.
  auto opened = b->decode_sync(*share.text);
  ASSERT_TRUE(opened.ok()) << opened.message();
  EXPECT_TRUE(*sync::equal(*opened, *s.baseline));
}

TEST_F(TwoDevices, SecondDeviceJoinsWithoutChanges) {
  // B merged against an empty baseline: the same records on both sides.
  EXPECT_EQ(share.uploads.size(), 1u);
  EXPECT_EQ(revision_of(*b), b_revision_before_join);
  EXPECT_TRUE(state_of(*b).baseline.has_value());
}

TEST_F(TwoDevices, RepeatRunsChangeNothingAndOnlyMoveTheTime) {
  std::uint64_t before = revision_of(*a);
  for (int i = 0; i < 4; ++i) {
    sync::State old = state_of(*a);
    auto again = run_a();
    ASSERT_TRUE(again.ok()) << again.message();
    EXPECT_TRUE(state_of(*a).lastSync.has_value());
    EXPECT_TRUE(*sync::equal(*state_of(*a).baseline, *old.baseline));
  }
  // Six records come back in a new order on every load; that is no change.
  EXPECT_EQ(share.uploads.size(), 1u);
  EXPECT_EQ(revision_of(*a), before);
}

TEST_F(TwoDevices, ChangesTravelBothWays) {
  rename_entity(*a, "e1", "甲");
  ASSERT_TRUE(run_a().ok());
  ASSERT_EQ(share.uploads.size(), 2u);
  EXPECT_EQ(share.uploads[1].etag, std::optional<std::string>("\"v1\""));  // If-Match as downloaded

  std::uint64_t before = revision_of(*b);
  ASSERT_TRUE(run_b().ok());
  EXPECT_EQ(name_of(*b, "e1"), "甲");
  EXPECT_EQ(revision_of(*b), before + 1);
  EXPECT_EQ(share.uploads.size(), 2u);  // the remote already held the result
}

TEST_F(TwoDevices, MergedDiffersFromBothSides) {
  rename_entity(*a, "e1", "甲");
  ASSERT_TRUE(run_a().ok());
  rename_entity(*b, "e2", "乙");
  auto merged = run_b();
  ASSERT_TRUE(merged.ok()) << merged.message();
  EXPECT_TRUE(merged->conflicts.empty());
  EXPECT_EQ(share.uploads.size(), 3u);
  EXPECT_EQ(name_of(*b, "e1"), "甲");
  EXPECT_EQ(name_of(*b, "e2"), "乙");
  ASSERT_TRUE(run_a().ok());
  EXPECT_EQ(name_of(*a, "e2"), "乙");
}

TEST_F(TwoDevices, ConflictsWaitForTheUser) {
  rename_entity(*a, "e1", "甲");
  ASSERT_TRUE(run_a().ok());
  rename_entity(*b, "e1", "乙");
  sync::State old = state_of(*b);
  std::uint64_t before = revision_of(*b);
  std::size_t uploads = share.uploads.size();

  auto found = run_b();
  ASSERT_TRUE(found.ok()) << found.message();
  EXPECT_EQ(found->conflicts, std::vector<std::string>{"乙"});
  sync::State stored = state_of(*b);
  EXPECT_EQ(stored.conflicts, found->conflicts);
  EXPECT_EQ(stored.baseline, old.baseline);
  EXPECT_EQ(stored.lastSync, old.lastSync);
  EXPECT_EQ(share.uploads.size(), uploads);
  EXPECT_EQ(revision_of(*b), before);
  EXPECT_EQ(conflict_copies(dir_b.path()), 0u);
  EXPECT_EQ(sync::status(*b)->conflicts, found->conflicts);
}

TEST_F(TwoDevices, ChoosingASideWritesConflictCopiesFirst) {
  rename_entity(*a, "e1", "甲");
  ASSERT_TRUE(run_a().ok());
  rename_entity(*b, "e1", "乙");
  ASSERT_TRUE(run_b().ok());

  // "remote": the remote version wins; the remote already holds the result.
  std::size_t uploads = share.uploads.size();
  auto theirs = run_b("remote");
  ASSERT_TRUE(theirs.ok()) << theirs.message();
  EXPECT_TRUE(theirs->conflicts.empty());
  EXPECT_TRUE(state_of(*b).conflicts.empty());
  EXPECT_EQ(name_of(*b, "e1"), "甲");
  EXPECT_EQ(share.uploads.size(), uploads);
  EXPECT_EQ(conflict_copies(dir_b.path()), 2u);

  // "local": the local version wins and is uploaded on the downloaded ETag.
  rename_entity(*a, "e1", "丙");
  ASSERT_TRUE(run_a().ok());
  rename_entity(*b, "e1", "丁");
  ASSERT_EQ(run_b()->conflicts, std::vector<std::string>{"丁"});
  std::string etag = share.etag();
  auto ours = run_b("local");
  ASSERT_TRUE(ours.ok()) << ours.message();
  EXPECT_EQ(share.uploads.back().etag, std::optional<std::string>(etag));
  EXPECT_EQ(conflict_copies(dir_b.path()), 4u);
  ASSERT_TRUE(run_a().ok());
  EXPECT_EQ(name_of(*a, "e1"), "丁");
}

TEST_F(TwoDevices, RefusedUploadLeavesEverythingLocalAsItWas) {
  rename_entity(*a, "e1", "甲");
  ASSERT_TRUE(run_a().ok());
  rename_entity(*b, "e2", "乙");  // merged differs from both sides
  sync::State old = state_of(*b);
  std::uint64_t before = revision_of(*b);

  // Another device uploads between this run's download and its upload.
  share.before_upload = [&] { ++share.version; };
  auto refused = run_b();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), "远端又有更新，请重试同步");
  EXPECT_EQ(revision_of(*b), before);
  EXPECT_EQ(name_of(*b, "e1"), "名e1");
  EXPECT_EQ(state_of(*b), old);

  // The next run merges again and succeeds.
  ASSERT_TRUE(run_b().ok());
  EXPECT_EQ(name_of(*b, "e1"), "甲");
  EXPECT_EQ(revision_of(*b), before + 1);
}

TEST_F(TwoDevices, FailedDownloadChangesNothing) {
  rename_entity(*b, "e2", "乙");
  sync::State old = state_of(*b);
  share.download_failure = "连接失败，稍后自动重试";
  auto failed = run_b();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.message(), "连接失败，稍后自动重试");
  EXPECT_EQ(state_of(*b), old);
}

TEST_F(TwoDevices, DeletedRemoteIsNotRecreated) {
  share.text.reset();
  for (int i = 0; i < 2; ++i) {
    auto paused = run_a();
    ASSERT_FALSE(paused.ok());
    EXPECT_EQ(paused.message(), "远端文件被删除，已暂停上传；重新连接后可创建新副本");
  }
  EXPECT_EQ(share.uploads.size(), 1u);

  // Connecting again to another target drops the baseline: the next run
  // creates the file anew.
  auto moved = sync::configure(*a, sync::Config{"webdav", "https://dav.example.com/other/", "me", "pw", false});
  ASSERT_TRUE(moved.ok()) << moved.message();
  ASSERT_TRUE(run_a().ok());
  EXPECT_EQ(share.uploads.size(), 2u);
  EXPECT_FALSE(share.uploads.back().etag.has_value());
}

TEST_F(TwoDevices, FirstUploadEmptiesStoredConflicts) {
  // B, with no baseline (a new target), meets a remote copy whose record
  // differs.
  ASSERT_TRUE(sync::configure(*b, sync::Config{"webdav", "https://dav.example.com/new/", "me", "pw", false}).ok());
  rename_entity(*a, "e1", "甲");
  ASSERT_TRUE(run_a().ok());
  rename_entity(*b, "e1", "乙");
  ASSERT_EQ(run_b()->conflicts.size(), 1u);
  EXPECT_FALSE(state_of(*b).baseline.has_value());

  share.text.reset();  // the remote file is gone; B has no baseline
  auto created = run_b();
  ASSERT_TRUE(created.ok()) << created.message();
  EXPECT_TRUE(created->conflicts.empty());
  EXPECT_TRUE(state_of(*b).conflicts.empty());
  EXPECT_TRUE(sync::status(*b)->conflicts.empty());
}

// The maintenance loop's turn on B, behind the vault mutex as the program
// holds it: a sync only when automatic sync is on, conflicts found are no
// failure, a failed run is written out and the loop goes on.
TEST_F(TwoDevices, MaintenanceTurn) {
  vault::VaultService& vault_b = *b;
  vault::VaultMutex shared(std::move(b));
  auto turn = [&](std::ostringstream& err) { return lib::maintain(shared, err, connect_to(share)); };

  // Automatic sync off: no request.
  int connects = share.connects;
  std::ostringstream off_err;
  EXPECT_EQ(turn(off_err), std::nullopt);
  EXPECT_EQ(off_err.str(), "");
  EXPECT_EQ(share.connects, connects);

  configure(vault_b, true);
  rename_entity(*a, "e1", "甲");
  ASSERT_TRUE(run_a().ok());
  rename_entity(vault_b, "e1", "乙");
  std::ostringstream conflicts_err;
  EXPECT_EQ(turn(conflicts_err), std::nullopt);
  EXPECT_EQ(conflicts_err.str(), "");  // conflicts are no failure
  EXPECT_EQ(state_of(vault_b).conflicts, std::vector<std::string>{"乙"});

  share.download_failure = "连接失败，稍后自动重试";
  std::ostringstream failed_err;
  EXPECT_EQ(turn(failed_err), std::nullopt);
  EXPECT_EQ(failed_err.str(), "Sync: 连接失败，稍后自动重试\n");

  // An unreadable state file is the one failure that ends the loop.
  {
    std::ofstream broken(dir_b.path() / "varnel.sync", std::ios::trunc);
    broken << "not a record";
  }
  std::ostringstream fatal_err;
  EXPECT_EQ(turn(fatal_err), core::Check("同步设置损坏"));
}

TEST_F(TwoDevices, RemoteOfAnotherVaultIsAdopted) {
  // C is a vault of its own with the same settings; the remote is A's.
  scratch::TempDir dir_c;
  auto c = scratch::new_vault(dir_c.path());
  scratch::edit(*c, [](domain::Snapshot& s) { s.entities.push_back(entity("c1", "C")); });
  configure(*c);
  auto different = sync::run(*c, std::nullopt, connect_to(share));
  ASSERT_FALSE(different.ok());
  EXPECT_EQ(different.message(), "REMOTE_VAULT_DIFFERENT");

  auto wrong = sync::adopt(*c, "not the password", connect_to(share));
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.message(), "认证失败：密码错误或数据被篡改");
  EXPECT_EQ(name_of(*c, "c1"), "C");

  auto adopted = sync::adopt(*c, scratch::password, connect_to(share));
  ASSERT_TRUE(adopted.ok()) << adopted.message();
  EXPECT_TRUE(adopted->configured);
  EXPECT_EQ(adopted->url, "https://dav.example.com/sync/corvanta.varnel-backup.json");
  EXPECT_TRUE(adopted->conflicts.empty());
  EXPECT_TRUE(adopted->lastSync.has_value());
  EXPECT_EQ(name_of(*c, "c1"), "<absent>");
  EXPECT_EQ(name_of(*c, "e1"), "名e1");
  EXPECT_EQ(c->idle_minutes(), 0u);

  // Now one of the family: the next run finds nothing to do.
  std::size_t uploads = share.uploads.size();
  auto next = sync::run(*c, std::nullopt, connect_to(share));
  ASSERT_TRUE(next.ok()) << next.message();
  EXPECT_TRUE(next->conflicts.empty());
  EXPECT_EQ(share.uploads.size(), uploads);
}

TEST(SyncAdopt, NeedsSettingsAndARemoteFile) {
  scratch::TempDir dir;
  auto v = scratch::new_vault(dir.path());
  FakeShare share;
  auto unconfigured = sync::adopt(*v, scratch::password, connect_to(share));
  ASSERT_FALSE(unconfigured.ok());
  EXPECT_EQ(unconfigured.message(), "请先配置 WebDAV");

  configure(*v);
  auto empty = sync::adopt(*v, scratch::password, connect_to(share));
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.message(), "远端尚无记忆库");
}

}  // namespace
