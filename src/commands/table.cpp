#include "commands/table.h"

#include "commands/answers.h"
#include "commands/envelope.h"

namespace commands {

core::Outcome<json::Value> unsupported(Context&, const json::Value&) { return core::fail(unsupported_message); }

const Table& table() {
  static const Table commands = [] {
    Table t;
    add_vault_commands(t);
    add_file_commands(t);
    add_capture_commands(t);
    add_model_commands(t);
    add_sync_commands(t);
    add_fixed_commands(t);
    return t;
  }();
  return commands;
}

core::Outcome<json::Value> dispatch(std::string_view name, const json::Value& args, lib::VaultMutex& vault) {
  auto held = vault.lock();
  if (!held) return held.failure();
  const Table& commands = table();
  auto found = commands.find(name);
  if (found == commands.end()) return core::fail(unsupported_message);
  Context context(held.value());
  return found->second(context, args);
}

json::Value invoke(std::string_view body, lib::VaultMutex& vault) {
  auto envelope = read_envelope(body);
  if (!envelope) return reply(envelope.failure());
  json::Value answer = reply(dispatch(envelope->command, envelope->args, vault));
  // The master password and other secrets among the arguments are
  // overwritten before the arguments are freed.
  wipe_secrets(envelope->args);
  return answer;
}

}  // namespace commands
