// The sync commands: status, a run, configuration, adoption of the remote
// vault, disconnection and the sync-server login. They hold the vault mutex
// for their whole run, network transfers included.
#include <optional>
#include <string>

#include "cloud/server_login.h"
#include "commands/answers.h"
#include "commands/arg.h"
#include "commands/table.h"
#include "crypto/secret.h"
#include "sync/run.h"
#include "sync/settings.h"
#include "vault/vault_service.h"

namespace commands {
namespace {

namespace sync = corvanta::sync;
namespace cloud = corvanta::cloud;

// Turns a status outcome into the command's answer: a failure passes through with its message, and
// a status is converted by sync::to_value.
core::Outcome<json::Value> status_answer(const core::Outcome<sync::Status>& status) {
  if (!status) return status.failure();
  return sync::to_value(*status);
}

core::Outcome<json::Value> sync_status(Context& context, json::Node) {
  return status_answer(sync::status(context.vault()));
}

// A missing strategy and a strategy of another JSON type both reach run as std::nullopt. For
// example, {"strategy": 3} runs as if no strategy were sent, without a failure.
core::Outcome<json::Value> sync_run(Context& context, json::Node args) {
  // Only a string names a strategy; its value is checked by the run.
  std::optional<std::string> strategy;
  std::optional<json::Node> value = member(args, "strategy");
  if (value && value->is_string()) strategy = std::string(value->as_string());
  return status_answer(sync::run(context.vault(), strategy));
}

core::Outcome<json::Value> sync_configure(Context& context, json::Node args) {
  auto config = arg_record(args, "config", read_sync_config);
  if (!config) return config.failure();
  // Declared before the call, so the guard over config->password lasts until configure has
  // returned, whichever way it ends.
  crypto::ScopedWipe wipe_password(config->password);
  return status_answer(sync::configure(context.vault(), *config));
}

core::Outcome<json::Value> sync_adopt(Context& context, json::Node args) {
  auto password = arg<std::string>(args, "password");
  if (!password) return password.failure();
  // Declared before adopt is called, so it outlives every use of the password below.
  crypto::ScopedWipe wipe_password(password.value());
  return status_answer(sync::adopt(context.vault(), *password));
}

// A failure of clear_sync becomes the answer's message, and success answers a null value.
core::Outcome<json::Value> sync_disconnect(Context& context, json::Node) {
  if (core::Check failed = context.vault().clear_sync()) return core::fail(*failed);
  return json::Value();
}

// Needs no vault: only the url is read and passed to server_start. The vault mutex that run took
// before calling this handler is still held meanwhile.
core::Outcome<json::Value> sync_server_start(Context&, json::Node args) {
  auto url = arg<std::string>(args, "url");
  if (!url) return url.failure();
  auto started = cloud::server_start(*url);
  if (!started) return started.failure();
  return cloud::to_value(*started);
}

// Takes three required arguments, read in the order url, deviceCode, automatic. The first read
// that fails decides the message, and the later arguments are not read.
core::Outcome<json::Value> sync_server_poll(Context& context, json::Node args) {
  auto url = arg<std::string>(args, "url");
  if (!url) return url.failure();
  auto device_code = arg<std::string>(args, "deviceCode");
  if (!device_code) return device_code.failure();
  auto automatic = arg<bool>(args, "automatic");
  if (!automatic) return automatic.failure();
  auto polled = cloud::server_poll(context.vault(), *url, *device_code, *automatic);
  if (!polled) return polled.failure();
  return cloud::to_value(*polled);
}

}  // namespace

// Adds seven names; the map keeps them sorted by name, whatever the order of these calls.
void add_sync_commands(Table& table) {
  table.emplace("sync_status", sync_status);
  table.emplace("sync_run", sync_run);
  table.emplace("sync_configure", sync_configure);
  table.emplace("sync_adopt", sync_adopt);
  table.emplace("sync_disconnect", sync_disconnect);
  table.emplace("sync_server_start", sync_server_start);
  table.emplace("sync_server_poll", sync_server_poll);
}

}  // namespace commands
