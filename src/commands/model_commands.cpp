// The model commands: saving the model settings, a chat request and the
// health check. "ai_chat" and "ai_health" record their activity on the vault
// (VaultService::touch) and then call Context::release before they contact
// the model server, so the maintenance loop is not held up by a model call.
#include "commands/table.h"

namespace commands {

void add_model_commands(Table& table) {
  // Served once the vault service and the model client are part of this
  // build.
  for (const char* name : {"save_ai_config", "ai_chat", "ai_health"}) table.emplace(name, unsupported);
}

}  // namespace commands
