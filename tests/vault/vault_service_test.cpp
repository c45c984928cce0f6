// Creating, unlocking, locking, the idle lock, loading and saving, and the
// sealed side files with the lock policy.

#include <sys/stat.h>
#include <unistd.h>

#include "crypto/crypto_provider.h"
#include "crypto/encrypted_record.h"
#include "store/sqlite_record_store.h"
#include "support/scratch_vault.h"
#include "vault/header.h"

namespace vault_test {

using namespace collection;
using namespace scratch;
namespace {

using namespace std::chrono_literals;

TEST_F(VaultTest, InitializeChecksThePathAndThePassword) {
  struct Case {
    std::string password;
    const char* message;
  };
  const Case cases[] = {
      {"12345678901", "主密码至少 12 个字符"},
      {"123456789012", ""},
      {"密码密码密码密码密码密码", ""},  // 12 characters, 36 bytes
      {std::string(4097, 'a'), "主密码至少 12 个字符"},
      {std::string(4096, 'a'), ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    auto v = service(dir_ / ("case-" + std::to_string(n++)) / "varnel.sqlite");
    EXPECT_EQ(message_of(v->initialize(c.password)), c.message) << c.password.size();
    EXPECT_EQ(v->unlocked(), *c.message == '\0');
  }

  // Anything at the path, an empty file or a folder, is a vault.
  write_file(db_, "");
  EXPECT_EQ(message_of(service()->initialize(password)), "本地 Vault 已存在");
  std::filesystem::remove(db_);
  std::filesystem::create_directory(db_);
  EXPECT_EQ(message_of(service()->initialize("short")), "本地 Vault 已存在");
}

TEST_F(VaultTest, NewVaultHoldsRevisionZeroAndOnlyTheManifest) {
  auto v = created();
  auto stored = store::SqliteRecordStore::open(db_)->read();
  ASSERT_TRUE(stored.ok() && stored->has_value());
  const store::StoredVault& sv = **stored;
  EXPECT_EQ(sv.records.size(), 1u);
  EXPECT_EQ(sv.records[0].id, "manifest");
  EXPECT_EQ(sv.meta.vaultId.size(), 36u);
  EXPECT_EQ(sv.meta.vaultId[14], '4');
  EXPECT_EQ(sv.meta.kdfParams, cheap_kdf);
  EXPECT_EQ(sv.meta.salt.size(), 16u);
  EXPECT_EQ(sv.meta.wrappedKey.nonce.size(), 24u);
  EXPECT_EQ(sv.meta.wrappedKey.ciphertext.size(), 48u);

  auto s = v->load();
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->revision, 0u);
  EXPECT_TRUE(s->entities.empty());

  domain::Snapshot next = *s;
  next.entities.push_back(entity("e-1", "One"));
  auto saved = v->save(next, {});
  ASSERT_TRUE(saved.ok()) << saved.message();
  EXPECT_EQ(saved->revision, 1u);
}

TEST_F(VaultTest, DefaultCostsOfANewVault) {
  vault::VaultOptions o;  // the costs of a real vault
  vault::VaultService v(db_, o);
  ASSERT_FALSE(v.initialize(password));
  auto stored = store::SqliteRecordStore::open(db_)->read();
  EXPECT_EQ((*stored)->meta.kdfParams, (crypto::KdfParams{65536, 3, 4}));
  EXPECT_EQ((*stored)->meta.kdfName, "Argon2id");
  EXPECT_EQ((*stored)->meta.cipherSuite, "XChaCha20-Poly1305");
  EXPECT_EQ((*stored)->meta.formatVersion, 1u);
}

TEST_F(VaultTest, InitializeRemovesStaleSideFilesAndAFileItCouldNotWrite) {
  {
    auto old = created();
    ASSERT_FALSE(old->set_idle_minutes(15));
    ASSERT_FALSE(old->seal_local("sync", crypto::bytes_of("{}")));
  }
  std::filesystem::remove(db_);
  ASSERT_TRUE(std::filesystem::exists(side("lock-policy")));
  auto v = created();
  EXPECT_FALSE(std::filesystem::exists(side("lock-policy")));
  EXPECT_FALSE(std::filesystem::exists(side("sync")));
  // The next unlock is not refused by the old vault's lock policy.
  EXPECT_TRUE(v->unlock(password).ok());

  // The journal cannot be created, so the first write fails after the file
  // was made: the path stays free.
  std::filesystem::path other = dir_ / "other" / "varnel.sqlite";
  std::filesystem::create_directories(other.native() + "-journal");
  auto w = service(other);
  EXPECT_NE(message_of(w->initialize(password)), "");
  EXPECT_FALSE(std::filesystem::exists(other));
  EXPECT_FALSE(w->unlocked());
}

TEST_F(VaultTest, FilesAndFoldersArePrivate) {
  mode_t old = ::umask(0);
  auto v = service(dir_ / "new" / "deeper" / "varnel.sqlite");
  ASSERT_FALSE(v->initialize(password));
  EXPECT_EQ(mode_of(dir_ / "new"), 0700u);
  EXPECT_EQ(mode_of(dir_ / "new" / "deeper"), 0700u);
  EXPECT_EQ(mode_of(v->database_path()), 0600u);
  ASSERT_FALSE(v->set_idle_minutes(5));
  EXPECT_EQ(mode_of(vault::side_file_path(v->database_path(), "lock-policy")), 0600u);
  ::umask(old);
}

TEST_F(VaultTest, UnlockFailuresLeaveTheVaultLocked) {
  auto v = filled();
  ASSERT_TRUE(v->unlocked());
  EXPECT_EQ(message_of(v->unlock("wrong password!")), "认证失败：密码错误或数据被篡改");
  EXPECT_FALSE(v->unlocked());
  EXPECT_EQ(message_of(v->load()), "Vault 已锁定");

  auto s = v->unlock(password);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(s->revision, 1u);
  EXPECT_EQ(entity_ids(*s), entity_ids(small_snapshot()));

  std::filesystem::path none = dir_ / "none.sqlite";
  auto w = service(none);
  EXPECT_EQ(message_of(w->unlock(password)), "尚未创建 Vault");
  EXPECT_FALSE(std::filesystem::exists(none));

  // A database without a header row.
  sql("DELETE FROM vault_meta");
  EXPECT_EQ(message_of(v->unlock(password)), "Vault 缺失库头");
}

TEST_F(VaultTest, LockPolicyIsReadAtUnlock) {
  auto v = created();
  struct Case {
    std::string plaintext;
    const char* message;
    std::uint32_t minutes;
  };
  const Case cases[] = {
      {"15", "", 15},
      {" 60\n", "", 60},
      {"0", "", 0},
      {"10", "锁定设置损坏", 0},
      {"15.5", "锁定设置损坏", 0},
      {"-5", "锁定设置损坏", 0},
      {"abc", "锁定设置损坏", 0},
      {"", "锁定设置损坏", 0},
      {"4294967296", "锁定设置损坏", 0},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(side("lock-policy"));
    ASSERT_TRUE(v->unlock(password).ok());
    ASSERT_FALSE(v->seal_local("lock-policy", crypto::bytes_of(c.plaintext)));
    auto s = v->unlock(password);
    EXPECT_EQ(message_of(s), c.message) << c.plaintext;
    EXPECT_EQ(v->unlocked(), *c.message == '\0') << c.plaintext;
    EXPECT_EQ(v->idle_minutes(), c.minutes) << c.plaintext;
  }

  // Sealed under another vault's key.
  auto other = created(dir_ / "other.sqlite");
  ASSERT_FALSE(other->set_idle_minutes(5));
  std::filesystem::copy_file(vault::side_file_path(dir_ / "other.sqlite", "lock-policy"), side("lock-policy"),
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(message_of(v->unlock(password)), "认证失败：密码错误或数据被篡改");
  EXPECT_FALSE(v->unlocked());
  std::filesystem::remove(side("lock-policy"));
  ASSERT_TRUE(v->unlock(password).ok());
  EXPECT_EQ(v->idle_minutes(), 0u);
}

TEST_F(VaultTest, IdleLockFollowsTheMonotonicClock) {
  auto v = created();
  EXPECT_EQ(message_of(v->set_idle_minutes(10)), "自动锁定时间无效");
  ASSERT_FALSE(v->set_idle_minutes(5));
  EXPECT_EQ(v->idle_minutes(), 5u);

  advance(300s - 1ns);
  EXPECT_TRUE(v->unlocked());
  EXPECT_FALSE(v->expire_if_idle());
  advance(1ns);
  // Expired: reads see a locked vault but nothing is locked yet.
  EXPECT_FALSE(v->unlocked());
  EXPECT_EQ(message_of(v->load()), "Vault 已锁定");
  EXPECT_EQ(message_of(v->read_local("lock-policy")), "Vault 已锁定");
  EXPECT_EQ(message_of(v->seal_local("sync", crypto::bytes_of("x"))), "Vault 已锁定");
  EXPECT_TRUE(v->expire_if_idle());
  EXPECT_FALSE(v->expire_if_idle());
  EXPECT_EQ(message_of(v->touch()), "Vault 已锁定，请重新解锁");

  // The limit survives locking and comes back from the file at unlock.
  EXPECT_EQ(v->idle_minutes(), 5u);
  ASSERT_TRUE(v->unlock(password).ok());
  EXPECT_EQ(v->idle_minutes(), 5u);

  // Touch refreshes the instant; an expired touch locks.
  advance(299s);
  EXPECT_FALSE(v->touch());
  advance(299s);
  EXPECT_TRUE(v->unlocked());
  advance(1s);
  EXPECT_EQ(message_of(v->touch()), "Vault 已锁定，请重新解锁");
  EXPECT_EQ(message_of(v->touch()), "Vault 已锁定，请重新解锁");
  ASSERT_TRUE(v->unlock(password).ok());

  // A save is activity and is refused on an expired vault.
  advance(300s);
  EXPECT_EQ(message_of(v->save(domain::Snapshot{}, {})), "Vault 已锁定，请重新解锁");
  ASSERT_TRUE(v->unlock(password).ok());

  // 0 seals "0" and turns the idle lock off, also after the next unlock.
  ASSERT_FALSE(v->set_idle_minutes(0));
  advance(24h);
  EXPECT_TRUE(v->unlocked());
  ASSERT_TRUE(v->unlock(password).ok());
  EXPECT_EQ(v->idle_minutes(), 0u);
  auto policy = v->read_local("lock-policy");
  ASSERT_TRUE(policy.ok() && policy->has_value());
  EXPECT_EQ((*policy)->view(), "0");

  // The minutes are checked also on a locked vault.
  v->lock();
  EXPECT_EQ(message_of(v->set_idle_minutes(10)), "自动锁定时间无效");
  EXPECT_EQ(message_of(v->set_idle_minutes(15)), "Vault 已锁定，请重新解锁");
}

TEST_F(VaultTest, StatusReportsWithoutRecordingActivity) {
  auto v = filled();
  ASSERT_FALSE(v->set_idle_minutes(15));
  auto s = v->status();
  ASSERT_TRUE(s.ok());
  EXPECT_TRUE(s->exists && s->unlocked);
  EXPECT_EQ(s->entityCount, 3u);
  EXPECT_EQ(s->idleMinutes, 15u);
  advance(15min);
  s = v->status();
  EXPECT_FALSE(s->unlocked);
  EXPECT_EQ(s->entityCount, 0u);
  EXPECT_EQ(s->idleMinutes, 15u);
  EXPECT_FALSE(s->deviceUnlockEnabled);
  EXPECT_EQ(message_of(v->touch()), "Vault 已锁定，请重新解锁");
}

TEST_F(VaultTest, SaveRules) {
  auto v = filled();
  auto loaded = v->load();
  ASSERT_TRUE(loaded.ok());
  ASSERT_EQ(loaded->revision, 1u);

  // Two saves from the same loaded collection.
  auto first = v->save(*loaded, {});
  ASSERT_TRUE(first.ok()) << first.message();
  EXPECT_EQ(first->revision, 2u);
  EXPECT_EQ(message_of(v->save(*loaded, {})), "数据已在插件或其他入口更新；请刷新后重试");

  // Removing an entity with a stored relation needs its id in the unlink
  // list; one without relations does not.
  domain::Snapshot without = *first;
  std::erase_if(without.entities, [](const domain::Entity& e) { return e.id == "e-mail"; });
  without.relations.clear();
  struct Case {
    std::vector<std::string> unlink;
    const char* message;
  };
  const Case cases[] = {
      {{}, "实体仍有关系；需要明确确认解除关系后删除"},
      {{"e-other", "unknown"}, "实体仍有关系；需要明确确认解除关系后删除"},
  };
  for (const Case& c : cases) EXPECT_EQ(message_of(v->save(without, c.unlink)), c.message);
  std::vector<std::string> unlink{"e-mail"};
  auto dropped = v->save(without, unlink);
  ASSERT_TRUE(dropped.ok()) << dropped.message();
  EXPECT_EQ(dropped->revision, 3u);
  EXPECT_TRUE(dropped->relations.empty());

  domain::Snapshot fewer = *dropped;
  std::erase_if(fewer.entities, [](const domain::Entity& e) { return e.id == "e-other"; });
  EXPECT_TRUE(v->save(fewer, {}).ok());

  // An invalid collection is refused before anything is read.
  domain::Snapshot invalid = *v->load();
  invalid.relations.push_back(relation("r-x", "e-account", "USES", "missing"));
  EXPECT_EQ(message_of(v->save(invalid, {})), "关系引用了不存在的实体");
  EXPECT_EQ(v->load()->revision, 4u);
}

TEST_F(VaultTest, SaveKeepsTheStoredLoginRecordAndTheSentModelSettings) {
  auto v = filled();
  domain::Snapshot s = *v->load();
  s.cloudSession = cloud_session();
  s.aiConfig = ai_config();
  auto saved = v->save(s, {});
  ASSERT_TRUE(saved.ok()) << saved.message();
  EXPECT_FALSE(saved->cloudSession);
  EXPECT_EQ(saved->aiConfig, ai_config());
  EXPECT_FALSE(v->load()->cloudSession);
}

TEST_F(VaultTest, LoadOrdersRecordsByStorageId) {
  auto v = created();
  domain::Snapshot s;
  for (int i = 0; i < 30; ++i) s.entities.push_back(entity("e-" + std::to_string(i), "N"));
  ASSERT_TRUE(v->save(s, {}).ok());
  auto stored = store::SqliteRecordStore::open(db_)->read();
  auto key = vault::unlock_key((*stored)->meta, password);
  std::vector<std::string> by_row;
  for (const auto& r : (*stored)->records) {
    if (r.id == "manifest") continue;
    auto opened = crypto::CryptoProvider::decrypt(
        *key, r, crypto::bytes_of("tovik-varnel:record:v1:" + (*stored)->meta.vaultId + ":" + r.id));
    ASSERT_TRUE(opened.ok());
    // The key "data" holds the entity whose id follows.
    std::string text(opened->view());
    auto at = text.find("\"id\":\"") + 6;
    by_row.push_back(text.substr(at, text.find('"', at) - at));
  }
  std::vector<std::string> loaded;
  auto snapshot = v->load();
  for (const auto& e : snapshot->entities) loaded.push_back(e.id);
  EXPECT_EQ(loaded, by_row);
}

TEST_F(VaultTest, DatabaseReplacedByAnotherVault) {
  auto v = filled();
  std::filesystem::path other = dir_ / "other.sqlite";
  auto o = created(other);
  std::filesystem::copy_file(other, db_, std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(message_of(v->load()), "本地 Vault 已被替换，请重新解锁");
  EXPECT_EQ(message_of(v->save(small_snapshot(1), {})), "本地 Vault 已被替换，请重新解锁");
  EXPECT_TRUE(v->unlocked());
  auto s = v->unlock(password);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->revision, 0u);

  // A database file that has gone is not created again by a load.
  std::filesystem::remove(db_);
  EXPECT_EQ(message_of(v->load()), "Vault 缺失库头");
  EXPECT_FALSE(std::filesystem::exists(db_));
}

// ---------------------------------------------------------------------------
// Sealed side files

TEST_F(VaultTest, SideFilesAreSealedUnderTheirName) {
  auto v = created();
  EXPECT_EQ(side("sync"), dir_ / "varnel.sync");
  EXPECT_EQ(vault::side_file_path("/x/varnel", "sync"), "/x/varnel.sync");

  auto none = v->read_local("sync");
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());

  ASSERT_FALSE(v->set_idle_minutes(60));
  auto record = crypto::parse_encrypted_record(read_file(side("lock-policy")));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->id, "lock-policy");
  EXPECT_EQ(record->ciphertext.size(), 18u);
  EXPECT_EQ(read_file(side("lock-policy")), crypto::to_json(*record));

  ASSERT_FALSE(v->seal_local("sync", crypto::bytes_of("first")));
  auto first_nonce = crypto::parse_encrypted_record(read_file(side("sync")))->nonce;
  ASSERT_FALSE(v->seal_local("sync", crypto::bytes_of("second")));
  auto back = v->read_local("sync");
  ASSERT_TRUE(back.ok() && back->has_value());
  EXPECT_EQ((*back)->view(), "second");
  EXPECT_NE(crypto::parse_encrypted_record(read_file(side("sync")))->nonce, first_nonce);
  for (const auto& name : listing()) EXPECT_FALSE(name.starts_with(".tmp")) << name;

  // The name is the associated data: the lock policy does not open as the
  // sync state.
  std::filesystem::copy_file(side("lock-policy"), side("sync"), std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(message_of(v->read_local("sync")), "认证失败：密码错误或数据被篡改");

  EXPECT_FALSE(v->clear_sync());
  EXPECT_FALSE(v->clear_sync());
  v->lock();
  EXPECT_FALSE(v->clear_sync());
  EXPECT_TRUE(std::filesystem::exists(side("lock-policy")));
}

TEST_F(VaultTest, SideFileReadFailures) {
  auto v = created();
  auto record =
      *crypto::CryptoProvider::encrypt(crypto::Key::random(), "sync", crypto::bytes_of("x"), crypto::bytes_of("sync"));
  record.nonce.pop_back();
  struct Case {
    std::string content;
    const char* message;
  };
  const Case cases[] = {
      {"", "同步设置损坏"},
      {"{\"id\":\"sync\"}", "同步设置损坏"},
      {"not json", "同步设置损坏"},
      {crypto::to_json(record), "加密记录损坏"},
  };
  for (const Case& c : cases) {
    write_file(side("sync"), c.content);
    EXPECT_EQ(message_of(v->read_local("sync")), c.message) << c.content;
  }

  std::filesystem::remove(side("sync"));
  std::filesystem::create_directory(side("sync"));
  EXPECT_EQ(message_of(v->read_local("sync")), "同步设置读取失败");
  EXPECT_EQ(message_of(v->clear_sync()), "无法关闭同步");
  std::filesystem::remove(side("sync"));

  // 128 MiB is parsed (and then refused for its content); one byte more is
  // refused before it is read.
  {
    std::string big(134217728, ' ');
    big[0] = '[';
    big[big.size() - 1] = ']';
    write_file(side("sync"), big);
  }
  EXPECT_EQ(message_of(v->read_local("sync")), "同步设置损坏");
  ASSERT_EQ(::truncate(side("sync").c_str(), 134217729), 0);
  EXPECT_EQ(message_of(v->read_local("sync")), "同步设置超过容量限制");
}

TEST_F(VaultTest, SideFileWriteFailures) {
  auto v = created();
  // A plaintext whose sealed form would be refused on reading is not
  // written, and the earlier file stays.
  ASSERT_FALSE(v->seal_local("sync", crypto::bytes_of("old")));
  // Sealed bytes look random and take about 3.6 characters each as JSON.
  std::string huge(40 * 1024 * 1024, 'x');
  EXPECT_EQ(message_of(v->seal_local("sync", crypto::bytes_of(huge))), "同步设置超过容量限制");
  EXPECT_TRUE((*v->read_local("sync"))->view() == "old");
  for (const auto& name : listing()) EXPECT_FALSE(name.starts_with(".tmp")) << name;

  // The rename onto a folder fails; the temporary file is removed.
  std::filesystem::create_directory(side("blocked"));
  std::filesystem::create_directory(side("blocked") / "inside");
  EXPECT_EQ(message_of(v->seal_local("blocked", crypto::bytes_of("x"))), "同步设置保存失败");
  for (const auto& name : listing()) EXPECT_FALSE(name.starts_with(".tmp")) << name;

  if (::geteuid() != 0) {
    ::chmod(dir_.c_str(), 0500);
    EXPECT_EQ(message_of(v->seal_local("sync", crypto::bytes_of("x"))), "无法保存同步设置");
    ::chmod(dir_.c_str(), 0700);
  }

  vault::VaultService bare("varnel.sqlite", options());
  EXPECT_EQ(message_of(bare.seal_local("sync", crypto::bytes_of("x"))), "Vault 已锁定");
}

}  // namespace
}  // namespace vault_test
