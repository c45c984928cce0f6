#include "store/sqlite_record_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "json/reader.h"
#include "store/batched_vfs.h"
#include "text/utf8.h"

namespace store {
namespace {

// Run as one batch at every open: the pragmas take effect for the new
// connection, the tables and the migration row are created only once.
//
// The text is fixed to the byte, layout included. SQLite copies each
// CREATE TABLE statement into the file's sqlite_master, so every vault file
// holds the table definitions it was made with, and `schema_complete` below
// compares one of them with this text. Because of IF NOT EXISTS, an edited
// definition would never reach an existing file: new and old files would
// silently differ under the one schema version 1. The size check makes an
// edit of the literal that changes its length, a space or a line break
// too, fail the build.
constexpr std::string_view schema_script =
    "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; PRAGMA secure_delete=ON;\n"
    "            CREATE TABLE IF NOT EXISTS vault_meta (vault_id TEXT PRIMARY KEY, format_version INTEGER NOT NULL, "
    "kdf_name TEXT NOT NULL, kdf_params_json TEXT NOT NULL, salt BLOB NOT NULL, cipher_suite TEXT NOT NULL, "
    "wrap_nonce BLOB NOT NULL, wrapped_vault_key BLOB NOT NULL);\n"
    "            CREATE TABLE IF NOT EXISTS encrypted_records (id TEXT PRIMARY KEY, nonce BLOB NOT NULL, "
    "ciphertext BLOB NOT NULL);\n"
    "            CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at TEXT NOT "
    "NULL);\n"
    "            INSERT OR IGNORE INTO schema_migrations VALUES (1, datetime('now')); ";
static_assert(schema_script.size() == 674);

// The script's first line: the three pragmas, which hold for one connection
// only and so are set at every open.
constexpr std::string_view schema_pragmas = schema_script.substr(0, schema_script.find('\n'));
static_assert(schema_pragmas == "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; PRAGMA secure_delete=ON;");

constexpr int busy_timeout_ms = 5000;

// Prepared statement, finalized when it goes out of scope.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
      sqlite3_finalize(stmt_);
      stmt_ = nullptr;
    }
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }
  bool ok() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Whether the row's columns hold exactly this record, with the storage
// classes a read requires. The id of the known record was valid UTF-8 when
// it was read or made, so equal bytes need no second look.
bool row_equals(sqlite3_stmt* stmt, const crypto::EncryptedRecord& record) {
  auto blob_equals = [&](int column, const std::vector<std::uint8_t>& bytes) {
    if (sqlite3_column_type(stmt, column) != SQLITE_BLOB) return false;
    const void* blob = sqlite3_column_blob(stmt, column);
    auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, column));
    return size == bytes.size() && (size == 0 || (blob != nullptr && std::memcmp(blob, bytes.data(), size) == 0));
  };
  if (sqlite3_column_type(stmt, 0) != SQLITE_TEXT) return false;
  const unsigned char* id = sqlite3_column_text(stmt, 0);
  auto id_size = static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0));
  return id != nullptr && std::string_view(reinterpret_cast<const char*>(id), id_size) == record.id &&
         blob_equals(1, record.nonce) && blob_equals(2, record.ciphertext);
}

// Column readers that accept only their own storage class.
bool read_text(sqlite3_stmt* stmt, int column, std::string& out) {
  if (sqlite3_column_type(stmt, column) != SQLITE_TEXT) return false;
  const unsigned char* text = sqlite3_column_text(stmt, column);
  int size = sqlite3_column_bytes(stmt, column);
  if (text == nullptr) return false;  // out of memory: a text value always has a pointer
  out.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
  return text::valid_utf8(out);
}

bool read_blob(sqlite3_stmt* stmt, int column, std::vector<std::uint8_t>& out) {
  if (sqlite3_column_type(stmt, column) != SQLITE_BLOB) return false;
  const void* blob = sqlite3_column_blob(stmt, column);
  int size = sqlite3_column_bytes(stmt, column);
  if (size == 0) {
    out.clear();
    return true;
  }
  if (blob == nullptr) return false;
  auto bytes = static_cast<const std::uint8_t*>(blob);
  out.assign(bytes, bytes + size);
  return true;
}

bool read_u32(sqlite3_stmt* stmt, int column, std::uint32_t& out) {
  if (sqlite3_column_type(stmt, column) != SQLITE_INTEGER) return false;
  sqlite3_int64 v = sqlite3_column_int64(stmt, column);
  if (v < 0 || v > std::numeric_limits<std::uint32_t>::max()) return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}

bool bind_text(sqlite3_stmt* stmt, int index, std::string_view text) {
  return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8) == SQLITE_OK;
}

bool bind_blob(sqlite3_stmt* stmt, int index, const std::vector<std::uint8_t>& bytes) {
  // A null pointer would bind SQL NULL; an empty byte string is a zero-length
  // blob.
  if (bytes.empty()) return sqlite3_bind_zeroblob(stmt, index, 0) == SQLITE_OK;
  return sqlite3_bind_blob64(stmt, index, bytes.data(), bytes.size(), SQLITE_STATIC) == SQLITE_OK;
}

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// The one number that a query answers, or nothing when it cannot be run.
std::optional<sqlite3_int64> count(sqlite3* db, const char* sql) {
  Statement stmt(db, sql);
  if (!stmt.ok() || sqlite3_step(stmt.get()) != SQLITE_ROW || sqlite3_column_type(stmt.get(), 0) != SQLITE_INTEGER)
    return std::nullopt;
  return sqlite3_column_int64(stmt.get(), 0);
}

// Whether the statements of the schema script after its pragmas would change
// nothing in this database: both data tables exist, the migration table
// exists exactly as the script makes it, no trigger is defined that an
// insert could fire, and the migration row is there. Only then are they
// skipped, so that a vault on read-only storage can be opened and read; in
// every other case, a query that fails included, they run as they always
// have.
bool schema_complete(sqlite3* db) {
  auto tables = count(db,
                      "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND (name IN ('vault_meta', "
                      "'encrypted_records') OR (name = 'schema_migrations' AND sql = 'CREATE TABLE "
                      "schema_migrations (version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL)'))");
  auto triggers = count(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'");
  if (tables != 3 || triggers != 0) return false;
  return count(db, "SELECT COUNT(*) FROM schema_migrations WHERE version = 1") == 1;
}

// Creates a missing database file with mode 0600 before SQLite opens it, so
// the file is never readable by others; SQLite gives its rollback journal
// the database file's permissions. An existing file is left as it is, and
// any other failure is left for SQLite to report. URI names are SQLite's to
// interpret and are not touched.
void create_private_file(const std::string& path) {
  if (path.rfind("file:", 0) == 0) return;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

}  // namespace

core::Outcome<SqliteRecordStore> SqliteRecordStore::open(const std::filesystem::path& path) {
  const std::string& native = path.native();
  if (native.find('\0') != std::string::npos) return core::fail("无法打开本地数据库");
  create_private_file(native);

  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(native.c_str(), &db, flags, batched_vfs_name()) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return core::fail("无法打开本地数据库");
  }
  SqliteRecordStore store(db);
  sqlite3_busy_timeout(db, busy_timeout_ms);
  // The script runs in two pieces, its pragmas and then its tables and
  // migration row, which is the same as one batch: statement after
  // statement, stopping at the first failure.
  if (!exec(db, std::string(schema_pragmas).c_str())) return core::fail("数据库初始化失败");  // closes `db`
  if (!schema_complete(db) && !exec(db, std::string(schema_script.substr(schema_pragmas.size())).c_str()))
    return core::fail("数据库初始化失败");
  return store;
}

SqliteRecordStore::SqliteRecordStore(SqliteRecordStore&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), cache_kib_(std::exchange(other.cache_kib_, 0)) {}

SqliteRecordStore& SqliteRecordStore::operator=(SqliteRecordStore&& other) noexcept {
  if (this != &other) {
    sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
    cache_kib_ = std::exchange(other.cache_kib_, 0);
  }
  return *this;
}

SqliteRecordStore::~SqliteRecordStore() { sqlite3_close_v2(db_); }

core::Outcome<std::optional<StoredVault>> SqliteRecordStore::read() {
  auto read = read_compared(nullptr);
  if (!read) return read.failure();
  return std::move(read->content);
}

core::Outcome<Reread> SqliteRecordStore::reread(const StoredVault& known) { return read_compared(&known); }

core::Outcome<Reread> SqliteRecordStore::read_compared(const StoredVault* known) {
  Reread out;
  sqlite3_int64 count = 0;
  {
    Statement stmt(db_, "SELECT COUNT(*) FROM vault_meta");
    if (!stmt.ok() || sqlite3_step(stmt.get()) != SQLITE_ROW || sqlite3_column_type(stmt.get(), 0) != SQLITE_INTEGER)
      return core::fail("数据库元数据读取失败");
    count = sqlite3_column_int64(stmt.get(), 0);
  }
  if (count == 0) return out;
  if (count != 1) return core::fail("数据库包含重复库头");

  StoredVault vault;
  VaultMeta& meta = vault.meta;
  std::string kdf_json;
  {
    Statement stmt(db_, "SELECT * FROM vault_meta");
    if (!stmt.ok() || sqlite3_column_count(stmt.get()) < 8 || sqlite3_step(stmt.get()) != SQLITE_ROW)
      return core::fail("数据库元数据损坏");
    sqlite3_stmt* row = stmt.get();
    if (!read_text(row, 0, meta.vaultId) || !read_u32(row, 1, meta.formatVersion) || !read_text(row, 2, meta.kdfName) ||
        !read_text(row, 3, kdf_json) || !read_blob(row, 4, meta.salt) || !read_text(row, 5, meta.cipherSuite) ||
        !read_blob(row, 6, meta.wrappedKey.nonce) || !read_blob(row, 7, meta.wrappedKey.ciphertext))
      return core::fail("数据库元数据损坏");
  }
  auto params = crypto::parse_kdf_params(kdf_json);
  if (!params) return core::fail("KDF 元数据损坏");
  meta.kdfParams = *params;
  meta.wrappedKey.id = "key";

  // While every row so far equals the known one at its place, nothing is
  // copied; at the first difference the known rows before it are taken as
  // read, and the rest is read as usual.
  bool same = known != nullptr && meta == known->meta;
  std::size_t matched = 0;
  auto diverge = [&] {
    same = false;
    vault.records.reserve(known->records.size());
    vault.records.assign(known->records.begin(), known->records.begin() + static_cast<std::ptrdiff_t>(matched));
  };

  Statement stmt(db_, "SELECT id, nonce, ciphertext FROM encrypted_records ORDER BY id");
  if (!stmt.ok()) return core::fail("记录读取失败");
  sqlite3_stmt* row = stmt.get();
  for (;;) {
    int rc = sqlite3_step(row);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return core::fail("记录损坏");
    if (same) {
      if (matched < known->records.size() && row_equals(row, known->records[matched])) {
        ++matched;
        continue;
      }
      diverge();
    }
    crypto::EncryptedRecord record;
    if (!read_text(row, 0, record.id) || !read_blob(row, 1, record.nonce) || !read_blob(row, 2, record.ciphertext))
      return core::fail("记录损坏");
    vault.records.push_back(std::move(record));
  }
  if (same && matched == known->records.size()) {
    out.same = true;
    return out;
  }
  if (same) diverge();
  out.content = std::move(vault);
  return out;
}

void SqliteRecordStore::reserve_cache(std::uint64_t record_bytes) {
  // A record row takes about its bytes plus a tenth in the file; the
  // transaction changes the pages of the old rows (zeroed by secure_delete)
  // and fills the same pages with the new ones.
  std::int64_t kib = static_cast<std::int64_t>(record_bytes / 1024 * 11 / 10) + 2048;
  if (kib <= cache_kib_) return;
  cache_kib_ = kib;
  exec(db_, ("PRAGMA cache_size=-" + std::to_string(kib)).c_str());
}

core::Check SqliteRecordStore::write(const VaultMeta& meta, std::span<const crypto::EncryptedRecord> records) {
  std::uint64_t bytes = 0;
  for (const crypto::EncryptedRecord& r : records) bytes += r.id.size() + r.nonce.size() + r.ciphertext.size();
  reserve_cache(bytes);

  if (!exec(db_, "BEGIN DEFERRED")) return "无法启动存储事务";
  core::Check failure = write_in_transaction(meta, records);
  if (failure) {
    // Every statement of the transaction is finalized by now, so the
    // rollback cannot be held up by one still running. Its own result does
    // not change the answer.
    if (!sqlite3_get_autocommit(db_)) exec(db_, "ROLLBACK");
  }
  return failure;
}

core::Check SqliteRecordStore::write_in_transaction(const VaultMeta& meta,
                                                    std::span<const crypto::EncryptedRecord> records) {
  if (!exec(db_, "DELETE FROM encrypted_records") || !exec(db_, "DELETE FROM vault_meta")) return "存储事务失败";

  std::string kdf_json;
  try {
    kdf_json = crypto::to_json(meta.kdfParams);
  } catch (const json::Error&) {
    return "KDF 序列化失败";
  }

  {
    Statement stmt(db_, "INSERT INTO vault_meta VALUES (?1,?2,?3,?4,?5,?6,?7,?8)");
    sqlite3_stmt* s = stmt.get();
    if (!stmt.ok() || !bind_text(s, 1, meta.vaultId) ||
        sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(meta.formatVersion)) != SQLITE_OK ||
        !bind_text(s, 3, meta.kdfName) || !bind_text(s, 4, kdf_json) || !bind_blob(s, 5, meta.salt) ||
        !bind_text(s, 6, meta.cipherSuite) || !bind_blob(s, 7, meta.wrappedKey.nonce) ||
        !bind_blob(s, 8, meta.wrappedKey.ciphertext) || sqlite3_step(s) != SQLITE_DONE)
      return "库头写入失败";
  }

  {
    Statement stmt(db_, "INSERT INTO encrypted_records VALUES (?1,?2,?3)");
    if (!stmt.ok()) return "记录事务失败";
    sqlite3_stmt* s = stmt.get();
    for (const crypto::EncryptedRecord& record : records) {
      bool ok = bind_text(s, 1, record.id) && bind_blob(s, 2, record.nonce) && bind_blob(s, 3, record.ciphertext) &&
                sqlite3_step(s) == SQLITE_DONE;
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
      if (!ok) return "记录写入失败";
    }
  }

  if (!exec(db_, "COMMIT")) return "存储提交失败";
  return std::nullopt;
}

}  // namespace store
