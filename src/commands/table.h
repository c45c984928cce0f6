#pragma once
// The command table behind "/api/invoke".
//
// Each command group (vault, file, capture, model, sync and the fixed
// answers) adds its commands in a file of its own; a command that this build
// does not serve yet answers "当前入口不支持此操作", like a name that is not in
// the table at all.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "commands/answer.h"
#include "commands/context.h"
#include "core/outcome.h"
#include "json/document.h"
#include "json/value.h"
#include "vault/vault_mutex.h"

namespace commands {

inline constexpr const char* unsupported_message = "当前入口不支持此操作";

// A command answers a generic value or the collection (`Answer`).
using Handler = std::function<core::Outcome<Answer>(Context&, json::Node args)>;
using Table = std::map<std::string, Handler, std::less<>>;

// The handler of a command that this host does not serve.
core::Outcome<json::Value> unsupported(Context&, json::Node);

// The command groups; each adds its names to the table.
void add_vault_commands(Table& table);
void add_file_commands(Table& table);
void add_capture_commands(Table& table);
void add_model_commands(Table& table);
void add_sync_commands(Table& table);
void add_fixed_commands(Table& table);

// All commands, built once.
const Table& table();

// Runs one command: takes the vault mutex ("Vault 状态不可用" when it is
// unusable), looks the name up exactly ("当前入口不支持此操作" when unknown)
// and runs the command; the mutex is released when the command ends.
core::Outcome<Answer> run(std::string_view name, json::Node args, vault::VaultMutex& vault);
// The same, with the answer as a generic value.
core::Outcome<json::Value> dispatch(std::string_view name, json::Node args, vault::VaultMutex& vault);

// A request body to the text of its reply envelope: the envelope is read,
// the command run, and the answer written into the envelope. The body is parsed into a compact
// document (json::Document), never into a tree of generic values; only an
// argument that is itself a generic value is built as one.
std::string invoke(std::string_view body, vault::VaultMutex& vault);

}  // namespace commands
