#pragma once
// Vaults for the tests in scratch folders: a folder removed at the end of
// its scope, a service with the cheapest key derivation (and, where a test
// wants one, a hand-driven clock), loading and saving a change in one step,
// and raw access to files and to the SQLite database. `VaultTest` is the
// fixture of the tests that drive one vault service through its life.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "domain/records/snapshot.h"
#include "support/collection.h"
#include "vault/vault_service.h"

namespace scratch {

// The lowest costs that a derivation accepts, so that tests stay fast.
inline constexpr crypto::KdfParams cheap_kdf{8192, 1, 1};
inline constexpr const char* password = "correct horse battery";

// A new folder under the temporary directory, removed with everything in it
// (unreadable parts included) at the end of the scope.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvanta-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(path_, ec))
      std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The cheapest costs for new vaults; an empty clock is the system's.
inline vault::VaultOptions cheap_options(vault::MonotonicClock clock = {}) {
  vault::VaultOptions o;
  o.clock = std::move(clock);
  o.new_vault_kdf = cheap_kdf;
  return o;
}

// A locked service for "varnel.sqlite" in `dir`.
inline std::unique_ptr<vault::VaultService> open_vault(const std::filesystem::path& dir) {
  return std::make_unique<vault::VaultService>(dir / "varnel.sqlite", cheap_options());
}

// A new vault in `dir`, unlocked.
inline std::unique_ptr<vault::VaultService> new_vault(const std::filesystem::path& dir) {
  auto v = open_vault(dir);
  auto m = v->initialize(password);
  EXPECT_FALSE(m.has_value()) << *m;
  return v;
}

// Loads, edits and saves the collection of an unlocked vault.
template <class Edit>
domain::Snapshot edit(vault::VaultService& v, Edit&& change) {
  auto loaded = v.load();
  EXPECT_TRUE(loaded.ok()) << loaded.message();
  domain::Snapshot s = std::move(*loaded);
  change(s);
  auto saved = v.save(std::move(s), {});
  EXPECT_TRUE(saved.ok()) << saved.message();
  return saved.ok() ? std::move(*saved) : domain::Snapshot{};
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
  if (::stat(path.c_str(), &st) != 0) return 0xFFFF;
  return st.st_mode & 07777;
}

// Names of the entries of a folder, sorted.
inline std::vector<std::string> listing(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs SQL on a connection of its own, outside the store.
inline void run_sql(const std::filesystem::path& db, const std::string& statement) {
  sqlite3* conn = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &conn), SQLITE_OK);
  char* error = nullptr;
  int rc = sqlite3_exec(conn, statement.c_str(), nullptr, nullptr, &error);
  std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(conn);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

// The message of a failed outcome or check, "" on success.
template <class T>
std::string message_of(const core::Outcome<T>& o) {
  return o.ok() ? std::string() : o.message();
}
inline std::string message_of(const core::Check& c) { return c ? *c : std::string(); }

// One vault at "varnel.sqlite" in a scratch folder per test, with a clock
// that moves only when the test advances it.
class VaultTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.path();
    db_ = dir_ / "varnel.sqlite";
    now_ = std::make_shared<std::chrono::nanoseconds>(std::chrono::hours(1));
  }

  vault::VaultOptions options() const {
    auto now = now_;
    return cheap_options([now] { return *now; });
  }

  std::unique_ptr<vault::VaultService> service(std::filesystem::path db = {}) const {
    return std::make_unique<vault::VaultService>(db.empty() ? db_ : db, options());
  }

  // A new vault at the test's database path, unlocked.
  std::unique_ptr<vault::VaultService> created(std::filesystem::path db = {}) const {
    auto v = service(std::move(db));
    auto m = v->initialize(password);
    EXPECT_FALSE(m) << *m;
    return v;
  }

  // A new vault holding `collection::small_snapshot` at revision 1.
  std::unique_ptr<vault::VaultService> filled() const {
    auto v = created();
    auto saved = v->save(collection::small_snapshot(0), {});
    EXPECT_TRUE(saved.ok()) << saved.message();
    return v;
  }

  void advance(std::chrono::nanoseconds d) { *now_ += d; }

  void sql(const std::string& statement, const std::filesystem::path& db = {}) {
    run_sql(db.empty() ? db_ : db, statement);
  }

  std::vector<std::string> listing(const std::filesystem::path& dir = {}) const {
    return scratch::listing(dir.empty() ? dir_ : dir);
  }

  std::filesystem::path side(std::string_view name) const { return vault::side_file_path(db_, name); }

  TempDir scratch_;
  std::filesystem::path dir_;
  std::filesystem::path db_;
  std::shared_ptr<std::chrono::nanoseconds> now_;
};

}  // namespace scratch
