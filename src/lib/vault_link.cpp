#include "lib/vault_link.h"

#include <memory>

namespace lib {

// The vault service and sync are not part of this build yet: the mutex
// holds no vault (no command served here reaches it) and a turn only checks
// that the mutex is still usable. With them this becomes
//   open_vault: std::make_shared<VaultMutex>(std::make_unique<vault::VaultService>(database))
//   maintain:   maintenance_turn(vault, hooks, err), where hooks.status calls
//               sync::status and hooks.run sync::run without a strategy.

SharedVault open_vault(const std::filesystem::path&) { return std::make_shared<VaultMutex>(); }

core::Check maintain(VaultMutex& vault, std::ostream&) {
  auto held = vault.lock();
  if (!held) return held.message();
  return std::nullopt;
}

}  // namespace lib
