/*
 * Shared builders for the sync tests. They provide a temporary folder that removes itself, vault
 * services that use cheap key derivation for new vaults, records with fixed timestamps, and a
 * load-change-save helper. new_vault builds on open_vault, and edit expects an unlocked vault.
 * ScopedEnv saves a variable's previous value and puts it back when its scope ends.
 */
#pragma once
// Small builders for the sync tests: temporary folders, vaults with the
// cheapest key derivation, records and scoped environment variables.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "domain/records/snapshot.h"
#include "vault/vault_service.h"

namespace sync_test {

inline constexpr const char* kPassword = "correct horse battery";

// A folder under /tmp removed with everything in it at the end of the scope.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X characters in place with a unique suffix and creates the folder.
    // The buffer must therefore be writable, and it is then read back as the path.
    char pattern[] = "/tmp/corvanta-sync-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  // Copying is deleted so that only one object ever removes the folder.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    // Removal errors are ignored so that the destructor never throws.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline vault::VaultOptions cheap_options() {
  vault::VaultOptions o;
  // Only new_vault_kdf is changed; every other option keeps its default.
  o.new_vault_kdf = crypto::KdfParams{8192, 1, 1};
  return o;
}

// A locked service for "varnel.sqlite" in `dir`.
inline std::unique_ptr<vault::VaultService> open_vault(const std::filesystem::path& dir) {
  return std::make_unique<vault::VaultService>(dir / "varnel.sqlite", cheap_options());
}

// A new vault in `dir`, unlocked.
inline std::unique_ptr<vault::VaultService> new_vault(const std::filesystem::path& dir) {
  auto v = open_vault(dir);
  auto m = v->initialize(kPassword);
  // initialize returns an error text or nothing. The streamed *m is evaluated only when the
  // expectation fails, which is exactly when a message exists.
  EXPECT_FALSE(m.has_value()) << *m;
  return v;
}

inline domain::Entity entity(std::string id, std::string name, std::string privacy = "PRIVATE") {
  domain::Entity e;
  e.id = std::move(id);
  e.name = std::move(name);
  e.category = "Generic";
  e.status = "ACTIVE";
  e.privacy = std::move(privacy);
  // Fixed timestamps make records built in different tests identical.
  e.createdAt = "2024-01-01T00:00:00+00:00";
  e.updatedAt = "2024-01-01T00:00:00+00:00";
  return e;
}

inline domain::Relation relation(std::string id, std::string source, std::string target) {
  domain::Relation r;
  r.id = std::move(id);
  r.sourceId = std::move(source);
  r.type = "RELATED_TO";
  r.targetId = std::move(target);
  r.privacy = "PRIVATE";
  r.createdAt = "2024-01-01T00:00:00+00:00";
  return r;
}

inline capture::Capture capture_record(std::string id, std::string text) {
  capture::Capture c;
  c.id = std::move(id);
  c.rawText = std::move(text);
  c.inputType = "text";
  c.timestamp = "2024-01-01T00:00:00+00:00";
  c.status = "DISMISSED";
  return c;
}

inline domain::Snapshot with_entities(std::vector<domain::Entity> entities) {
  domain::Snapshot s;
  s.entities = std::move(entities);
  return s;
}

// The returned pointer points into s and stays valid only while s lives and its entity list is
// unchanged.
inline const domain::Entity* find_entity(const domain::Snapshot& s, std::string_view id) {
  for (const auto& e : s.entities)
    if (e.id == id) return &e;
  return nullptr;
}

// Loads, edits and saves the collection of an unlocked vault.
template <class Edit>
domain::Snapshot edit(vault::VaultService& v, Edit&& change) {
  auto loaded = v.load();
  EXPECT_TRUE(loaded.ok()) << loaded.message();
  domain::Snapshot s = std::move(*loaded);
  change(s);
  // The saved snapshot is returned rather than the edited copy. A failed save is reported and
  // yields an empty snapshot.
  auto saved = v.save(std::move(s), {});
  EXPECT_TRUE(saved.ok()) << saved.message();
  return saved.ok() ? std::move(*saved) : domain::Snapshot{};
}

// Sets (or, given nothing, removes) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The prior value is captured before any change. The destructor then restores it, or unsets
    // the variable if it had none.
    if (const char* v = std::getenv(name)) old_ = v;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace sync_test
