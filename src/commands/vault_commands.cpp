// The vault commands: status, creation, unlock and lock, the idle limit,
// loading and saving the collection, backup and restore.
#include <string>
#include <vector>

#include "cloud/server_login.h"
#include "commands/answers.h"
#include "commands/arg.h"
#include "commands/table.h"
#include "crypto/secret.h"
#include "domain/records/snapshot_json.h"
#include "vault/vault_service.h"

namespace commands {
namespace {

// Copies the five status fields into an object; the two counts are widened to std::uint64_t for
// the JSON number.
core::Outcome<json::Value> vault_status(Context& context, json::Node) {
  auto status = context.vault().status();
  if (!status) return status.failure();
  json::Object out;
  out.set("deviceUnlockEnabled", status->deviceUnlockEnabled);
  out.set("entityCount", static_cast<std::uint64_t>(status->entityCount));
  out.set("exists", status->exists);
  out.set("idleMinutes", static_cast<std::uint64_t>(status->idleMinutes));
  out.set("unlocked", status->unlocked);
  return json::Value(std::move(out));
}

// After a vault operation that has taken effect: the sync settings from the
// environment. Their message is the command's answer, the vault operation
// stays done.
core::Outcome<Answer> with_server_sync(vault::VaultService& vault, Answer answer) {
  // Reached only after the vault operation has succeeded. When initialize_server passes, the given
  // answer is returned unchanged.
  if (core::Check failed = corvanta::cloud::initialize_server(vault)) return core::fail(*failed);
  return answer;
}

// Creates the vault from the required password. A failure of initialize answers its message and
// skips the sync setup, and success answers null.
core::Outcome<Answer> initialize_vault(Context& context, json::Node args) {
  auto password = arg<std::string>(args, "password");
  if (!password) return password.failure();
  // Declared before initialize is called, so it outlives every use of the password below.
  crypto::ScopedWipe wipe_password(password.value());
  if (core::Check failed = context.vault().initialize(*password)) return core::fail(*failed);
  return with_server_sync(context.vault(), json::Value());
}

core::Outcome<Answer> unlock_vault(Context& context, json::Node args) {
  auto password = arg<std::string>(args, "password");
  if (!password) return password.failure();
  crypto::ScopedWipe wipe_password(password.value());
  // The value of the unlock outcome is not used; only its failure changes the answer.
  auto unlocked = context.vault().unlock(*password);
  if (!unlocked) return unlocked.failure();
  return with_server_sync(context.vault(), json::Value());
}

core::Outcome<json::Value> lock_vault(Context& context, json::Node) {
  // The command answers null whatever lock does.
  context.vault().lock();
  return json::Value();
}

core::Outcome<json::Value> set_idle_minutes(Context& context, json::Node args) {
  // Read as an unsigned 32-bit number; any limit on the minutes is left to set_idle_minutes.
  auto minutes = arg<std::uint32_t>(args, "minutes");
  if (!minutes) return minutes.failure();
  if (core::Check failed = context.vault().set_idle_minutes(*minutes)) return core::fail(*failed);
  return json::Value();
}

// Passes the load outcome, collection or failure, straight to snapshot_answer.
core::Outcome<Answer> load_snapshot(Context& context, json::Node) { return snapshot_answer(context.vault().load()); }

core::Outcome<Answer> save_snapshot(Context& context, json::Node args) {
  auto snapshot = arg_record(args, "snapshot", read_snapshot);
  if (!snapshot) return snapshot.failure();
  // unlinkIds is optional: string_items receives whatever member found, and no failure comes from
  // it here.
  std::vector<std::string> unlink_ids = string_items(member(args, "unlinkIds"));
  return snapshot_answer(context.vault().save(std::move(*snapshot), unlink_ids));
}

core::Outcome<json::Value> export_backup(Context& context, json::Node) {
  // Answers the vault's backup as one JSON value, or the failure it reported.
  auto backup = context.vault().backup();
  if (!backup) return backup.failure();
  return json::Value(std::move(*backup));
}

// Requires both payload and password, payload first. The restored collection becomes the answer
// once the sync setup passes.
core::Outcome<Answer> import_backup(Context& context, json::Node args) {
  auto payload = arg<std::string>(args, "payload");
  if (!payload) return payload.failure();
  auto password = arg<std::string>(args, "password");
  if (!password) return password.failure();
  crypto::ScopedWipe wipe_password(password.value());
  auto restored = context.vault().restore(*payload, *password);
  if (!restored) return restored.failure();
  return with_server_sync(context.vault(), Answer(std::move(*restored)));
}

}  // namespace

// Adds nine names; as in the other groups, emplace leaves a name that is already present as it
// was.
void add_vault_commands(Table& table) {
  table.emplace("vault_status", vault_status);
  table.emplace("initialize_vault", initialize_vault);
  table.emplace("unlock_vault", unlock_vault);
  table.emplace("lock_vault", lock_vault);
  table.emplace("set_idle_minutes", set_idle_minutes);
  table.emplace("load_snapshot", load_snapshot);
  table.emplace("save_snapshot", save_snapshot);
  table.emplace("export_backup", export_backup);
  table.emplace("import_backup", import_backup);
}

}  // namespace commands
