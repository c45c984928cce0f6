// The vault operations that sync uses: opening a downloaded copy, sealing a
// collection for upload, storing a merged collection and keeping both sides
// of a conflict.

#include <stdexcept>

#include "domain/records/ids.h"
#include "store/sqlite_record_store.h"
#include "vault/backup.h"
#include "vault/files.h"
#include "vault/header.h"
#include "vault/snapshot_codec.h"
#include "vault/vault_service.h"

namespace vault {

core::Outcome<domain::Snapshot> VaultService::decode_sync(std::string_view text) {
  if (text.size() > max_backup_bytes) return core::fail("同步文件超过容量限制");
  auto remote = Backup::deserialize(text);
  if (!remote) return core::fail("远端不是栈羽加密备份");
  if (remote->format != backup_format || remote->version != backup_version) return core::fail("远端备份版本不支持");
  if (!meta_) return core::fail("Vault 已锁定");
  if (remote->meta.vaultId != meta_->vaultId) return core::fail("REMOTE_VAULT_DIFFERENT");

  auto remote_aad = wrap_aad(remote->meta);
  if (!remote_aad) return remote_aad.failure();
  auto local_aad = wrap_aad(*meta_);
  if (!local_aad) return local_aad.failure();
  if (*remote_aad != *local_aad || remote->meta.wrappedKey.nonce != meta_->wrappedKey.nonce ||
      remote->meta.wrappedKey.ciphertext != meta_->wrappedKey.ciphertext)
    return core::fail("远端库头已更改，已停止同步");

  // Only the unlocked flag counts here, not the idle limit.
  if (!unlocked_) return core::fail("Vault 已锁定");
  return decode_snapshot(key_, remote->meta.vaultId, remote->records);
}

core::Outcome<std::string> VaultService::sync_backup(const domain::Snapshot& snapshot) {
  if (!unlocked()) return core::fail("Vault 已锁定");
  if (!meta_) return core::fail("Vault 元数据缺失");
  auto sealed = encode_snapshot(key_, meta_->vaultId, snapshot);
  if (!sealed) return sealed.failure();
  std::string text;
  try {
    text = write_backup(*meta_, *sealed);
  } catch (const std::logic_error&) {
    return core::fail("同步备份生成失败");
  }
  // Every peer refuses a sync file over this size when it downloads it.
  if (text.size() > max_backup_bytes) return core::fail("同步文件超过容量限制");
  return text;
}

core::Outcome<domain::Snapshot> VaultService::apply_sync(domain::Snapshot snapshot) {
  auto stored = load();
  if (!stored) return stored.failure();
  snapshot.aiConfig = std::move(stored->aiConfig);
  snapshot.cloudSession = std::move(stored->cloudSession);
  snapshot.revision = stored->revision + 1;
  if (auto m = domain::Snapshot::validate(snapshot)) return failed(core::fail(*m));
  if (!unlocked()) return failed(core::fail("Vault 已锁定"));
  if (!meta_) return failed(core::fail("Vault 元数据缺失"));
  // Validated just above: sealing does not validate it again.
  if (auto m = store_validated(snapshot)) return core::fail(*m);
  return snapshot;
}

core::Check VaultService::preserve_sync(std::string_view remote) {
  if (!database_.has_parent_path()) return "数据目录不可用";
  std::filesystem::path dir = database_.parent_path() / "sync-conflicts";
  if (!files::create_directories(dir)) return "冲突备份目录无法创建";
  std::string id = domain::id();
  auto local = backup();
  if (!local) return local.message();
  if (!files::write_private_file(dir / (id + "-local.json"), crypto::bytes_of(*local))) return "本机冲突备份失败";
  if (!files::write_private_file(dir / (id + "-remote.json"), crypto::bytes_of(remote))) return "远端冲突备份失败";
  return std::nullopt;
}

}  // namespace vault
