#include "commands/table.h"

#include "commands/envelope.h"

namespace commands {

core::Outcome<json::Value> unsupported(Context&, json::Node) { return core::fail(unsupported_message); }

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

core::Outcome<Answer> run(std::string_view name, json::Node args, vault::VaultMutex& vault) {
  auto held = vault.lock();
  if (!held) return held.failure();
  const Table& commands = table();
  auto found = commands.find(name);
  if (found == commands.end()) return core::fail(unsupported_message);
  Context context(held.value());
  return found->second(context, args);
}

core::Outcome<json::Value> dispatch(std::string_view name, json::Node args, vault::VaultMutex& vault) {
  auto answer = run(name, args, vault);
  if (!answer) return answer.failure();
  return answer->to_value();
}

std::string invoke(std::string_view body, vault::VaultMutex& vault) {
  auto envelope = read_envelope(body);
  if (!envelope) return reply(envelope.failure());
  // The arguments hold no copy of their texts: each is a view into the body
  // (the caller's buffer) or, when it had escapes, decoded into the
  // document's own buffer, which is zeroed when the envelope goes.
  return reply(run(envelope->command, envelope->args, vault));
}

}  // namespace commands
