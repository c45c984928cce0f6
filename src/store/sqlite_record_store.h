#pragma once
// The record store in one SQLite database file.
//
// A store wraps one open connection and lives for one operation of its
// caller; it keeps no other state. The tables are created on the first open;
// reads take every column with its own storage class and no conversion;
// a write rewrites both data tables in one transaction and rolls back on any
// failure. Only the store's own fixed messages are reported, never SQLite's
// error texts.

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
  core::Check write(const VaultMeta& meta, std::span<const crypto::EncryptedRecord> records) override;

 private:
  explicit SqliteRecordStore(sqlite3* db) : db_(db) {}
  core::Check write_in_transaction(const VaultMeta& meta, std::span<const crypto::EncryptedRecord> records);
  sqlite3* db_ = nullptr;
};

}  // namespace store
