/*
 * Turns a request body into its parsed document, its command name and its argument node. It also
 * writes the reply object, which holds either "data" or "error" and then "ok".
 */
#include "commands/envelope.h"

#include <optional>
#include <utility>

#include "json/writer.h"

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

std::string reply(const core::Outcome<Answer>& answer) {
  std::string out;
  // The extra 20 bytes over the answer's hint cover the wrapper around the data and the "ok"
  // member.
  if (answer.ok()) out.reserve(answer->size_hint() + 20);
  json::Writer w(out);
  // Keys are written in sorted order, "data" or "error" before "ok", matching the sorted text of
  // the answer itself.
  w.begin_object();
  if (answer.ok()) {
    w.key("data");
    answer->write(w);
  } else {
    w.key("error");
    w.string(answer.message());
  }
  w.key("ok");
  w.boolean(answer.ok());
  w.end_object();
  return out;
}

}  // namespace commands
