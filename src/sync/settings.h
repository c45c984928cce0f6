#pragma once
// Reading and writing the sealed sync state file, the status built from it,
// and changing the settings.
//
// The state lives only in the side file "sync" beside the database, sealed
// under the vault's data key, so everything here needs an unlocked vault.
// The caller holds the vault mutex; nothing here makes a network request.

#include <optional>
#include <string>
#include <vector>

#include "core/outcome.h"
#include "sync/records.h"
#include "vault/vault_service.h"

namespace corvanta::sync {

// No state (no file), the state, or one message ("同步设置损坏" when the
// opened text is no state; the vault's messages otherwise).
core::Outcome<std::optional<State>> read(vault::VaultService& vault);

// Seals and stores the state, replacing any earlier file.
core::Check write(vault::VaultService& vault, const State& state);

// The status of a configured state with the conflict list handed over.
Status view(const State& state, std::vector<std::string> conflicts);

// The status of an unconfigured sync.
Status unconfigured();

// The current status, or the message of the state read.
core::Outcome<Status> status(vault::VaultService& vault);

// Checks and stores new settings (an empty password keeps the stored one
// when kind, address and user name are unchanged); the new status.
core::Outcome<Status> configure(vault::VaultService& vault, Config config);

}  // namespace corvanta::sync
