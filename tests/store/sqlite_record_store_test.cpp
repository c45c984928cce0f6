/*
 * Exercises the SQLite-backed record store through its public open, read and write calls, and
 * checks the file underneath with separate raw connections from the fixture. Each test starts from
 * an empty scratch path, often seeds or damages the database by hand between two opens, and then
 * compares exact schema text, file permissions, whole-file bytes or the failure message the store
 * returns. Failure tests take a snapshot of the file bytes before a write and require them
 * unchanged afterwards, so a partial write or a leftover journal shows up. Expected messages are
 * compared verbatim, so a message changed in the store must also be changed here.
 */
#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "store_fixture.h"

namespace {

using store::SqliteRecordStore;
using store_test::record;
using store_test::sample_meta;

class SqliteRecordStoreTest : public store_test::StoreTest {};

// Keeps only the permission bits. A failed stat is reported as a test failure naming the path, and
// the zeroed struct then yields 0.
mode_t mode_of(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 0777;
}

TEST_F(SqliteRecordStoreTest, OpenCreatesPrivateDatabaseWithSchema) {
  ::umask(022);
  {
    auto s = SqliteRecordStore::open(path_);
    ASSERT_TRUE(s.ok()) << s.message();
    auto content = s->read();
    ASSERT_TRUE(content.ok()) << content.message();
    // A fresh database holds no vault header, so read succeeds with an empty optional rather than
    // failing.
    EXPECT_FALSE(content->has_value());
  }
  EXPECT_EQ(mode_of(path_), 0600);
  // The stored CREATE text is compared verbatim, so any change to a column, type or constraint in
  // the store's schema must be mirrored here.
  EXPECT_EQ(query("SELECT sql FROM sqlite_master WHERE name='vault_meta'"),
            "CREATE TABLE vault_meta (vault_id TEXT PRIMARY KEY, format_version INTEGER NOT NULL, kdf_name TEXT NOT "
            "NULL, kdf_params_json TEXT NOT NULL, salt BLOB NOT NULL, cipher_suite TEXT NOT NULL, wrap_nonce BLOB "
            "NOT NULL, wrapped_vault_key BLOB NOT NULL)");
  EXPECT_EQ(query("SELECT sql FROM sqlite_master WHERE name='encrypted_records'"),
            "CREATE TABLE encrypted_records (id TEXT PRIMARY KEY, nonce BLOB NOT NULL, ciphertext BLOB NOT NULL)");
  EXPECT_EQ(query("SELECT sql FROM sqlite_master WHERE name='schema_migrations'"),
            "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL)");
  // Three means the three tables and nothing else; the automatic indexes SQLite builds for TEXT
  // primary keys are excluded from the count.
  EXPECT_EQ(query("SELECT COUNT(*) FROM sqlite_master WHERE type IN ('table','index','trigger','view') AND name "
                  "NOT LIKE 'sqlite_autoindex%'"),
            "3");
  // Exactly one migration row, and its version is 1.
  EXPECT_EQ(query("SELECT COUNT(*) || ':' || MIN(version) FROM schema_migrations"), "1:1");
  // Checks only the shape of the timestamp (a date, a space, then a time with two-digit fields),
  // not its value.
  EXPECT_EQ(
      query("SELECT applied_at GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]' "
            "FROM schema_migrations"),
      "1");
}

TEST_F(SqliteRecordStoreTest, JournalIsAsPrivateAsTheDatabase) {
  { open_store(); }
  // A write transaction held open on another connection keeps the rollback
  // journal on disk long enough to look at it.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  // Deleting inside an open write transaction forces the rollback journal to be written, and
  // DELETE mode makes it a separate file that is removed when the transaction ends.
  ASSERT_EQ(
      sqlite3_exec(db, "PRAGMA journal_mode=DELETE; BEGIN; DELETE FROM schema_migrations;", nullptr, nullptr, nullptr),
      SQLITE_OK);
  std::filesystem::path journal = path_.string() + "-journal";
  EXPECT_TRUE(std::filesystem::exists(journal));
  // The journal must carry the database's 0600 mode, not one derived from the umask.
  EXPECT_EQ(mode_of(journal), 0600);
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  // Rolling back and closing removes the journal, which shows that the file checked above was the
  // live journal.
  EXPECT_FALSE(std::filesystem::exists(journal));
}

TEST_F(SqliteRecordStoreTest, ReopeningKeepsMigrationAndData) {
  {
    auto s = open_store();
    ASSERT_FALSE(s.write(sample_meta(), std::vector{record("a")}));
  }
  // Changing the timestamp by hand lets the next open prove that it leaves an existing migration
  // row alone rather than rewriting it or adding another.
  raw("UPDATE schema_migrations SET applied_at = '2001-02-03 04:05:06'");
  auto s = open_store();
  EXPECT_EQ(query("SELECT applied_at FROM schema_migrations"), "2001-02-03 04:05:06");
  EXPECT_EQ(query("SELECT COUNT(*) FROM schema_migrations"), "1");
  auto content = s.read();
  ASSERT_TRUE(content.ok() && content->has_value());
  EXPECT_EQ((*content)->records.size(), 1u);
}

TEST_F(SqliteRecordStoreTest, OpenFailures) {
  struct Case {
    const char* what;
    std::string contents;  // written to the path first, unless empty
    const char* message;
  };
  std::string random_bytes(4096, '\0');
  // A fixed byte pattern rather than random data, so every run writes the same file.
  for (std::size_t i = 0; i < random_bytes.size(); ++i) random_bytes[i] = static_cast<char>((i * 7919 + 13) % 251);
  const Case cases[] = {
      {"text file", "this is not a database, only some text\n", "数据库初始化失败"},
      {"random bytes", random_bytes, "数据库初始化失败"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // Truncating makes the file hold exactly this case's contents and nothing left from the
      // previous case.
      std::ofstream out(path_, std::ios::binary | std::ios::trunc);
      out << c.contents;
    }
    auto s = SqliteRecordStore::open(path_);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.message(), c.message);
    // Open must not initialise or rewrite a file it rejects.
    EXPECT_EQ(file_bytes(), c.contents);  // left as found
  }

  std::filesystem::remove(path_);
  const std::filesystem::path unopenable[] = {
      dir_,                                // a directory
      dir_ / "missing" / "varnel.sqlite",  // a missing folder
      std::filesystem::path(std::string("var\0nel.sqlite", 14)),
  };
  for (const auto& p : unopenable) {
    SCOPED_TRACE(p);
    auto s = SqliteRecordStore::open(p);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.message(), "无法打开本地数据库");
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "var"));
}

TEST_F(SqliteRecordStoreTest, WriteThenReadReturnsRecordsById) {
  auto s = open_store();
  store::VaultMeta meta = sample_meta();
  // The id set here is dropped on write; read hands back the id set below instead.
  meta.wrappedKey.id = "ignored";  // the wrapped key's id is not stored
  std::vector<crypto::EncryptedRecord> records = {
      record("manifest", 1),
      record("f47ac10b-58cc-4372-a567-0e02b2c3d479", 2),
      record("0f8fad5b-d9cb-469f-a165-70867728950e", 3),
      record("7c9e6679-7425-40de-944b-e07fc1f90ae7", 4, 16),
      record("empty", 5, 0),
  };
  ASSERT_FALSE(s.write(meta, records));

  auto content = s.read();
  ASSERT_TRUE(content.ok()) << content.message();
  ASSERT_TRUE(content->has_value());
  const store::StoredVault& vault = **content;
  meta.wrappedKey.id = "key";
  EXPECT_EQ(vault.meta, meta);
  std::vector<crypto::EncryptedRecord> sorted = records;
  // Read returns records in byte order of their ids: 0f8f…, 7c9e…, empty, f47a…, manifest. That is
  // why index 3 and the last element are checked below.
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  EXPECT_EQ(vault.records, sorted);
  EXPECT_EQ(vault.records[3].id, "f47ac10b-58cc-4372-a567-0e02b2c3d479");
  EXPECT_EQ(vault.records.back().id, "manifest");
  // A zero-length ciphertext is stored as an empty blob, not as NULL.
  EXPECT_EQ(query("SELECT typeof(ciphertext) FROM encrypted_records WHERE id='empty'"), "blob");

  // A second write replaces everything; an empty list leaves only the header.
  store::VaultMeta next = sample_meta("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
  next.kdfParams = {8192, 1, 1};
  // An empty record list and different KDF costs show that the earlier header and all five records
  // are replaced, not merged.
  ASSERT_FALSE(s.write(next, {}));
  content = s.read();
  ASSERT_TRUE(content.ok() && content->has_value());
  EXPECT_EQ((*content)->meta, next);
  EXPECT_TRUE((*content)->records.empty());
  EXPECT_EQ(query("SELECT COUNT(*) FROM vault_meta"), "1");
  // The costs are stored as a JSON object with its keys in this order.
  EXPECT_EQ(query("SELECT kdf_params_json FROM vault_meta"), "{\"memoryKib\":8192,\"iterations\":1,\"lanes\":1}");
}

TEST_F(SqliteRecordStoreTest, FailedWriteLeavesFileUnchanged) {
  struct Case {
    const char* what;
    const char* setup;  // SQL run before the write
    std::vector<crypto::EncryptedRecord> records;
    const char* message;
  };
  // Three valid records with distinct ids, for the cases where a trigger, not the data, makes the
  // write fail.
  const std::vector<crypto::EncryptedRecord> fine = {record("a"), record("b"), record("manifest")};
  // The duplicate case fails on the second insert of a, and the trigger case fails on b after a is
  // already inserted, so in both the earlier inserts must be undone.
  const Case cases[] = {
      {"duplicate id", "", {record("a"), record("c"), record("a")}, "记录写入失败"},
      {"record insert refused",
       "CREATE TRIGGER t BEFORE INSERT ON encrypted_records WHEN NEW.id = 'b' BEGIN SELECT RAISE(ABORT, 'no'); END;",
       fine, "记录写入失败"},
      {"header insert refused", "CREATE TRIGGER t BEFORE INSERT ON vault_meta BEGIN SELECT RAISE(ABORT, 'no'); END;",
       fine, "库头写入失败"},
      {"record deletion refused",
       "CREATE TRIGGER t BEFORE DELETE ON encrypted_records BEGIN SELECT RAISE(ABORT, 'no'); END;", fine,
       "存储事务失败"},
      {"header deletion refused", "CREATE TRIGGER t BEFORE DELETE ON vault_meta BEGIN SELECT RAISE(ABORT, 'no'); END;",
       fine, "存储事务失败"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(path_);
    {
      auto s = open_store();
      // Each case starts from a stored vault of three records under the default vault id, which
      // the checks below expect to survive.
      ASSERT_FALSE(s.write(sample_meta(), std::vector{record("old-1"), record("old-2"), record("manifest", 9)}));
    }
    // A case with an empty setup runs no SQL; triggers are added on a separate connection after
    // the store has closed.
    if (*c.setup) raw(c.setup);
    // The snapshot is taken after the setup SQL, so the trigger itself is part of the expected
    // file.
    const std::string before = file_bytes();

    auto s = open_store();
    auto failure = s.write(sample_meta("6ba7b810-9dad-11d1-80b4-00c04fd430c8"), c.records);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure, c.message);
    // Byte-for-byte equality means the failed write left no partial change.
    EXPECT_EQ(file_bytes(), before);
    EXPECT_FALSE(std::filesystem::exists(path_.string() + "-journal"));
    auto content = s.read();
    ASSERT_TRUE(content.ok() && content->has_value());
    // The old vault id and three records are still readable, not the new ones.
    EXPECT_EQ((*content)->meta.vaultId, "0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ((*content)->records.size(), 3u);
  }
}

TEST_F(SqliteRecordStoreTest, UnpreparableInsertsAreRefused) {
  struct Case {
    const char* setup;
    const char* message;
  };
  // Each case creates a table before the store first opens, with a different column count: four
  // record columns instead of three, or two header columns instead of eight.
  const Case cases[] = {
      {"CREATE TABLE encrypted_records (id TEXT PRIMARY KEY, nonce BLOB, ciphertext BLOB, extra BLOB);",
       "记录事务失败"},
      {"CREATE TABLE vault_meta (vault_id TEXT PRIMARY KEY, format_version INTEGER);", "库头写入失败"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup);
    std::filesystem::remove(path_);
    raw(c.setup);
    auto s = open_store();
    // Taken after opening, so only the failed write's effect is compared.
    const std::string before = file_bytes();
    auto failure = s.write(sample_meta(), std::vector{record("a")});
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure, c.message);
    EXPECT_EQ(file_bytes(), before);
  }
}

TEST_F(SqliteRecordStoreTest, FailedCommitRollsBack) {
  {
    auto s = open_store();
    ASSERT_FALSE(s.write(sample_meta(), std::vector{record("old")}));
  }
  // Opened first: the open itself writes (the migration row) and would wait
  // for the reader below as well.
  auto s = open_store();
  const std::string before = file_bytes();
  // Another connection in the middle of a read holds its shared lock, so the
  // commit cannot take the exclusive lock and gives up after the busy timeout.
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &reader), SQLITE_OK);
  sqlite3_stmt* scan = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(reader, "SELECT id FROM encrypted_records", -1, &scan, nullptr), SQLITE_OK);
  // Stepping once without finishing keeps the reader's transaction open, and with it its shared
  // lock.
  ASSERT_EQ(sqlite3_step(scan), SQLITE_ROW);

  auto failure = s.write(sample_meta("6ba7b810-9dad-11d1-80b4-00c04fd430c8"), std::vector{record("new")});
  // The scan is finalised only after the write returns, so the lock is held through the whole
  // commit attempt.
  sqlite3_finalize(scan);
  sqlite3_close(reader);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(*failure, "存储提交失败");
  EXPECT_EQ(file_bytes(), before);
  auto content = s.read();
  ASSERT_TRUE(content.ok() && content->has_value());
  // The store's own connection still reads the old record after the failed commit.
  EXPECT_EQ((*content)->records.at(0).id, "old");
}

TEST_F(SqliteRecordStoreTest, HeaderColumnsMustHaveTheirStorageClass) {
  struct Case {
    const char* what;
    const char* values;  // the eight values of the one header row
    const char* message;
  };
  const char* good_tail =
      "'Argon2id', '{\"memoryKib\":65536,\"iterations\":3,\"lanes\":4}', x'11', "
      "'XChaCha20-Poly1305', x'22', x'33'";
  const std::string ok_values = std::string("'id', 1, ") + good_tail;
  // The version must fit an unsigned 32-bit integer: -1 and 4294967296 (2^32) fail, while
  // 4294967295 reads below. A wrong storage class gives one message; a text value that is not a
  // usable cost object gives another.
  const Case cases[] = {
      {"version -1", "'id', -1, ARGS", "数据库元数据损坏"},
      {"version 2^32", "'id', 4294967296, ARGS", "数据库元数据损坏"},
      {"version as text", "'id', 'one', ARGS", "数据库元数据损坏"},
      {"version as real", "'id', 1.5, ARGS", "数据库元数据损坏"},
      {"vault id as blob", "x'6964', 1, ARGS", "数据库元数据损坏"},
      {"vault id not UTF-8", "CAST(x'ff' AS TEXT), 1, ARGS", "数据库元数据损坏"},
      {"salt as text",
       "'id', 1, 'Argon2id', '{\"memoryKib\":65536,\"iterations\":3,\"lanes\":4}', 'salt', 'XChaCha20-Poly1305', "
       "x'22', x'33'",
       "数据库元数据损坏"},
      {"kdf name as blob",
       "'id', 1, x'41', '{\"memoryKib\":65536,\"iterations\":3,\"lanes\":4}', x'11', 'XChaCha20-Poly1305', x'22', "
       "x'33'",
       "数据库元数据损坏"},
      {"wrap nonce as integer",
       "'id', 1, 'Argon2id', '{\"memoryKib\":65536,\"iterations\":3,\"lanes\":4}', x'11', 'XChaCha20-Poly1305', 5, "
       "x'33'",
       "数据库元数据损坏"},
      {"kdf params empty object", "'id', 1, 'Argon2id', '{}', x'11', 'XChaCha20-Poly1305', x'22', x'33'",
       "KDF 元数据损坏"},
      {"kdf params trailing text",
       "'id', 1, 'Argon2id', '{\"memoryKib\":65536,\"iterations\":3,\"lanes\":4}!', x'11', 'XChaCha20-Poly1305', "
       "x'22', x'33'",
       "KDF 元数据损坏"},
      {"kdf params as blob", "'id', 1, 'Argon2id', x'7b7d', x'11', 'XChaCha20-Poly1305', x'22', x'33'",
       "数据库元数据损坏"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(path_);
    { open_store(); }
    std::string values = c.values;
    // ARGS stands for the six valid trailing values, so those cases differ from a good row only in
    // their first two values.
    if (auto at = values.find("ARGS"); at != std::string::npos) values.replace(at, 4, good_tail);
    raw("INSERT INTO vault_meta VALUES (" + values + ")");
    // Open succeeds on a damaged header; the failure surfaces only at read.
    auto content = open_store().read();
    ASSERT_FALSE(content.ok());
    EXPECT_EQ(content.message(), c.message);
  }

  // The widest version and the array form of the costs read; their values
  // are judged only when the key is unwrapped.
  std::filesystem::remove(path_);
  { open_store(); }
  // A non-uuid id, a lowercase KDF name, padded array-form costs and empty blobs are all accepted
  // at this stage.
  raw("INSERT INTO vault_meta VALUES ('not a uuid', 4294967295, 'argon2id', ' [65536,3,4] ', x'', 'x', x'', x'')");
  auto content = open_store().read();
  ASSERT_TRUE(content.ok()) << content.message();
  ASSERT_TRUE(content->has_value());
  const store::VaultMeta& meta = (*content)->meta;
  EXPECT_EQ(meta.formatVersion, 4294967295u);
  EXPECT_EQ(meta.kdfParams, (crypto::KdfParams{65536, 3, 4}));
  EXPECT_EQ(meta.kdfName, "argon2id");
  EXPECT_TRUE(meta.salt.empty());
  // The wrapped key's id is not a column; read fills it with key here as well.
  EXPECT_EQ(meta.wrappedKey.id, "key");
}

TEST_F(SqliteRecordStoreTest, HandCraftedHeaderTableWithTooFewColumns) {
  // Both the table and its row exist before the store first opens, and read must still report
  // corruption for the two-column header.
  raw("CREATE TABLE vault_meta (vault_id TEXT PRIMARY KEY, format_version INTEGER);"
      "INSERT INTO vault_meta VALUES ('id', 1);");
  auto content = open_store().read();
  ASSERT_FALSE(content.ok());
  EXPECT_EQ(content.message(), "数据库元数据损坏");
}

TEST_F(SqliteRecordStoreTest, RecordColumnsMustHaveTheirStorageClass) {
  // Each row has id a, or its blob form, which sorts between the valid records 0 and z, and has
  // one column of the wrong storage class; the whole read fails rather than skipping the row.
  const char* rows[] = {
      "('a', 'text nonce', x'00')",
      "('a', x'00', 'text ciphertext')",
      "(x'61', x'00', x'00')",
      "('a', x'00', 12)",
  };
  for (const char* row : rows) {
    SCOPED_TRACE(row);
    std::filesystem::remove(path_);
    {
      auto s = open_store();
      ASSERT_FALSE(s.write(sample_meta(), std::vector{record("0"), record("z")}));
    }
    raw(std::string("INSERT INTO encrypted_records VALUES ") + row);
    auto content = open_store().read();
    ASSERT_FALSE(content.ok());
    EXPECT_EQ(content.message(), "记录损坏");
  }
}

TEST_F(SqliteRecordStoreTest, DuplicateHeaderRows) {
  {
    auto s = open_store();
    ASSERT_FALSE(s.write(sample_meta(), std::vector{record("a")}));
  }
  // The second row is garbage: the count alone decides.
  raw("INSERT INTO vault_meta VALUES ('second', 99, 'x', 'not json', x'', 'y', x'', x'')");
  auto s = open_store();
  auto content = s.read();
  // A second header row makes read fail, whatever that row holds.
  ASSERT_FALSE(content.ok());
  EXPECT_EQ(content.message(), "数据库包含重复库头");

  // A write still works: it replaces both header rows with one, which clears the error.
  ASSERT_FALSE(s.write(sample_meta(), std::vector{record("b")}));
  EXPECT_EQ(query("SELECT COUNT(*) FROM vault_meta"), "1");
  content = s.read();
  ASSERT_TRUE(content.ok() && content->has_value());
  EXPECT_EQ((*content)->records.at(0).id, "b");
}

}  // namespace
