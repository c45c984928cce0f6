#pragma once
// The record store in one SQLite database file.
//
// A store wraps one open connection and lives for one operation of its
// caller; it keeps no other state. The tables are created on the first open;
// reads take every column with its own storage class and no conversion;
// a write rewrites both data tables in one transaction, with a page cache
// that holds the whole transaction, and rolls back on any failure. Only the store's own fixed messages are reported,
// never SQLite's error texts.

#include <cstdint>
#include <filesystem>

#include "store/record_store.h"

struct sqlite3;

namespace store {

class SqliteRecordStore final : public RecordStore {
 public:
  // Opens or creates the database at `path` and runs the schema script. A
  // database file that this call creates is readable by its owner only.
  static core::Outcome<SqliteRecordStore> open(const std::filesystem::path& path);

  SqliteRecordStore(SqliteRecordStore&& other) noexcept;
  SqliteRecordStore& operator=(SqliteRecordStore&& other) noexcept;
  SqliteRecordStore(const SqliteRecordStore&) = delete;
  SqliteRecordStore& operator=(const SqliteRecordStore&) = delete;
  ~SqliteRecordStore() override;

  core::Outcome<std::optional<StoredVault>> read() override;
  core::Outcome<Reread> reread(const StoredVault& known) override;

  // Lets the connection's page cache hold a whole rewrite of records of
  // this many bytes (ids, nonces and ciphertexts), so that a write or a read
  // before it keeps every page it touches until the commit: with SQLite's
  // default cache of 2 MiB a large write spills changed pages to the file
  // before the commit, each spill after a flush of the journal, and reads
  // every old page again. A setting of this connection only; the cache takes
  // memory only as pages are used, and a refused setting only costs speed.
  // `write` reserves for the records it is given.
  void reserve_cache(std::uint64_t record_bytes);
  core::Check write(const VaultMeta& meta, std::span<const crypto::EncryptedRecord> records) override;

 private:
  explicit SqliteRecordStore(sqlite3* db) : db_(db) {}
  core::Outcome<Reread> read_compared(const StoredVault* known);
  core::Check write_in_transaction(const VaultMeta& meta, std::span<const crypto::EncryptedRecord> records);
  sqlite3* db_ = nullptr;
  std::int64_t cache_kib_ = 0;
};

}  // namespace store
