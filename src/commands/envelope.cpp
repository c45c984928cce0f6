#include "commands/envelope.h"

#include <optional>
#include <utility>


namespace commands {

core::Outcome<Envelope> read_envelope(std::string_view body) {
  std::optional<json::Document> document = json::Document::parse(body);
  if (!document) return core::fail("请求格式无效");
  json::Node root = document->root();
  std::optional<json::Node> command = root.find("command");
  if (!command || !command->is_string()) return core::fail("命令缺失");
  std::optional<json::Node> args = root.find("args");
  return Envelope{std::move(*document), std::string(command->as_string()), args.value_or(json::Node())};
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
