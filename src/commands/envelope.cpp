#include "commands/envelope.h"

#include <optional>
#include <utility>

#include "json/reader.h"

namespace commands {

core::Outcome<Envelope> read_envelope(std::string_view body) {
  std::optional<json::Value> document = json::parse(body);
  if (!document) return core::fail("请求格式无效");
  const json::Value* command = document->find("command");
  if (command == nullptr || !command->is_string()) return core::fail("命令缺失");
  Envelope envelope;
  envelope.command = command->as_string();
  if (json::Value* args = document->as_object().find("args")) envelope.args = std::move(*args);
  return envelope;
}

json::Value reply(const core::Outcome<json::Value>& answer) {
  json::Object out;
  if (answer.ok()) {
    out.set("data", answer.value());
    out.set("ok", true);
  } else {
    out.set("error", answer.message());
    out.set("ok", false);
  }
  return out;
}

}  // namespace commands
