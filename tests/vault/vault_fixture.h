/*
 * Builds the common ground for the vault tests. SetUp makes a fresh temp folder and a shared
 * nanosecond counter; every service built through options() reads that counter, so advance() moves
 * time for all of a test's services at once, including ones already made. created() and filled()
 * stack on service(): each adds one step, first initializing with the fixed password and then
 * saving the small collection. sql() and the file helpers reach the database and folder directly,
 * around the store, to set up or damage state. TearDown widens owner permissions first, so nothing
 * a test locked down keeps the folder from being removed.
 */
#pragma once
// Shared pieces of the vault tests: a scratch data directory per test, a
// service with the cheapest key derivation and a hand-driven clock, small
// collections, and raw access to files and the SQLite database.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "domain/records/snapshot.h"
#include "vault/vault_service.h"

namespace vault_test {

// The lowest costs that a derivation accepts, so that tests stay fast.
inline constexpr crypto::KdfParams cheap_kdf{8192, 1, 1};
// created() initializes every vault with this, so tests pass it back to unlock or restore.
inline constexpr const char* password = "correct horse battery";

inline domain::Entity entity(std::string id, std::string name, std::string category = "Email") {
  domain::Entity e;
  e.id = std::move(id);
  e.name = std::move(name);
  e.category = std::move(category);
  e.status = "ACTIVE";
  e.privacy = "PRIVATE";
  e.createdAt = "2026-03-01T08:05:09+00:00";
  e.updatedAt = "2026-03-01T08:05:09+00:00";
  return e;
}

inline domain::Field field(std::string id, std::string entity_id, std::string key, json::Value value) {
  domain::Field f;
  f.id = std::move(id);
  f.entityId = std::move(entity_id);
  f.key = std::move(key);
  f.valueType = value.is_string() ? "text" : "json";
  f.value = std::move(value);
  f.privacy = "PRIVATE";
  return f;
}

inline domain::Relation relation(std::string id, std::string from, std::string type, std::string to) {
  domain::Relation r;
  r.id = std::move(id);
  r.sourceId = std::move(from);
  r.type = std::move(type);
  r.targetId = std::move(to);
  r.privacy = "PRIVATE";
  r.createdAt = "2026-03-01T08:05:09+00:00";
  return r;
}

inline domain::Event event(std::string id, std::string entity_id) {
  domain::Event e;
  e.id = std::move(id);
  e.entityId = std::move(entity_id);
  e.type = "RENEWAL";
  e.dueAt = "2026-04-01";
  e.status = "UPCOMING";
  return e;
}

inline ai::AiConfig ai_config(std::string model = "qwen3.5:4b-q4_K_M") {
  return ai::AiConfig{"ollama", "http://localhost:11434", std::move(model), "", "json_object"};
}

inline cloud::CloudSession cloud_session() { return {"token-0123456789abcdef", "me@example.com", 1}; }

// Two e-mail addresses, an account registered with the first, an event on
// the account.
inline domain::Snapshot small_snapshot(std::uint64_t revision = 0) {
  domain::Snapshot s;
  s.revision = revision;
  domain::Entity mail = entity("e-mail", "me@example.com");
  mail.fields.push_back(field("f-mail", "e-mail", "Address", "me@example.com"));
  s.entities = {mail, entity("e-other", "other@example.com"), entity("e-account", "Example", "Account")};
  s.relations = {relation("r-1", "e-account", "REGISTERED_WITH", "e-mail")};
  s.events = {event("v-1", "e-account")};
  return s;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline unsigned mode_of(const std::filesystem::path& path) {
  struct stat st;
  // 0xFFFF lies outside the 07777 mask, so a path that cannot be stat'ed never equals a real
  // permission mode.
  if (::stat(path.c_str(), &st) != 0) return 0xFFFF;
  return st.st_mode & 07777;
}

// The ids of the entities of a collection, sorted.
inline std::vector<std::string> entity_ids(const domain::Snapshot& s) {
  std::vector<std::string> ids;
  for (const auto& e : s.entities) ids.push_back(e.id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

class VaultTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable buffer. A
    // null result stops SetUp before dir_ is set.
    std::string pattern = (std::filesystem::temp_directory_path() / "corvanta-vault-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    db_ = dir_ / "varnel.sqlite";
    // The counter is held by shared_ptr so that the clocks handed out by options() and advance()
    // see one value.
    now_ = std::make_shared<std::chrono::nanoseconds>(std::chrono::hours(1));
  }

  void TearDown() override {
    std::error_code ec;
    // The error_code overloads keep TearDown from throwing. Adding owner rights first lets
    // remove_all enter and delete entries that a test made unreadable.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_, ec))
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(dir_, ec);
  }

  vault::VaultOptions options() const {
    vault::VaultOptions o;
    auto now = now_;
    // The lambda captures its own copy of the shared_ptr, so a service's clock stays valid even if
    // it outlives the fixture.
    o.clock = [now] { return *now; };
    o.new_vault_kdf = cheap_kdf;
    return o;
  }

  std::unique_ptr<vault::VaultService> service(std::filesystem::path db = {}) const {
    // An empty path selects the test's db_. Other tests pass a second path, such as a copy or a
    // mounted folder.
    return std::make_unique<vault::VaultService>(db.empty() ? db_ : db, options());
  }

  // A new vault at the test's database path, unlocked.
  std::unique_ptr<vault::VaultService> created(std::filesystem::path db = {}) const {
    auto v = service(std::move(db));
    auto m = v->initialize(password);
    // An empty Check means success. On a message the test fails, but the service is still
    // returned.
    EXPECT_FALSE(m) << *m;
    return v;
  }

  // A new vault holding `small_snapshot` at revision 1.
  std::unique_ptr<vault::VaultService> filled() const {
    auto v = created();
    auto saved = v->save(small_snapshot(0), {});
    EXPECT_TRUE(saved.ok()) << saved.message();
    return v;
  }

  // Every service made from options() shares now_, so it sees the moved time on its next clock
  // call.
  void advance(std::chrono::nanoseconds d) { *now_ += d; }

  // Runs SQL on its own connection, outside the store.
  void sql(const std::string& statement, const std::filesystem::path& db = {}) {
    sqlite3* conn = nullptr;
    ASSERT_EQ(sqlite3_open((db.empty() ? db_ : db).c_str(), &conn), SQLITE_OK);
    char* error = nullptr;
    int rc = sqlite3_exec(conn, statement.c_str(), nullptr, nullptr, &error);
    // The error text is copied before sqlite3_free, and the connection is closed before the
    // ASSERT, which returns early on failure.
    std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(conn);
    ASSERT_EQ(rc, SQLITE_OK) << message;
  }

  // Names of the entries of a folder, sorted.
  std::vector<std::string> listing(const std::filesystem::path& dir = {}) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.empty() ? dir_ : dir))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Asks vault::side_file_path for the path of a named side file next to the test's database.
  std::filesystem::path side(std::string_view name) const { return vault::side_file_path(db_, name); }

  std::filesystem::path dir_;
  std::filesystem::path db_;
  std::shared_ptr<std::chrono::nanoseconds> now_;
};

// The message of a failed outcome or check, "" on success.
template <class T>
std::string message_of(const core::Outcome<T>& o) {
  // Tests compare against "" for success, so one EXPECT_EQ checks both the outcome and its message
  // text.
  return o.ok() ? std::string() : o.message();
}
inline std::string message_of(const core::Check& c) { return c ? *c : std::string(); }

}  // namespace vault_test
