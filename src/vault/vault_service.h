#pragma once
// The one vault object of the process.
//
// It holds the vault header and the 32-byte data key while the vault is
// unlocked, the idle limit and the instant of the last activity, and it is
// the only way to the collection: every read is a full `load` that reads and
// verifies the whole database, every change a full `save`. It also keeps the
// sealed side files beside the database ("lock-policy", "sync"), makes and
// restores the encrypted backup and offers the operations that sync needs.
//
// The service has no lock of its own: its caller holds the one vault mutex
// for each whole operation. Every operation answers its result or exactly one
// message; a failed operation leaves the held state as it was unless it says
// otherwise.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/outcome.h"
#include "crypto/encrypted_record.h"
#include "crypto/kdf_params.h"
#include "crypto/secret.h"
#include "domain/records/cloud_session.h"
#include "domain/records/snapshot.h"
#include "store/record_store.h"
#include "store/sqlite_record_store.h"
#include "vault/clock.h"

namespace vault {

struct VaultOptions {
  // The clock of the idle lock; empty means CLOCK_MONOTONIC.
  MonotonicClock clock;
  // The Argon2id costs of a vault that `initialize` creates.
  crypto::KdfParams new_vault_kdf = crypto::new_vault_kdf_params;
};

// What "vault_status" reports.
struct VaultStatus {
  bool exists = false;
  bool unlocked = false;
  std::size_t entityCount = 0;
  std::uint32_t idleMinutes = 0;
  bool deviceUnlockEnabled = false;  // this host has no device unlock
};

// The names of the sealed side files.
inline constexpr std::string_view lock_policy_name = "lock-policy";
inline constexpr std::string_view sync_state_name = "sync";

// The path of a side file: the database path with its extension replaced by
// the name ("varnel.sqlite" and "sync" give "varnel.sync").
std::filesystem::path side_file_path(const std::filesystem::path& database, std::string_view name);

class VaultService {
 public:
  // A locked service for the database file: no header, no idle limit, the
  // last activity now.
  explicit VaultService(std::filesystem::path database, VaultOptions options = {});

  VaultService(const VaultService&) = delete;
  VaultService& operator=(const VaultService&) = delete;

  const std::filesystem::path& database_path() const { return database_; }

  // Whether the metadata of the database path can be read.
  bool exists() const;
  // Unlocked and the idle limit not reached. Changes nothing.
  bool unlocked() const;
  // Wipes the data key and drops the header; always succeeds.
  void lock();
  // Locks an idle-expired vault; answers whether it did.
  bool expire_if_idle();
  // Locks an idle-expired vault, then records activity on an unlocked one;
  // "Vault 已锁定，请重新解锁" otherwise.
  core::Check touch();

  // The idle limit (none: the vault never locks for idleness).
  std::optional<std::chrono::seconds> idle_limit() const { return idle_limit_; }
  // The idle limit in whole minutes, 0 when there is none.
  std::uint32_t idle_minutes() const;

  // Creates a new vault with this master password and leaves it unlocked.
  core::Check initialize(std::string_view password);
  // Locks first; opens the vault with the master password and reads the
  // lock policy. Every failure leaves the vault locked.
  core::Outcome<domain::Snapshot> unlock(std::string_view password);
  // 0, 5, 15, 30 or 60; seals the minutes into the lock policy file.
  core::Check set_idle_minutes(std::uint32_t minutes);
  // Reads and verifies the whole stored collection. Not activity.
  core::Outcome<domain::Snapshot> load();
  // Stores the whole collection: it must carry the stored revision, and
  // every removed entity with stored relations must be among `unlink_ids`.
  // Answers the saved collection with the stored login record and the
  // revision raised by one.
  core::Outcome<domain::Snapshot> save(domain::Snapshot snapshot, std::span<const std::string> unlink_ids);
  // The "vault_status" answer: locks an idle vault first, loads the
  // collection only to count its entities while unlocked.
  core::Outcome<VaultStatus> status();

  // Sealed side files (names "lock-policy" and "sync").
  core::Check seal_local(std::string_view name, std::span<const std::uint8_t> plaintext);
  // Nothing when the side file does not exist.
  core::Outcome<std::optional<crypto::SecretBytes>> read_local(std::string_view name) const;
  // Deletes the sync state file; needs no unlocked vault.
  core::Check clear_sync();

  // The compact backup text of the stored vault. Reads only.
  core::Outcome<std::string> backup();
  // Replaces the local vault by the backup after checking it through,
  // keeping a copy of the database it replaces; needs only the backup's own
  // master password.
  core::Outcome<domain::Snapshot> restore(std::string_view text, std::string_view password);

  // Checks a downloaded sync file against the held header and opens it.
  core::Outcome<domain::Snapshot> decode_sync(std::string_view text);
  // Seals a collection under the held header into the backup format.
  core::Outcome<std::string> sync_backup(const domain::Snapshot& snapshot);
  // Stores a merged collection with the local model settings and login
  // record and the stored revision plus one.
  core::Outcome<domain::Snapshot> apply_sync(domain::Snapshot snapshot);
  // Keeps both sides of a conflict in the folder "sync-conflicts".
  core::Check preserve_sync(std::string_view remote);

 private:
  std::chrono::nanoseconds now() const;
  bool idle_expired() const;
  // Holds the key and header, unlocked, activity now.
  void hold(crypto::Key key, store::VaultMeta meta);
  // Opens the store and reads it; "Vault 缺失库头" without a header row. A
  // missing database file is not created.
  core::Outcome<store::StoredVault> read_store() const;
  // Restore step that puts the backup's content into the database.
  core::Check replace_database(const store::VaultMeta& meta, std::span<const crypto::EncryptedRecord> records);

  // What the last unlock, load or save has verified of the stored vault: its
  // rows exactly as the file holds them, and what a save, a status and a
  // backup need of the collection they hold. It is used only while the rows
  // read now are byte for byte these, so that every answer stays the one
  // that reading and verifying the whole file gives. Its plaintext parts are
  // wiped whenever it is dropped: on lock, idle lock, a new unlock or
  // restore, and every failure of an operation that reads the store.
  struct Verified {
    store::StoredVault stored;
    std::uint64_t revision = 0;
    std::optional<cloud::CloudSession> cloudSession;
    // The ids of the stored entities that a stored relation names.
    std::vector<std::string> linked;
    std::size_t entityCount = 0;
  };
  void remember(store::StoredVault stored, const domain::Snapshot& snapshot);
  void forget();
  // Reads the store as `load` does, with its messages. When the rows are the
  // verified ones, nothing is opened and no snapshot is answered unless
  // `open` asks for it; otherwise they are decoded in full and become the
  // verified state. Afterwards the verified state holds the stored rows.
  // Reads through `store` when one is given, else through a store of its
  // own.
  core::Outcome<std::optional<domain::Snapshot>> read_verified(bool open, store::SqliteRecordStore* store = nullptr);
  // The failure of an operation that has read the store.
  core::Failure failed(core::Failure failure);
  // Opens the store, seals the validated collection under the held key and
  // header and rewrites the database in one transaction; the rows written
  // become the verified state.
  core::Check store_validated(const domain::Snapshot& snapshot, store::SqliteRecordStore* store = nullptr);

  std::filesystem::path database_;
  MonotonicClock clock_;
  crypto::KdfParams new_vault_kdf_;

  std::optional<store::VaultMeta> meta_;
  crypto::Key key_;
  bool unlocked_ = false;
  std::chrono::nanoseconds last_activity_{};
  std::optional<std::chrono::seconds> idle_limit_;
  std::optional<Verified> verified_;
};

}  // namespace vault
