/*
 * Drives one maintenance turn and the maintenance loop against fakes that record call order. The
 * turn first asks the vault to expire when idle, reads the sync status only while the vault is
 * still unlocked, and runs sync only when that status is automatic. A failed sync run is written
 * to the error stream, while an unreadable status or an unusable mutex becomes the turn's returned
 * message. The loop sleeps 30 seconds before every turn and returns the first message a turn
 * gives.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/maintenance.h"

namespace {

// Both fakes append to `calls`, so one vector shows the order of vault and sync steps. Expiry
// locks the vault and reports true only when it was unlocked and idle.
struct FakeVault {
  bool is_unlocked = false;
  bool idle_expired = false;
  std::vector<std::string> calls;
  bool expire_if_idle() {
    calls.push_back("expire_if_idle");
    if (!idle_expired || !is_unlocked) return false;
    is_unlocked = false;
    return true;
  }
  bool unlocked() const { return is_unlocked; }
};

struct FakeStatus {
  bool automatic = false;
};

// A set failure text makes that step fail with it; otherwise the step reports `automatic`. The
// counters show whether a step was reached at all.
struct FakeSync {
  std::optional<std::string> status_failure;
  bool automatic = false;
  std::optional<std::string> run_failure;
  int status_reads = 0;
  int runs = 0;
  core::Outcome<FakeStatus> status(FakeVault& vault) {
    ++status_reads;
    vault.calls.push_back("status");
    if (status_failure) return core::fail(*status_failure);
    return FakeStatus{automatic};
  }
  core::Outcome<FakeStatus> run(FakeVault& vault) {
    ++runs;
    vault.calls.push_back("run");
    if (run_failure) return core::fail(*run_failure);
    return FakeStatus{automatic};
  }
};

using Mutex = vault::BasicVaultMutex<FakeVault>;

struct TurnCase {
  std::string name;
  bool unlocked;
  bool idle_expired;
  FakeSync sync;
  std::optional<std::string> message;  // what the turn answers
  std::vector<std::string> calls;
  std::string err;
};

TEST(Maintenance, Turn) {
  // Traced examples: an unlocked, idle vault is locked by expiry, and the turn stops even though
  // sync is automatic. A run failure goes to err as "Sync: " plus the text and a newline, and the
  // turn still returns nothing. A status failure is returned instead and never logged.
  const std::vector<TurnCase> cases = {
      {"locked: no sync status", false, false, {}, std::nullopt, {"expire_if_idle"}, ""},
      {"idle vault is locked first", true, true, {std::nullopt, true}, std::nullopt, {"expire_if_idle"}, ""},
      {"unlocked, manual sync", true, false, {}, std::nullopt, {"expire_if_idle", "status"}, ""},
      {"unlocked, automatic sync",
       true,
       false,
       {std::nullopt, true},
       std::nullopt,
       {"expire_if_idle", "status", "run"},
       ""},
      {"automatic sync fails",
       true,
       false,
       {std::nullopt, true, "远端不可达"},
       std::nullopt,
       {"expire_if_idle", "status", "run"},
       "Sync: 远端不可达\n"},
      {"status unreadable", true, false, {"同步设置损坏", true}, "同步设置损坏", {"expire_if_idle", "status"}, ""},
  };
  for (const TurnCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto vault = std::make_unique<FakeVault>();
    vault->is_unlocked = c.unlocked;
    vault->idle_expired = c.idle_expired;
    // The mutex owns the vault after the move; this raw pointer lets the test read the calls
    // afterwards.
    FakeVault* seen = vault.get();
    Mutex m(std::move(vault));
    FakeSync sync = c.sync;
    std::ostringstream err;
    EXPECT_EQ(lib::maintenance_turn(m, sync, err), c.message);
    EXPECT_EQ(seen->calls, c.calls);
    EXPECT_EQ(err.str(), c.err);
    // Acquiring the mutex again afterwards shows the turn released it on every path.
    EXPECT_TRUE(m.lock().ok()) << "the turn releases the mutex";
  }
}

// An exception escaping while the lock is held leaves the mutex unusable. The turn then reports
// this without touching sync.
TEST(Maintenance, TurnOnUnusableMutex) {
  Mutex m(std::make_unique<FakeVault>());
  try {
    auto held = m.lock();
    throw std::runtime_error("fault");
  } catch (const std::runtime_error&) {
  }
  FakeSync sync;
  std::ostringstream err;
  EXPECT_EQ(lib::maintenance_turn(m, sync, err), "Vault 状态不可用");
  EXPECT_EQ(sync.status_reads, 0);
}

struct RecordingSleeper : lib::Sleeper {
  std::vector<std::string>* log;
  void sleep(std::chrono::seconds d) override { log->push_back("sleep " + std::to_string(d.count())); }
};

TEST(Maintenance, LoopSleepsBeforeEveryTurnAndEndsOnAFailure) {
  std::vector<std::string> log;
  RecordingSleeper sleeper;
  sleeper.log = &log;
  int turns = 0;
  std::string message = lib::maintenance_loop(sleeper, [&]() -> core::Check {
    log.push_back("turn");
    if (++turns == 3) return "Vault 状态不可用";
    return std::nullopt;
  });
  EXPECT_EQ(message, "Vault 状态不可用");
  // The third turn's message ends the loop, so no fourth sleep follows.
  EXPECT_EQ(log, (std::vector<std::string>{"sleep 30", "turn", "sleep 30", "turn", "sleep 30", "turn"}));
}

}  // namespace
