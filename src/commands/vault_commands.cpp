// The vault commands: status, creation, unlock and lock, the idle limit,
// loading and saving the collection, backup and restore.
#include "commands/table.h"

namespace commands {

void add_vault_commands(Table& table) {
  // Served once the vault service is part of this build.
  for (const char* name : {"vault_status", "initialize_vault", "unlock_vault", "lock_vault", "set_idle_minutes",
                           "load_snapshot", "save_snapshot", "export_backup", "import_backup"}) {
    table.emplace(name, unsupported);
  }
}

}  // namespace commands
