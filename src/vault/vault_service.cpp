#include "vault/vault_service.h"

#include <sodium.h>

#include <algorithm>
#include <unordered_set>

#include "crypto/crypto_provider.h"
#include "crypto/random.h"
#include "domain/records/ids.h"
#include "json/reader.h"
#include "store/sqlite_record_store.h"
#include "text/utf8.h"
#include "vault/files.h"
#include "vault/header.h"
#include "vault/snapshot_codec.h"

namespace vault {
namespace {

constexpr std::size_t min_password_chars = 12;

bool valid_idle_minutes(std::uint64_t minutes) {
  return minutes == 0 || minutes == 5 || minutes == 15 || minutes == 30 || minutes == 60;
}

std::optional<std::chrono::seconds> limit_of(std::uint32_t minutes) {
  if (minutes == 0) return std::nullopt;
  return std::chrono::seconds(std::uint64_t{minutes} * 60);
}

}  // namespace

std::filesystem::path side_file_path(const std::filesystem::path& database, std::string_view name) {
  std::filesystem::path path = database;
  path.replace_extension(std::filesystem::path(std::string(name)));
  return path;
}

VaultService::VaultService(std::filesystem::path database, VaultOptions options)
    : database_(std::move(database)),
      clock_(options.clock ? std::move(options.clock) : MonotonicClock(monotonic_now)),
      new_vault_kdf_(options.new_vault_kdf) {
  last_activity_ = now();
}

std::chrono::nanoseconds VaultService::now() const { return clock_(); }

bool VaultService::idle_expired() const { return unlocked_ && idle_limit_ && now() - last_activity_ >= *idle_limit_; }

bool VaultService::exists() const { return files::exists(database_); }

bool VaultService::unlocked() const { return unlocked_ && !idle_expired(); }

void VaultService::lock() {
  sodium_memzero(key_.data(), crypto::Key::size);
  unlocked_ = false;
  meta_.reset();
  forget();
}

bool VaultService::expire_if_idle() {
  if (!idle_expired()) return false;
  lock();
  return true;
}

core::Check VaultService::touch() {
  expire_if_idle();
  if (!unlocked_) return "Vault 已锁定，请重新解锁";
  last_activity_ = now();
  return std::nullopt;
}

std::uint32_t VaultService::idle_minutes() const {
  return idle_limit_ ? static_cast<std::uint32_t>(idle_limit_->count() / 60) : 0;
}

void VaultService::hold(crypto::Key key, store::VaultMeta meta) {
  forget();
  key_ = std::move(key);
  meta_ = std::move(meta);
  unlocked_ = true;
  last_activity_ = now();
}

core::Outcome<store::StoredVault> VaultService::read_store() const {
  // Opening creates a missing file; a file that has gone has no header
  // either, so the answer is the same without leaving an empty database.
  if (!exists()) return core::fail("Vault 缺失库头");
  auto store = store::SqliteRecordStore::open(database_);
  if (!store) return store.failure();
  auto read = store->read();
  if (!read) return read.failure();
  if (!read->has_value()) return core::fail("Vault 缺失库头");
  return std::move(**read);
}

void VaultService::remember(store::StoredVault stored, const domain::Snapshot& snapshot) {
  forget();
  Verified v;
  v.stored = std::move(stored);
  v.revision = snapshot.revision;
  v.cloudSession = snapshot.cloudSession;
  v.entityCount = snapshot.entities.size();
  std::unordered_set<std::string_view> linked;
  linked.reserve(snapshot.relations.size() * 2);
  for (const auto& r : snapshot.relations) {
    linked.insert(r.sourceId);
    linked.insert(r.targetId);
  }
  v.linked.reserve(linked.size());
  for (std::string_view id : linked) v.linked.emplace_back(id);
  verified_ = std::move(v);
}

void VaultService::forget() {
  if (!verified_) return;
  for (std::string& id : verified_->linked) crypto::wipe(id);
  if (verified_->cloudSession) {
    crypto::wipe(verified_->cloudSession->token);
    crypto::wipe(verified_->cloudSession->email);
  }
  verified_.reset();
}

core::Failure VaultService::failed(core::Failure failure) {
  forget();
  return failure;
}

core::Outcome<std::optional<domain::Snapshot>> VaultService::read_verified(bool open, store::SqliteRecordStore* store) {
  // Opening creates a missing file; a file that has gone has no header
  // either, so the answer is the same without leaving an empty database.
  if (!exists()) return failed(core::fail("Vault 缺失库头"));
  std::optional<store::SqliteRecordStore> own;
  if (store == nullptr) {
    auto opened = store::SqliteRecordStore::open(database_);
    if (!opened) return failed(opened.failure());
    own = std::move(*opened);
    store = &*own;
  }
  std::optional<store::StoredVault> stored;
  if (verified_) {
    auto read = store->reread(verified_->stored);
    if (!read) return failed(read.failure());
    if (read->same) {
      if (!open) return std::optional<domain::Snapshot>();
      auto snapshot =
          reopen_snapshot(key_, verified_->stored.meta.vaultId, verified_->stored.records, verified_->revision);
      if (!snapshot) return failed(snapshot.failure());
      return std::optional<domain::Snapshot>(std::move(*snapshot));
    }
    stored = std::move(read->content);
  } else {
    auto read = store->read();
    if (!read) return failed(read.failure());
    stored = std::move(*read);
  }
  if (!stored) return failed(core::fail("Vault 缺失库头"));
  if (stored->meta.vaultId != meta_->vaultId) return failed(core::fail("本地 Vault 已被替换，请重新解锁"));
  auto snapshot = decode_snapshot(key_, stored->meta.vaultId, stored->records);
  if (!snapshot) return failed(snapshot.failure());
  remember(std::move(*stored), *snapshot);
  return std::optional<domain::Snapshot>(std::move(*snapshot));
}

core::Check VaultService::store_validated(const domain::Snapshot& snapshot, store::SqliteRecordStore* store) {
  std::optional<store::SqliteRecordStore> own;
  if (store == nullptr) {
    auto opened = store::SqliteRecordStore::open(database_);
    if (!opened) return failed(opened.failure()).message;
    own = std::move(*opened);
    store = &*own;
  }
  auto sealed = seal_validated(key_, meta_->vaultId, snapshot);
  if (!sealed) return failed(sealed.failure()).message;
  // The rows go in in the order in which every read returns them
  // (ascending id), so that the table's rows lie in the order of its key
  // and a read walks the file front to back.
  if (auto m = store->write(*meta_, sealed->records)) return failed(core::fail(*m)).message;
  // The written rows hold this collection only when every record read back
  // as it was sealed; otherwise the next read decodes them in full.
  if (sealed->reads_back) {
    // As the store reads the header back: the wrapped key's id is not kept.
    store::StoredVault written{*meta_, std::move(sealed->records)};
    written.meta.wrappedKey.id = std::string(wrapped_key_id);
    remember(std::move(written), snapshot);
  } else {
    forget();
  }
  return std::nullopt;
}

core::Check VaultService::initialize(std::string_view password) {
  if (exists()) return "本地 Vault 已存在";
  if (password.size() > crypto::max_password_bytes || text::scalar_count(password) < min_password_chars)
    return "主密码至少 12 个字符";
  if (database_.has_parent_path() && !files::create_directories(database_.parent_path())) return "无法创建应用数据目录";
  // Side files left by an earlier vault at this path are sealed under its
  // key: a stale lock policy would make every unlock of the new vault fail,
  // and stale sync state would point sync at the old vault.
  if (files::remove_file(side_file_path(database_, lock_policy_name)) == files::Removal::failed)
    return "无法重置锁定设置";
  if (auto m = clear_sync()) return m;

  crypto::Key data_key = crypto::Key::random();
  store::VaultMeta meta;
  meta.vaultId = domain::id();
  meta.formatVersion = format_version;
  meta.kdfName = std::string(kdf_name);
  meta.kdfParams = new_vault_kdf_;
  meta.salt.resize(crypto::salt_size);
  crypto::random_bytes(meta.salt);
  meta.cipherSuite = std::string(cipher_suite);

  {
    auto kek = crypto::CryptoProvider::derive_key(password, meta.salt, meta.kdfParams);
    if (!kek) return kek.message();
    auto aad = wrap_aad(meta);
    if (!aad) return aad.message();
    auto wrapped =
        crypto::CryptoProvider::encrypt(*kek, std::string(wrapped_key_id), data_key.bytes(), crypto::bytes_of(*aad));
    if (!wrapped) return wrapped.message();
    meta.wrappedKey = std::move(*wrapped);
  }

  domain::Snapshot first;
  auto sealed = encode_snapshot(data_key, meta.vaultId, first);
  if (!sealed) return sealed.message();

  // The file did not exist at the first step; when it still does not, this
  // call creates it, and a failed first write removes it again so that the
  // path is free for the next attempt.
  bool creates_file = !exists();
  core::Check written;
  {
    auto store = store::SqliteRecordStore::open(database_);
    if (!store)
      written = store.message();
    else
      written = store->write(meta, *sealed);
  }
  if (written) {
    if (creates_file) {
      files::remove_file(database_);
      files::remove_file(std::filesystem::path(database_.native() + "-journal"));
    }
    return written;
  }

  hold(std::move(data_key), std::move(meta));
  return std::nullopt;
}

core::Outcome<domain::Snapshot> VaultService::unlock(std::string_view password) {
  lock();
  if (!exists()) return core::fail("尚未创建 Vault");
  auto stored = read_store();
  if (!stored) return stored.failure();
  auto key = unlock_key(stored->meta, password);
  if (!key) return key.failure();
  auto snapshot = decode_snapshot(*key, stored->meta.vaultId, stored->records);
  if (!snapshot) return snapshot.failure();

  hold(std::move(*key), stored->meta);
  idle_limit_.reset();
  remember(std::move(*stored), *snapshot);

  auto policy = read_local(lock_policy_name);
  if (!policy) {
    lock();
    return policy.failure();
  }
  if (policy->has_value()) {
    // The SecretBytes wipes the plaintext when it goes out of scope.
    crypto::SecretBytes plaintext = std::move(**policy);
    auto minutes = json::read_document(plaintext.view(), [](json::Reader& r) { return r.u64(); });
    if (!minutes || !valid_idle_minutes(*minutes)) {
      lock();
      return core::fail("锁定设置损坏");
    }
    idle_limit_ = limit_of(static_cast<std::uint32_t>(*minutes));
  }
  return std::move(*snapshot);
}

core::Check VaultService::set_idle_minutes(std::uint32_t minutes) {
  if (!valid_idle_minutes(minutes)) return "自动锁定时间无效";
  if (auto m = touch()) return m;
  std::string digits = std::to_string(minutes);
  if (auto m = seal_local(lock_policy_name, crypto::bytes_of(digits))) return m;
  idle_limit_ = limit_of(minutes);
  return std::nullopt;
}

core::Outcome<domain::Snapshot> VaultService::load() {
  if (!unlocked()) return core::fail("Vault 已锁定");
  auto snapshot = read_verified(true);
  if (!snapshot) return snapshot.failure();
  return std::move(**snapshot);
}

core::Outcome<domain::Snapshot> VaultService::save(domain::Snapshot snapshot, std::span<const std::string> unlink_ids) {
  if (auto m = touch()) return failed(core::fail(*m));
  if (auto m = domain::Snapshot::validate(snapshot)) return failed(core::fail(*m));
  if (!unlocked()) return failed(core::fail("Vault 已锁定"));
  // One connection reads and then rewrites the store, its page cache large
  // enough to keep every page the read has met for the rewrite.
  if (!exists()) return failed(core::fail("Vault 缺失库头"));
  auto store = store::SqliteRecordStore::open(database_);
  if (!store) return failed(store.failure());
  if (verified_) {
    std::uint64_t bytes = 0;
    for (const auto& r : verified_->stored.records) bytes += r.id.size() + r.nonce.size() + r.ciphertext.size();
    store->reserve_cache(bytes);
  }
  if (auto read = read_verified(false, &*store); !read) return read.failure();
  const Verified& stored = *verified_;
  // The rows just compared are replaced by the ones this save writes: they
  // are let go now, so that the old and the new rows are not both held. Any
  // failure from here on forgets the rest; a success keeps the new rows.
  std::vector<crypto::EncryptedRecord>().swap(verified_->stored.records);
  snapshot.cloudSession = stored.cloudSession;
  if (snapshot.revision != stored.revision) return failed(core::fail("数据已在插件或其他入口更新；请刷新后重试"));

  // Every stored entity that a stored relation names and that this save
  // removes must be among the unlink ids. Only the stored relations count:
  // the validation has already refused an incoming relation whose end is
  // missing.
  {
    std::unordered_set<std::string_view> kept;
    kept.reserve(snapshot.entities.size());
    for (const auto& e : snapshot.entities) kept.insert(e.id);
    std::unordered_set<std::string_view> allowed(unlink_ids.begin(), unlink_ids.end());
    for (const std::string& id : stored.linked) {
      if (kept.contains(id)) continue;
      if (!allowed.contains(id)) return failed(core::fail("实体仍有关系；需要明确确认解除关系后删除"));
    }
  }

  snapshot.revision = stored.revision + 1;
  // Validated above; the login record put in its place was validated with
  // the stored collection, and neither it nor the revision changes the
  // outcome of any other rule.
  if (auto m = store_validated(snapshot, &*store)) return core::fail(*m);
  return snapshot;
}

core::Outcome<VaultStatus> VaultService::status() {
  expire_if_idle();
  VaultStatus status;
  status.exists = exists();
  status.unlocked = unlocked();
  if (status.unlocked) {
    if (auto read = read_verified(false); !read) return read.failure();
    status.entityCount = verified_->entityCount;
  }
  status.idleMinutes = idle_minutes();
  return status;
}

}  // namespace vault
