// The encrypted backup, restore, and the vault operations for sync.

#include <sys/stat.h>

#include "json/reader.h"
#include "json/writer.h"
#include "store/sqlite_record_store.h"
#include "support/scratch_vault.h"
#include "vault/backup.h"
#include "vault/header.h"
#include "vault/snapshot_codec.h"

namespace vault_test {

using namespace collection;
using namespace scratch;
namespace {

using namespace std::chrono_literals;

// A second vault somewhere else, holding `small_snapshot`, and its backup
// text.
struct Source {
  std::unique_ptr<vault::VaultService> vault;
  std::string backup;
};

class BackupTest : public VaultTest {
 protected:
  Source source(const char* name = "source", std::string_view pw = password) {
    std::filesystem::path path = dir_ / name / "varnel.sqlite";
    auto v = service(path);
    EXPECT_FALSE(v->initialize(pw));
    EXPECT_TRUE(v->save(small_snapshot(0), {}).ok());
    auto text = v->backup();
    EXPECT_TRUE(text.ok()) << text.message();
    return {std::move(v), text.ok() ? *text : std::string()};
  }

  // Copies a backup with one change made to its parsed value.
  static std::string edited(const std::string& text, const std::function<void(json::Object&)>& change) {
    json::Value v = *json::parse(text);
    change(v.as_object());
    return json::write_compact(v);
  }

  // Names in the data folder that start with the pre-restore prefix.
  std::vector<std::string> copies() const {
    std::vector<std::string> out;
    for (const auto& n : listing())
      if (n.starts_with("varnel.before-restore-")) out.push_back(n);
    return out;
  }
};

TEST_F(BackupTest, BackupIsTheStoredRowsAsCompactJson) {
  auto v = filled();
  auto text = v->backup();
  ASSERT_TRUE(text.ok()) << text.message();
  EXPECT_TRUE(text->starts_with(R"({"format":"tovik-varnel-backup","version":1,"meta":{"vaultId":")"));
  EXPECT_EQ(text->find_first_of(" \n"), std::string::npos);
  auto backup = vault::Backup::deserialize(*text);
  ASSERT_TRUE(backup);
  auto stored = store::SqliteRecordStore::open(db_)->read();
  EXPECT_EQ(backup->meta, (*stored)->meta);
  EXPECT_EQ(backup->records, (*stored)->records);
  EXPECT_EQ(*v->backup(), *text);  // not resealed

  advance(1h);
  ASSERT_FALSE(v->set_idle_minutes(5));
  advance(5min);
  EXPECT_EQ(message_of(v->backup()), "Vault 已锁定");
}

TEST_F(BackupTest, BackupReaderAcceptsBothFormsOnly) {
  auto src = source();
  const std::string& text = src.backup;
  ASSERT_TRUE(vault::Backup::deserialize(text));
  json::Value v = *json::parse(text);
  json::Array values;
  for (const char* k : {"format", "version", "meta", "records"}) values.push_back(*v.as_object().find(k));
  EXPECT_EQ(vault::Backup::deserialize(json::write_compact(json::Value(values))), vault::Backup::deserialize(text));
  std::string body = text.substr(1, text.size() - 2);
  for (const std::string& bad : {"{" + body + ",\"extra\":1}", "{" + body + ",\"version\":1}",
                                 "{" + body.substr(body.find(",\"version\"") + 1) + "}", text + " x",
                                 std::string("[\"tovik-varnel-backup\",1]"), std::string("{")})
    EXPECT_FALSE(vault::Backup::deserialize(bad)) << bad.substr(0, 60);
  EXPECT_TRUE(vault::Backup::deserialize(" \t" + text + "\r\n"));
}

TEST_F(BackupTest, RestoreRefusesBeforeTouchingAnything) {
  auto v = filled();
  ASSERT_FALSE(v->set_idle_minutes(15));
  ASSERT_FALSE(v->seal_local("sync", crypto::bytes_of("state")));
  auto src = source();
  const std::string db_before = read_file(db_);
  const auto names_before = listing();

  struct Case {
    const char* name;
    std::string text;
    std::string password;
    const char* message;
  };
  auto records_edit = [&](std::function<void(json::Array&)> f) {
    return edited(src.backup, [&](json::Object& o) { f(o.find("records")->as_array()); });
  };
  std::string first_id = vault::Backup::deserialize(src.backup)->records[0].id;
  const Case cases[] = {
      {"not JSON", "nonsense", password, "不是有效 Varnel 加密备份"},
      {"export file tag", edited(src.backup, [](json::Object& o) { o.set("format", "tovik-varnel"); }), password,
       "不支持的备份格式"},
      {"version 2", edited(src.backup, [](json::Object& o) { o.set("version", 2); }), password, "不支持的备份格式"},
      {"wrong password", src.backup, "another password", "认证失败：密码错误或数据被篡改"},
      {"no records", records_edit([](json::Array& a) { a.clear(); }), password, "完整性清单缺失，数据已损坏"},
      {"record removed", records_edit([](json::Array& a) { a.erase(a.begin()); }), password,
       "完整性校验失败：记录缺失或被篡改"},
      {"record altered", records_edit([](json::Array& a) {
         auto& c = a[0].as_object().find("ciphertext")->as_array()[0];
         c = json::Value(static_cast<std::uint64_t>((c.as_unsigned() + 1) % 256));
       }),
       password, "完整性校验失败：记录缺失或被篡改"},
      {"record added", records_edit([](json::Array& a) { a.insert(a.begin(), a[0]); }), password, "重复或无效存储 ID"},
      {"duplicate header key", "{" + src.backup.substr(1, src.backup.size() - 2) + ",\"meta\":{}}", password,
       "不是有效 Varnel 加密备份"},
  };
  for (const Case& c : cases) {
    auto v2 = service();
    EXPECT_EQ(message_of(v2->restore(c.text, c.password)), c.message) << c.name;
    EXPECT_FALSE(v2->unlocked()) << c.name;
    EXPECT_EQ(message_of(v->restore(c.text, c.password)), c.message) << c.name;
    EXPECT_TRUE(v->unlocked()) << c.name;
    EXPECT_EQ(v->idle_minutes(), 15u) << c.name;
  }
  EXPECT_EQ(read_file(db_), db_before);
  EXPECT_EQ(listing(), names_before);
  EXPECT_EQ((*v->read_local("sync"))->view(), "state");

  // The size check comes first: 128 MiB passes it, one byte more does not.
  std::string big(vault::max_backup_bytes, ' ');
  EXPECT_EQ(message_of(v->restore(big, password)), "不是有效 Varnel 加密备份");
  big.push_back(' ');
  EXPECT_EQ(message_of(v->restore(big, password)), "备份超过 128 MiB");
}

TEST_F(BackupTest, RestoreReplacesTheVaultAndKeepsACopy) {
  mode_t old = ::umask(0);
  auto v = filled();
  ASSERT_FALSE(v->set_idle_minutes(15));
  ASSERT_FALSE(v->seal_local("sync", crypto::bytes_of("state")));
  write_file(side("device-unlock.dpapi"), "x");
  const std::string db_before = read_file(db_);
  auto src = source("source", "another master password");

  auto s = v->restore(src.backup, "another master password");
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(s->revision, 1u);
  EXPECT_EQ(entity_ids(*s), entity_ids(small_snapshot()));
  EXPECT_TRUE(v->unlocked());
  EXPECT_EQ(v->idle_minutes(), 0u);
  for (const char* gone : {"lock-policy", "sync", "device-unlock.dpapi"})
    EXPECT_FALSE(std::filesystem::exists(side(gone))) << gone;
  auto kept = copies();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].size(), std::string("varnel.before-restore-").size() + 36 + 7);
  EXPECT_EQ(read_file(dir_ / kept[0]), db_before);
  EXPECT_EQ(mode_of(dir_ / kept[0]), 0600u);
  ::umask(old);

  // The service holds the backup's header: loads and saves work, and a
  // backup of the restored vault has the restored rows.
  auto loaded = v->load();
  ASSERT_TRUE(loaded.ok()) << loaded.message();
  EXPECT_EQ(vault::Backup::deserialize(*v->backup())->records, vault::Backup::deserialize(src.backup)->records);
  EXPECT_TRUE(v->save(*loaded, {}).ok());
  v->lock();
  EXPECT_EQ(message_of(v->unlock(password)), "认证失败：密码错误或数据被篡改");
  EXPECT_TRUE(v->unlock("another master password").ok());
}

TEST_F(BackupTest, RestoreWithoutADatabaseAndOverACorruptOne) {
  auto src = source();
  std::filesystem::path fresh = dir_ / "fresh" / "deeper" / "varnel.sqlite";
  std::filesystem::create_directories(fresh.parent_path());
  write_file(vault::side_file_path(fresh, "lock-policy"), "stale");
  auto v = service(fresh);
  auto s = v->restore(src.backup, password);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_TRUE(v->unlocked());
  EXPECT_FALSE(std::filesystem::exists(vault::side_file_path(fresh, "lock-policy")));
  EXPECT_EQ(listing(fresh.parent_path()), std::vector<std::string>{"varnel.sqlite"});

  // A file that is no database at all can still be restored over.
  write_file(db_, std::string(8192, '\x5a'));
  write_file(db_.native() + "-journal", std::string(4096, '\x33'));
  auto w = service();
  auto r = w->restore(src.backup, password);
  ASSERT_TRUE(r.ok()) << r.message();
  auto kept = copies();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(read_file(dir_ / kept[0]), std::string(8192, '\x5a'));
  EXPECT_TRUE(w->load().ok());
  for (const auto& n : listing()) EXPECT_FALSE(n.starts_with(".tmp")) << n;
  EXPECT_FALSE(std::filesystem::exists(db_.native() + "-journal"));
  EXPECT_TRUE(service()->unlock(password).ok());
}

TEST_F(BackupTest, RestoreStepFailures) {
  auto src = source();
  auto v = filled();
  const std::string db_before = read_file(db_);

  // A side file that cannot be deleted stops the restore before the
  // database.
  struct Case {
    const char* side_name;
    const char* message;
  };
  for (const Case& c : {Case{"device-unlock.dpapi", "无法关闭设备解锁"}, Case{"sync", "无法关闭同步"},
                        Case{"lock-policy", "无法重置锁定设置"}}) {
    std::filesystem::create_directories(side(c.side_name) / "inside");
    EXPECT_EQ(message_of(v->restore(src.backup, password)), c.message) << c.side_name;
    std::filesystem::remove_all(side(c.side_name));
  }

  // A database path that is a folder cannot be copied.
  std::filesystem::path folder = dir_ / "folder" / "varnel.sqlite";
  std::filesystem::create_directories(folder);
  EXPECT_EQ(message_of(service(folder)->restore(src.backup, password)), "无法保留恢复前的数据库，已停止恢复");

  // A write that fails leaves the database as it was and no copy behind.
  std::filesystem::create_directories(db_.native() + "-journal");
  EXPECT_NE(message_of(v->restore(src.backup, password)), "");
  std::filesystem::remove(db_.native() + "-journal");
  EXPECT_EQ(read_file(db_), db_before);
  EXPECT_TRUE(copies().empty());
  EXPECT_TRUE(v->load().ok());
}

// ---------------------------------------------------------------------------
// Sync

TEST_F(BackupTest, DecodeSyncChecksTheRemoteHeader) {
  auto v = filled();
  auto local = *v->backup();
  auto other = source();

  auto meta_edit = [&](std::function<void(json::Object&)> f) {
    return edited(local, [&](json::Object& o) { f(o.find("meta")->as_object()); });
  };
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"not JSON", "<html>", "远端不是栈羽加密备份"},
      {"export tag", edited(local, [](json::Object& o) { o.set("format", "tovik-varnel"); }), "远端备份版本不支持"},
      {"other vault", other.backup, "REMOTE_VAULT_DIFFERENT"},
      {"salt", meta_edit([](json::Object& m) { m.find("salt")->as_array()[0] = json::Value(7u); }),
       "远端库头已更改，已停止同步"},
      {"costs", meta_edit([](json::Object& m) { m.find("kdfParams")->as_object().set("iterations", 2); }),
       "远端库头已更改，已停止同步"},
      {"cipher suite", meta_edit([](json::Object& m) { m.set("cipherSuite", "xchacha20-poly1305"); }),
       "远端库头已更改，已停止同步"},
      {"format version", meta_edit([](json::Object& m) { m.set("formatVersion", 2); }), "远端库头已更改，已停止同步"},
      {"wrapped key", meta_edit([](json::Object& m) {
         auto& c = m.find("wrappedKey")->as_object().find("ciphertext")->as_array()[0];
         c = json::Value(static_cast<std::uint64_t>((c.as_unsigned() + 1) % 256));
       }),
       "远端库头已更改，已停止同步"},
      {"wrapped key id", meta_edit([](json::Object& m) { m.find("wrappedKey")->as_object().set("id", "other"); }), ""},
      {"same file", local, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(message_of(v->decode_sync(c.text)), c.message) << c.name;

  auto remote = v->decode_sync(local);
  ASSERT_TRUE(remote.ok());
  EXPECT_EQ(remote->revision, 1u);

  std::string big(vault::max_backup_bytes + 1, ' ');
  EXPECT_EQ(message_of(v->decode_sync(big)), "同步文件超过容量限制");

  // Locked: the size, JSON and tag checks come first.
  v->lock();
  EXPECT_EQ(message_of(v->decode_sync("<html>")), "远端不是栈羽加密备份");
  EXPECT_EQ(message_of(v->decode_sync(other.backup)), "Vault 已锁定");
}

TEST_F(BackupTest, SyncBackupAndApplySync) {
  auto v = filled();
  domain::Snapshot local = *v->load();
  local.aiConfig = ai_config("local-model");
  local = *v->save(local, {});
  ASSERT_EQ(local.revision, 2u);

  // The upload is sealed under the local header and opens as the local
  // vault's file; nothing is stored.
  const std::string db_before = read_file(db_);
  auto upload = v->sync_backup(local);
  ASSERT_TRUE(upload.ok()) << upload.message();
  EXPECT_EQ(read_file(db_), db_before);
  auto opened = v->decode_sync(*upload);
  ASSERT_TRUE(opened.ok()) << opened.message();
  EXPECT_EQ(opened->aiConfig, ai_config("local-model"));

  // A merged collection: another model setting and revision, and an entity
  // removed with its relations, which a save would refuse without unlink.
  domain::Snapshot merged = local;
  merged.revision = 0;
  merged.aiConfig = ai_config("remote-model");
  merged.cloudSession = cloud_session();
  std::erase_if(merged.entities, [](const domain::Entity& e) { return e.id == "e-mail"; });
  merged.relations.clear();
  EXPECT_EQ(message_of(v->save(*v->load(), {})), "");  // revision 3 now
  auto applied = v->apply_sync(merged);
  ASSERT_TRUE(applied.ok()) << applied.message();
  EXPECT_EQ(applied->revision, 4u);
  EXPECT_EQ(applied->aiConfig, ai_config("local-model"));
  EXPECT_FALSE(applied->cloudSession);
  auto stored = v->load();
  EXPECT_EQ(stored->revision, 4u);
  EXPECT_EQ(stored->entities.size(), 2u);

  // An invalid merged collection changes nothing.
  merged.relations.push_back(relation("r-x", "e-account", "USES", "e-mail"));
  EXPECT_EQ(message_of(v->apply_sync(merged)), "关系引用了不存在的实体");
  EXPECT_EQ(v->load()->revision, 4u);

  v->lock();
  EXPECT_EQ(message_of(v->sync_backup(local)), "Vault 已锁定");
  EXPECT_EQ(message_of(v->apply_sync(local)), "Vault 已锁定");
}

TEST_F(BackupTest, PreserveSyncWritesPairs) {
  mode_t old = ::umask(0);
  auto v = filled();
  ASSERT_FALSE(v->preserve_sync("remote one"));
  ASSERT_FALSE(v->preserve_sync("remote two"));
  ::umask(old);
  std::filesystem::path dir = dir_ / "sync-conflicts";
  EXPECT_EQ(mode_of(dir), 0700u);
  auto names = listing(dir);
  ASSERT_EQ(names.size(), 4u);
  std::set<std::string> ids;
  for (const auto& n : names) {
    EXPECT_EQ(mode_of(dir / n), 0600u);
    std::string id = n.substr(0, 36);
    ids.insert(id);
    if (n.ends_with("-local.json")) EXPECT_EQ(read_file(dir / n), *v->backup());
  }
  ASSERT_EQ(ids.size(), 2u);
  std::set<std::string> remotes;
  for (const auto& id : ids) {
    EXPECT_TRUE(std::filesystem::exists(dir / (id + "-local.json")));
    remotes.insert(read_file(dir / (id + "-remote.json")));
  }
  EXPECT_EQ(remotes, (std::set<std::string>{"remote one", "remote two"}));

  // Locked: the folder is made, no file is written.
  std::filesystem::remove_all(dir);
  v->lock();
  EXPECT_EQ(message_of(v->preserve_sync("x")), "Vault 已锁定");
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  EXPECT_TRUE(listing(dir).empty());
}

}  // namespace
}  // namespace vault_test
