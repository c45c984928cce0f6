/*
 * Each test gets a fresh temporary directory and database path, created in SetUp and removed with
 * everything in it in TearDown, so neither the database nor any journal outlives a test. raw and
 * query open and close their own SQLite connection on every call, so they see only what has been
 * committed and can seed or inspect the file between store opens. sample_meta and record build the
 * values that the write and read checks compare.
 */
#pragma once
// A scratch directory per test, raw SQLite access for hand-crafted
// databases, and sample vault content.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "store/sqlite_record_store.h"

namespace store_test {

class StoreTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvanta-store-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which is why the string's own buffer is passed and
    // then copied into dir_.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = dir_ / "varnel.sqlite";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs SQL on its own connection, outside the store.
  void raw(const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    // The error text is copied before it is freed; it is null when the SQL succeeds.
    std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    // Checked after closing, so the connection is released even when the SQL fails.
    ASSERT_EQ(rc, SQLITE_OK) << message;
  }

  // First column of the first row as text ("" when none).
  std::string query(const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path_.c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    std::string out;
    // A failure to prepare or step, no row, or a NULL first column all leave the result empty.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW &&
        sqlite3_column_text(stmt, 0))
      out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
  }

  std::string file_bytes() const {
    std::ifstream in(path_, std::ios::binary);
    // A missing file leaves the stream failed, which gives an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  store::SqliteRecordStore open_store() {
    auto s = store::SqliteRecordStore::open(path_);
    // Records the failure without stopping the test.
    if (!s.ok()) ADD_FAILURE() << s.message();
    return std::move(s).value();
  }

  std::filesystem::path dir_;
  std::filesystem::path path_;
};

inline store::VaultMeta sample_meta(std::string vault_id = "0f8fad5b-d9cb-469f-a165-70867728950e") {
  store::VaultMeta meta;
  meta.vaultId = std::move(vault_id);
  meta.formatVersion = 1;
  meta.kdfName = "Argon2id";
  meta.kdfParams = {65536, 3, 4};
  meta.salt = std::vector<std::uint8_t>(16, 0x11);
  meta.cipherSuite = "XChaCha20-Poly1305";
  meta.wrappedKey.id = "key";
  meta.wrappedKey.nonce = std::vector<std::uint8_t>(24, 0x22);
  meta.wrappedKey.ciphertext = std::vector<std::uint8_t>(48, 0x33);
  return meta;
}

// The nonce is 24 bytes and the ciphertext is size bytes, both filled with fill; a size of 0 gives
// an empty ciphertext.
inline crypto::EncryptedRecord record(std::string id, std::uint8_t fill = 0x44, std::size_t size = 20) {
  return {std::move(id), std::vector<std::uint8_t>(24, fill), std::vector<std::uint8_t>(size, fill)};
}

}  // namespace store_test
