// A vault whose backup text would be larger than any backup or sync file
// that is read (128 MiB), though its records are within their limits.

#include "support/scratch_vault.h"

namespace vault_test {

using namespace collection;
using namespace scratch;
namespace {

TEST_F(VaultTest, BackupAndSyncTextsOverTheReadLimitAreNotMade) {
  auto v = created();
  domain::Snapshot s;
  // 400 fields of 99,000 characters: about 40 MB of ciphertext, which takes
  // about 3.6 characters a byte as JSON numbers.
  for (int i = 0; i < 400; ++i) {
    std::string id = "e-" + std::to_string(i);
    domain::Entity e = entity(id, "Large " + id);
    e.fields.push_back(field("f-" + std::to_string(i), id, "Blob", std::string(99000, 'a' + i % 26)));
    s.entities.push_back(std::move(e));
  }
  auto saved = v->save(s, {});
  ASSERT_TRUE(saved.ok()) << saved.message();

  EXPECT_EQ(message_of(v->backup()), "备份超过 128 MiB");
  EXPECT_EQ(message_of(v->sync_backup(*saved)), "同步文件超过容量限制");
  EXPECT_EQ(message_of(v->preserve_sync("remote")), "备份超过 128 MiB");
  EXPECT_TRUE(listing(dir_ / "sync-conflicts").empty());

  // Half of it is carried.
  saved->entities.resize(200);
  auto half = v->save(*saved, {});
  ASSERT_TRUE(half.ok()) << half.message();
  auto text = v->backup();
  ASSERT_TRUE(text.ok()) << text.message();
  EXPECT_LT(text->size(), 134217728u);
  auto restored = service(dir_ / "copy" / "varnel.sqlite")->restore(*text, password);
  ASSERT_TRUE(restored.ok()) << restored.message();
  EXPECT_EQ(restored->entities.size(), 200u);
}

}  // namespace
}  // namespace vault_test
