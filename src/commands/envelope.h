#pragma once
// The command envelope: the body of POST "/api/invoke" and its reply.
//
// Request: a JSON object {"command": name, "args": arguments}. Reply:
// {"data": result, "ok": true} or {"error": message, "ok": false}.

#include <string>
#include <string_view>

#include "commands/answer.h"
#include "core/outcome.h"
#include "json/document.h"
#include "json/value.h"

namespace commands {

struct Envelope {
  json::Document document;  // the parsed body; `args` is a node of it
  std::string command;
  json::Node args;  // null when the request had no "args"
};

// Reads a request body: "请求格式无效" when it is no JSON document (invalid
// UTF-8 included), "命令缺失" when it is no object or its "command" is
// missing or no string. The arguments are taken as sent, of any JSON type;
// of a repeated "command" or "args", the value given last. The body must
// outlive the envelope.
core::Outcome<Envelope> read_envelope(std::string_view body);

// The reply envelope of a command's answer as compact text with sorted keys
// ({"data":…,"ok":true} or {"error":…,"ok":false}).
std::string reply(const core::Outcome<Answer>& answer);

}  // namespace commands
