// The model commands: saving the model settings, a chat request and the
// health check. "ai_chat" and "ai_health" record their activity on the vault
// (VaultService::touch) and then call Context::release before they contact
// the model server, so the maintenance loop is not held up by a model call.
#include "ai/chat.h"
#include "ai/health.h"
#include "commands/answers.h"
#include "commands/arg.h"
#include "commands/table.h"
#include "vault/vault_service.h"

namespace commands {
namespace {

core::Outcome<Answer> save_ai_config(Context& context, json::Node args) {
  auto config = arg_record(args, "config", read_ai_config);
  if (!config) return config.failure();
  if (core::Check invalid = ai::AiConfig::validate(*config)) return core::fail(*invalid);
  auto snapshot = context.vault().load();
  if (!snapshot) return snapshot.failure();
  snapshot->aiConfig = std::move(*config);
  return snapshot_answer(context.vault().save(std::move(*snapshot), {}));
}

// Records the activity under the mutex and lets go of it; the argument is
// read only afterwards.
core::Check touch_and_release(Context& context) {
  core::Check locked = context.vault().touch();
  context.release();
  return locked;
}

core::Outcome<json::Value> ai_chat(Context& context, json::Node args) {
  if (core::Check locked = touch_and_release(context)) return core::fail(*locked);
  auto request = arg_record(args, "request", read_chat_request);
  if (!request) return request.failure();
  auto reply = ai::chat(*request);
  if (!reply) return reply.failure();
  return json::Value(std::move(*reply));
}

core::Outcome<json::Value> ai_health(Context& context, json::Node args) {
  if (core::Check locked = touch_and_release(context)) return core::fail(*locked);
  auto config = arg_record(args, "config", read_ai_config);
  if (!config) return config.failure();
  auto healthy = ai::health(*config);
  if (!healthy) return healthy.failure();
  return json::Value(*healthy);
}

}  // namespace

void add_model_commands(Table& table) {
  table.emplace("save_ai_config", save_ai_config);
  table.emplace("ai_chat", ai_chat);
  table.emplace("ai_health", ai_health);
}

}  // namespace commands
