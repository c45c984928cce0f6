// Fixed answers for features that other hosts of the same front-end offer
// (voice input, the quick-capture shortcut, a local model). Their arguments
// are not read and the vault is not used.
#include "commands/table.h"

namespace commands {
namespace {

core::Outcome<json::Value> voice_status(Context&, json::Node) {
  json::Object status;
  status.set("model", "");
  status.set("prerequisite", nullptr);
  status.set("ready", false);
  status.set("supported", false);
  return json::Value(std::move(status));
}

core::Outcome<json::Value> quick_capture_status(Context&, json::Node) {
  json::Object status;
  status.set("enabled", false);
  status.set("shortcuts", json::Array{});
  return json::Value(std::move(status));
}

core::Outcome<json::Value> warm_local_model(Context&, json::Node) { return json::Value(); }

}  // namespace

void add_fixed_commands(Table& table) {
  table.emplace("voice_status", voice_status);
  table.emplace("quick_capture_status", quick_capture_status);
  table.emplace("warm_local_model", warm_local_model);
}

}  // namespace commands
