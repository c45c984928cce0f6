// The sync commands: status, a run, configuration, adoption of the remote
// vault, disconnection and the sync-server login. They hold the vault mutex
// for their whole run, network transfers included.
#include "commands/table.h"

namespace commands {

void add_sync_commands(Table& table) {
  // Served once the vault service and the sync subsystem are part of this
  // build.
  for (const char* name : {"sync_status", "sync_run", "sync_configure", "sync_adopt", "sync_disconnect",
                           "sync_server_start", "sync_server_poll"}) {
    table.emplace(name, unsupported);
  }
}

}  // namespace commands
