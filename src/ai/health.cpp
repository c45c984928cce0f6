#include "ai/health.h"

#include <string_view>

#include "ai/model_http.h"

namespace ai {
namespace {

// Whether `list` is an array with an object whose member `key` is a string
// equal to `model`.
bool lists(const json::Value* list, std::string_view key, const std::string& model) {
  if (!list || !list->is_array()) return false;
  for (const auto& e : list->as_array()) {
    const json::Value* v = e.is_object() ? e.find(key) : nullptr;
    if (v && v->is_string() && v->as_string() == model) return true;
  }
  return false;
}

}  // namespace

core::Outcome<bool> health(const AiConfig& config) {
  if (auto problem = AiConfig::validate(config)) return core::fail(*problem);
  const bool openai = config.kind == "openai-compatible";

  auto c = client(health_seconds);
  if (!c) return c.failure();

  auto target = endpoint(config, openai ? "models" : "api/tags");
  if (!target) return false;
  net::Result result = c->send(model_request(net::Method::Get, std::move(*target), config, {}));
  if (!result.head_arrived()) return false;
  auto reply = bounded_json(result);
  if (!reply) return false;

  if (openai) return lists(reply->find("data"), "id", config.model);
  // An element matches by `name` or, failing that, by `model`.
  const json::Value* models = reply->find("models");
  if (!models || !models->is_array()) return false;
  for (const auto& e : models->as_array()) {
    if (!e.is_object()) continue;
    for (std::string_view key : {"name", "model"}) {
      const json::Value* v = e.find(key);
      if (v && v->is_string() && v->as_string() == config.model) return true;
    }
  }
  return false;
}

}  // namespace ai
