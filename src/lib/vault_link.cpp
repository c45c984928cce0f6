#include "lib/vault_link.h"

#include <memory>
#include <optional>

#include "lib/maintenance.h"
#include "sync/run.h"
#include "sync/settings.h"
#include "vault/vault_service.h"

namespace lib {
namespace {

// The sync side of a maintenance turn: the status read and a run without a
// conflict strategy, through `connect`.
struct SyncHooks {
  const corvanta::sync::Connect& connect;
  core::Outcome<corvanta::sync::Status> status(vault::VaultService& v) { return corvanta::sync::status(v); }
  core::Outcome<corvanta::sync::Status> run(vault::VaultService& v) {
    return corvanta::sync::run(v, std::nullopt, connect);
  }
};

}  // namespace

vault::SharedVault open_vault(const std::filesystem::path& database) {
  return std::make_shared<vault::VaultMutex>(std::make_unique<vault::VaultService>(database));
}

core::Check maintain(vault::VaultMutex& vault, std::ostream& err, const corvanta::sync::Connect& connect) {
  SyncHooks hooks{connect};
  return maintenance_turn(vault, hooks, err);
}

core::Check maintain(vault::VaultMutex& vault, std::ostream& err) {
  return maintain(vault, err, corvanta::sync::connect_http);
}

}  // namespace lib
