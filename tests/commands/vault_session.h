#pragma once
// A vault service in a fresh temporary directory behind its own mutex, with
// the cheapest key-derivation costs a vault accepts, and a helper that runs
// commands on it from JSON text.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "commands/table.h"
#include "json/reader.h"
#include "json/test_document.h"
#include "json/value.h"
#include "json/writer.h"
#include "support/scratch_vault.h"
#include "vault/vault_mutex.h"
#include "vault/vault_service.h"

namespace session {

namespace fs = std::filesystem;

class VaultSession {
 public:
  VaultSession() {
    // The sync settings from the environment are not wanted here.
    ::unsetenv("CORVANTA_SELF_SYNC_URL");
    mutex_ = std::make_unique<vault::VaultMutex>(
        std::make_unique<vault::VaultService>(dir() / "varnel.sqlite", scratch::cheap_options()));
  }

  vault::VaultMutex& mutex() { return *mutex_; }
  const fs::path& dir() const { return scratch_.path(); }

  // Runs a command with arguments given as JSON text.
  core::Outcome<json::Value> call(std::string_view name, std::string_view args = "null") {
    json_test::Parsed parsed{std::string(args)};
    EXPECT_TRUE(parsed.ok()) << "bad test arguments: " << args;
    return commands::dispatch(name, parsed.root(), *mutex_);
  }
  core::Outcome<json::Value> call_value(std::string_view name, const json::Value& args) {
    return call(name, json::write_compact(args));
  }

  // The answer, which must be a success.
  json::Value ok(std::string_view name, std::string_view args = "null") {
    auto answer = call(name, args);
    EXPECT_TRUE(answer.ok()) << name << ": " << answer.message();
    return answer.ok() ? answer.value() : json::Value();
  }

  // The message, which must be a failure.
  std::string fails(std::string_view name, std::string_view args = "null") {
    auto answer = call(name, args);
    if (answer.ok()) return "<succeeded: " + json::write_compact(answer.value()) + ">";
    return answer.message();
  }

  void create() { ok("initialize_vault", std::string(R"({"password":")") + scratch::password + "\"}"); }

 private:
  scratch::TempDir scratch_;  // outlives the vault
  std::unique_ptr<vault::VaultMutex> mutex_;
};

// Compact text of a value, for comparisons.
inline std::string compact(const json::Value& v) { return json::write_compact(v); }

}  // namespace session
