// The database file changed behind the unlocked vault, after a load or a
// save has read and verified it: every read, save and status answers what
// reading and verifying the changed file gives, whatever the vault kept of
// the rows it saw before.

#include <functional>

#include "store/sqlite_record_store.h"
#include "support/scratch_vault.h"

namespace vault_test {

using namespace collection;
using namespace scratch;
namespace {

class FileChangedTest : public VaultTest {
 protected:
  // Rewrites the stored rows with one change; the other rows keep their
  // bytes.
  void edit_rows(const std::function<void(std::vector<crypto::EncryptedRecord>&)>& change) {
    auto store = store::SqliteRecordStore::open(db_);
    ASSERT_TRUE(store.ok());
    auto stored = store->read();
    ASSERT_TRUE(stored.ok() && stored->has_value());
    change((*stored)->records);
    ASSERT_FALSE(store->write((*stored)->meta, (*stored)->records));
  }
};

// A record of the collection (the manifest sorts last).
crypto::EncryptedRecord& first_record(std::vector<crypto::EncryptedRecord>& rows) { return rows.front(); }

TEST_F(FileChangedTest, LoadSaveAndStatusAnswerForTheFileAsItIsNow) {
  constexpr const char* ok = "";
  constexpr const char* tampered = "完整性校验失败：记录缺失或被篡改";
  constexpr const char* replaced = "本地 Vault 已被替换，请重新解锁";
  struct Case {
    const char* what;
    std::function<void()> change;
    const char* load;
    const char* save;
    const char* status;
    std::size_t entities;  // what a load and a status then see
  };
  const std::filesystem::path older = dir_ / "older.sqlite";
  const std::filesystem::path other = dir_ / "other" / "varnel.sqlite";
  const Case cases[] = {
      {"one byte of a record flipped", [this] { edit_rows([](auto& rows) { first_record(rows).ciphertext[3] ^= 1; }); },
       tampered, tampered, tampered, 0},
      {"a record deleted", [this] { edit_rows([](auto& rows) { rows.erase(rows.begin()); }); }, tampered, tampered,
       tampered, 0},
      {"one byte of the manifest flipped", [this] { edit_rows([](auto& rows) { rows.back().ciphertext[3] ^= 1; }); },
       "认证失败：密码错误或数据被篡改", "认证失败：密码错误或数据被篡改", "认证失败：密码错误或数据被篡改", 0},
      {"a nonce stored as text with the same bytes",
       [this] {
         sql("UPDATE encrypted_records SET nonce = CAST(nonce AS TEXT) WHERE id = (SELECT MIN(id) FROM "
             "encrypted_records)");
       },
       "记录损坏", "记录损坏", "记录损坏", 0},
      {"the whole file replaced by an older copy",
       [&] { std::filesystem::copy_file(older, db_, std::filesystem::copy_options::overwrite_existing); }, ok,
       "数据已在插件或其他入口更新；请刷新后重试", ok, 3},
      {"the whole file replaced by another vault's",
       [&] { std::filesystem::copy_file(other, db_, std::filesystem::copy_options::overwrite_existing); }, replaced,
       replaced, replaced, 0},
      // Only the vault id of the header is compared with the held one.
      {"the header's salt changed", [this] { sql("UPDATE vault_meta SET salt = zeroblob(16)"); }, ok, ok, ok, 4},
  };
  created(other);

  enum class Op { load, save, status };
  for (const Case& c : cases) {
    for (bool primed_by_save : {false, true}) {
      for (Op op : {Op::load, Op::save, Op::status}) {
        SCOPED_TRACE(std::string(c.what) + (primed_by_save ? ", after a save" : ", after a load") + ", op " +
                     std::to_string(static_cast<int>(op)));
        std::filesystem::remove(db_);
        auto v = created();
        auto first = v->save(small_snapshot(0), {});
        ASSERT_TRUE(first.ok());
        std::filesystem::copy_file(db_, older, std::filesystem::copy_options::overwrite_existing);
        domain::Snapshot more = *first;
        more.entities.push_back(entity("e-new", "new@example.com"));
        auto second = v->save(more, {});
        ASSERT_TRUE(second.ok());
        // Either the save just made, or a load, is what the vault verified
        // last.
        domain::Snapshot held = *second;
        if (!primed_by_save) {
          auto loaded = v->load();
          ASSERT_TRUE(loaded.ok());
          held = *loaded;
        }

        c.change();
        switch (op) {
          case Op::load: {
            auto loaded = v->load();
            EXPECT_EQ(message_of(loaded), c.load);
            if (loaded.ok()) EXPECT_EQ(loaded->entities.size(), c.entities);
            break;
          }
          case Op::save: {
            held.entities[0].name = "changed";
            EXPECT_EQ(message_of(v->save(held, {})), c.save);
            break;
          }
          case Op::status: {
            auto status = v->status();
            EXPECT_EQ(message_of(status), c.status);
            if (status.ok()) EXPECT_EQ(status->entityCount, c.entities);
            break;
          }
        }
      }
    }
  }
}

// After the file has been put back as it was, the vault reads it as before:
// what was kept of the rows is no longer needed to answer right.
TEST_F(FileChangedTest, AFileChangedAndPutBackIsReadAsBefore) {
  auto v = filled();
  auto loaded = v->load();
  ASSERT_TRUE(loaded.ok());
  const std::string bytes = read_file(db_);
  edit_rows([](auto& rows) { first_record(rows).ciphertext[0] ^= 1; });
  EXPECT_EQ(message_of(v->load()), "完整性校验失败：记录缺失或被篡改");
  write_file(db_, bytes);
  auto again = v->load();
  ASSERT_TRUE(again.ok()) << again.message();
  EXPECT_EQ(entity_ids(*again), entity_ids(*loaded));
  auto saved = v->save(*again, {});
  ASSERT_TRUE(saved.ok()) << saved.message();
  EXPECT_EQ(v->status()->entityCount, 3u);
}

}  // namespace
}  // namespace vault_test
