// Backup and restore of the whole vault in the encrypted backup format.

#include <cstdio>
#include <stdexcept>

#include "domain/records/ids.h"
#include "store/sqlite_record_store.h"
#include "vault/backup.h"
#include "vault/files.h"
#include "vault/header.h"
#include "vault/snapshot_codec.h"
#include "vault/vault_service.h"

namespace vault {
namespace {

constexpr std::string_view device_unlock_name = "device-unlock.dpapi";

}  // namespace

core::Outcome<std::string> VaultService::backup() {
  // Reading and verifying the stored vault as a load does is the proof that
  // it is whole and ours; the rows so read are the ones the backup carries.
  if (!unlocked()) return core::fail("Vault 已锁定");
  if (auto proof = read_verified(false); !proof) return proof.failure();
  const store::StoredVault& stored = verified_->stored;
  std::string text;
  try {
    text = write_backup(stored.meta, stored.records);
  } catch (const std::logic_error&) {
    return core::fail("备份生成失败");
  }
  // A text that no restore would accept is not handed out.
  if (text.size() > max_backup_bytes) return core::fail("备份超过 128 MiB");
  return text;
}

core::Outcome<domain::Snapshot> VaultService::restore(std::string_view text, std::string_view password) {
  if (text.size() > max_backup_bytes) return core::fail("备份超过 128 MiB");
  auto backup = Backup::deserialize(text);
  if (!backup) return core::fail("不是有效 Varnel 加密备份");
  if (backup->format != backup_format || backup->version != backup_version) return core::fail("不支持的备份格式");
  auto key = unlock_key(backup->meta, password);
  if (!key) return key.failure();
  auto snapshot = decode_snapshot(*key, backup->meta.vaultId, backup->records);
  if (!snapshot) return snapshot.failure();

  // Nothing on disk or in memory has been touched up to here.
  if (files::remove_file(side_file_path(database_, device_unlock_name)) == files::Removal::failed)
    return core::fail("无法关闭设备解锁");
  if (auto m = clear_sync()) return core::fail(*m);
  std::filesystem::path policy = side_file_path(database_, lock_policy_name);
  if (files::exists(policy) && files::remove_file(policy) == files::Removal::failed)
    return core::fail("无法重置锁定设置");
  if (database_.has_parent_path() && !files::create_directories(database_.parent_path()))
    return core::fail("无法创建数据目录");

  std::optional<std::filesystem::path> copy;
  if (exists()) {
    copy = side_file_path(database_, "before-restore-" + domain::id() + ".sqlite");
    // Flushed, file and folder, before the database is rewritten: the copy
    // is the one way back to the replaced vault.
    if (!files::copy_durably(database_, *copy)) return core::fail("无法保留恢复前的数据库，已停止恢复");
  }

  if (auto m = replace_database(backup->meta, backup->records)) {
    // The database keeps its old content, so the copy is not needed.
    if (copy) files::remove_file(*copy);
    return core::fail(*m);
  }

  hold(std::move(*key), std::move(backup->meta));
  idle_limit_.reset();
  return std::move(*snapshot);
}

core::Check VaultService::replace_database(const store::VaultMeta& meta,
                                           std::span<const crypto::EncryptedRecord> records) {
  auto store = store::SqliteRecordStore::open(database_);
  if (store) return store->write(meta, records);
  if (!exists()) return store.message();

  // The file there cannot be opened as a database (for example it is
  // corrupt): the new database is built beside it in a temporary file,
  // flushed and renamed over it, so the old file stays whole until the
  // new one is complete.
  std::filesystem::path dir = database_.has_parent_path() ? database_.parent_path() : std::filesystem::path(".");
  auto temp = files::create_temp_file(dir);
  if (!temp) return store.message();
  temp->fd.close();
  auto discard = [&](core::Check m) {
    files::remove_file(temp->path);
    files::remove_file(std::filesystem::path(temp->path.native() + "-journal"));
    return m;
  };
  {
    auto fresh = store::SqliteRecordStore::open(temp->path);
    if (!fresh) return discard(fresh.message());
    if (auto m = fresh->write(meta, records)) return discard(m);
  }
  if (!files::sync_file(temp->path)) return discard("存储提交失败");
  // A journal left by the unreadable file would otherwise be played back
  // into the new database at its next open.
  if (files::remove_file(std::filesystem::path(database_.native() + "-journal")) == files::Removal::failed)
    return discard("存储提交失败");
  if (std::rename(temp->path.c_str(), database_.c_str()) != 0) return discard("存储提交失败");
  files::sync_directory(dir);
  return std::nullopt;
}

}  // namespace vault
