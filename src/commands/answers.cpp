#include "commands/answers.h"

#include "crypto/secret.h"

namespace commands {

core::Outcome<json::Value> snapshot_answer(const core::Outcome<domain::Snapshot>& snapshot) {
  if (!snapshot) return snapshot.failure();
  return domain::to_value(*snapshot);
}

std::vector<std::string> string_items(const json::Value* value) {
  std::vector<std::string> items;
  if (value == nullptr || !value->is_array()) return items;
  for (const json::Value& item : value->as_array()) {
    if (item.is_string()) items.push_back(item.as_string());
  }
  return items;
}

namespace {

void wipe_member(json::Value& object, std::string_view key) {
  if (!object.is_object()) return;
  json::Value* found = object.as_object().find(key);
  if (found != nullptr && found->is_string()) crypto::wipe(found->as_string());
}

}  // namespace

void wipe_secrets(json::Value& args) {
  wipe_member(args, "password");
  if (!args.is_object()) return;
  if (json::Value* config = args.as_object().find("config")) wipe_member(*config, "password");
}

}  // namespace commands
