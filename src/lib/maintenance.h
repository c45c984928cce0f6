#pragma once
// The maintenance loop of the main thread: every 30 seconds it takes the
// vault mutex, locks an idle vault and, while the vault is unlocked and
// automatic sync is on, runs a sync.

#include <chrono>
#include <functional>
#include <ostream>
#include <string>

#include "core/outcome.h"
#include "vault/vault_mutex.h"

namespace lib {

inline constexpr std::chrono::seconds maintenance_period{30};

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void sleep(std::chrono::seconds duration) = 0;
};

// Sleeps on the calling thread.
class SystemSleeper final : public Sleeper {
 public:
  void sleep(std::chrono::seconds duration) override;
};

// Forever: sleep 30 seconds (the first turn too), then one turn. Answers the
// message of the first turn that fails; it never ends otherwise.
std::string maintenance_loop(Sleeper& sleeper, const std::function<core::Check()>& turn);

// One turn, with the mutex held from start to end, the sync transfer
// included:
//   the mutex unusable: "Vault 状态不可用";
//   vault.expire_if_idle();
//   when vault.unlocked(): sync.status(vault) (its message ends the
//   process); when the status has `automatic` set, sync.run(vault), whose
//   message is written on `err` as "Sync: " and the message.
// `Sync` offers status(Vault&) -> core::Outcome<S> with a bool `automatic`,
// and run(Vault&) -> core::Outcome<R> (a run without conflict strategy).
template <class Vault, class Sync>
core::Check maintenance_turn(vault::BasicVaultMutex<Vault>& shared, Sync& sync, std::ostream& err) {
  auto held = shared.lock();
  if (!held) return held.message();
  Vault& vault = *held.value();
  vault.expire_if_idle();
  if (!vault.unlocked()) return std::nullopt;
  auto status = sync.status(vault);
  if (!status) return status.message();
  if (status->automatic) {
    auto run = sync.run(vault);
    if (!run) err << "Sync: " << run.message() << '\n' << std::flush;
  }
  return std::nullopt;
}

}  // namespace lib
