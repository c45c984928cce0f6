// A vault on storage that takes no writes: read-only (a read-only mount, a
// snapshot), where everything that only reads works and a save fails with
// the store's own write message, and full, where a save fails and leaves the
// stored vault as it was. Needs a tmpfs mount, so it runs as root and is
// skipped elsewhere.

#include <sys/mount.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "store/sqlite_record_store.h"
#include "support/scratch_vault.h"

namespace vault_test {

using namespace collection;
using namespace scratch;
namespace {

class UnwritableStorageTest : public VaultTest {
 protected:
  void SetUp() override {
    VaultTest::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a read-only file system needs root";
    mount_ = dir_ / "mnt";
    std::filesystem::create_directory(mount_);
    if (::mount("tmpfs", mount_.c_str(), "tmpfs", 0, "size=16m,mode=0700") != 0)
      GTEST_SKIP() << "no tmpfs mount here: " << std::strerror(errno);
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(mount_.c_str(), MNT_DETACH);
    VaultTest::TearDown();
  }

  void make_read_only() {
    ASSERT_EQ(::mount(nullptr, mount_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
  }

  std::filesystem::path mount_;
  bool mounted_ = false;
};

TEST_F(UnwritableStorageTest, ReadOnlyStorageReadsAndRefusesSaves) {
  const std::filesystem::path db = mount_ / "varnel.sqlite";
  std::string backup;
  {
    auto v = created(db);
    ASSERT_TRUE(v->save(small_snapshot(0), {}).ok());
    ASSERT_FALSE(v->set_idle_minutes(15));
    backup = *v->backup();
  }
  // A database file without the vault's tables, made before the mount
  // turns read-only.
  sql("CREATE TABLE other (x)", mount_ / "bare.sqlite");
  make_read_only();

  // As after a restart of the server.
  auto v = service(db);
  auto unlocked = v->unlock(password);
  ASSERT_TRUE(unlocked.ok()) << unlocked.message();
  EXPECT_EQ(unlocked->revision, 1u);
  EXPECT_EQ(v->idle_minutes(), 15u);
  auto loaded = v->load();
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  EXPECT_EQ(entity_ids(*loaded), entity_ids(small_snapshot()));
  auto status = v->status();
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(status->entityCount, 3u);
  EXPECT_EQ(*v->backup(), backup);

  EXPECT_EQ(message_of(v->save(*loaded, {})), "存储事务失败");
  EXPECT_EQ(message_of(v->set_idle_minutes(5)), "无法保存同步设置");
  EXPECT_EQ(v->load()->revision, 1u);

  // Where the tables would have to be created, the open still fails as a
  // failed schema script does.
  auto bare = store::SqliteRecordStore::open(mount_ / "bare.sqlite");
  ASSERT_FALSE(bare.ok());
  EXPECT_EQ(bare.message(), "数据库初始化失败");
}

TEST_F(UnwritableStorageTest, AFullDiskFailsTheSaveAndKeepsTheStoredVault) {
  const std::filesystem::path db = mount_ / "varnel.sqlite";
  auto v = created(db);
  domain::Snapshot s = small_snapshot(0);
  for (int i = 0; i < 200; ++i) s.entities.push_back(entity("e-" + std::to_string(i), "Account " + std::to_string(i)));
  auto saved = v->save(s, {});
  ASSERT_TRUE(saved.ok()) << saved.message();
  // Whatever room is left is taken.
  {
    int fd = ::open((mount_ / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    std::vector<char> chunk(1 << 16, 'x');
    while (::write(fd, chunk.data(), chunk.size()) > 0) {
    }
    ::close(fd);
  }
  const std::string before = read_file(db);

  saved->entities[0].name = "changed";
  // The missing room is met while the old rows go into the journal.
  EXPECT_EQ(message_of(v->save(*saved, {})), "存储事务失败");
  EXPECT_EQ(read_file(db), before);
  EXPECT_FALSE(std::filesystem::exists(db.string() + "-journal"));
  auto loaded = v->load();
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  EXPECT_EQ(loaded->revision, 1u);

  std::filesystem::remove(mount_ / "filler");
  EXPECT_TRUE(v->save(*loaded, {}).ok());
}

}  // namespace
}  // namespace vault_test
