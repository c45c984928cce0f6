#pragma once
// Where start-up and the maintenance loop meet the vault service and sync.

#include <filesystem>
#include <ostream>

#include "core/outcome.h"
#include "sync/transfer.h"
#include "vault/vault_mutex.h"

namespace lib {

// The locked vault service for the database file, behind the one mutex.
vault::SharedVault open_vault(const std::filesystem::path& database);

// One maintenance turn on the shared vault (see `maintenance_turn`), its
// automatic sync through `connect`; without one, through the network.
core::Check maintain(vault::VaultMutex& vault, std::ostream& err, const corvanta::sync::Connect& connect);
core::Check maintain(vault::VaultMutex& vault, std::ostream& err);

}  // namespace lib
