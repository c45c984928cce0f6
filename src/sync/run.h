#pragma once
// One synchronisation of the local collection with the remote file, and the
// adoption of a remote vault that belongs to another vault.
//
// The caller holds the vault mutex for the whole call, network transfers
// included. A run records no activity on the vault.

#include <optional>
#include <string>

#include "core/outcome.h"
#include "sync/records.h"
#include "sync/transfer.h"
#include "vault/vault_service.h"

namespace corvanta::sync {

// `strategy`: none, "local" or "remote" ("冲突选择无效" otherwise). Without
// one, conflicts are stored in the state and nothing else changes; with
// one, the conflict copies are written first and every conflict takes that
// side. The upload comes before the local store, so a failure at any step
// is mended by running again. Answers the status after the run.
core::Outcome<Status> run(vault::VaultService& vault, const std::optional<std::string>& strategy,
                          const Connect& connect);
core::Outcome<Status> run(vault::VaultService& vault, const std::optional<std::string>& strategy);

// Replaces the local vault by the remote copy, opened with that vault's
// master password, and makes the restored collection the new baseline.
core::Outcome<Status> adopt(vault::VaultService& vault, std::string_view password, const Connect& connect);
core::Outcome<Status> adopt(vault::VaultService& vault, std::string_view password);

}  // namespace corvanta::sync
