/*
 * Builds one chat request for a language-model server, sends it and extracts the reply text.
 * `chat` checks the settings, messages and schema first. `chat_body` then picks an OpenAI-style or
 * local-style body by `config.kind`, and that body is written compactly and POSTed through the
 * model_http helpers. The reply goes through `bounded_json`, and its text is taken from
 * `choices[0].message.content` or `message.content`, depending on the same kind. The table forms
 * let the request itself be read from JSON.
 */
#include "ai/chat.h"

#include <sched.h>

#include <cmath>

#include "ai/model_http.h"
#include "json/record_form.h"
#include "json/writer.h"

namespace ai {
namespace {

// Every double in the value can be written as JSON (finite).
bool writable(const json::Value& v) {
  // Recurses through arrays and object members. Only a double that is NaN or infinite makes the
  // whole value unwritable, since JSON has no form for it; every other kind passes.
  switch (v.kind()) {
    case json::Value::Kind::Double: return std::isfinite(v.as_double());
    case json::Value::Kind::Array:
      for (const auto& e : v.as_array()) {
        if (!writable(e)) return false;
      }
      return true;
    case json::Value::Kind::Object:
      for (const auto& m : v.as_object()) {
        if (!writable(m.value)) return false;
      }
      return true;
    default: return true;
  }
}

json::Value messages_value(const std::vector<Message>& messages) {
  json::Array out;
  for (const auto& m : messages) {
    json::Object o;
    o.set("role", m.role);
    o.set("content", m.content);
    out.emplace_back(std::move(o));
  }
  return out;
}

json::Object object(std::initializer_list<std::pair<const char*, json::Value>> members) {
  json::Object o;
  for (const auto& [k, v] : members) o.set(k, v);
  return o;
}

// "response_format" is set only for "json_schema" (the schema wrapped under a fixed name, not
// strict) or "json_object"; any other format leaves the key out.
json::Value openai_body(const ChatRequest& request) {
  json::Object body;
  body.set("model", request.config.model);
  body.set("messages", messages_value(request.messages));
  body.set("temperature", 0.1);
  body.set("max_tokens", 3072);
  body.set("stream", false);
  const std::string& format = request.config.responseFormat;
  if (format == "json_schema") {
    body.set("response_format",
             object({{"type", "json_schema"},
                     {"json_schema",
                      object({{"name", "varnel_proposal"}, {"strict", false}, {"schema", request.schema}})}}));
  } else if (format == "json_object") {
    body.set("response_format", object({{"type", "json_object"}}));
  }
  return body;
}

// The kind "local" always asks for plain JSON, whatever responseFormat says. Other kinds follow
// responseFormat as openai_body does, but put the schema itself under "format".
json::Value local_body(const ChatRequest& request, unsigned threads) {
  json::Object body;
  body.set("model", request.config.model);
  body.set("messages", messages_value(request.messages));
  body.set("stream", false);
  body.set("think", false);
  body.set("keep_alive", "10m");
  body.set("options", object({{"temperature", 0},
                              {"seed", 42},
                              {"num_ctx", 4096},
                              {"num_predict", 1536},
                              {"num_thread", threads},
                              {"repeat_penalty", 1.0},
                              {"presence_penalty", 0}}));
  const std::string& format = request.config.responseFormat;
  if (request.config.kind == "local") {
    body.set("format", "json");
  } else if (format == "json_schema") {
    body.set("format", request.schema);
  } else if (format == "json_object") {
    body.set("format", "json");
  }
  return body;
}

// Looks up `key` only in an object, so a reply of the wrong shape gives null at any level instead
// of failing.
const json::Value* member(const json::Value& v, std::string_view key) { return v.is_object() ? v.find(key) : nullptr; }

}  // namespace

namespace {

using json::form::member;

constexpr auto message_form =
    json::form::table<Message>(2,  // every element
                               member("role", &Message::role), member("content", &Message::content));

// The config and each message are read through their own readers, so their rules also apply to the
// nested values.
constexpr auto request_form = json::form::table<ChatRequest>(
    3,  // every element
    member("config", &ChatRequest::config).records(read_ai_config),
    member("messages", &ChatRequest::messages).records(read_message), member("schema", &ChatRequest::schema));

}  // namespace

Message read_message(json::Reader& r) { return json::form::read<message_form>(r); }

ChatRequest read_chat_request(json::Reader& r) { return json::form::read<request_form>(r); }

// Reads from an already parsed value through the same table reader; nothing is answered when it
// does not read as a request.
std::optional<ChatRequest> read_chat_request(const json::Value& v) {
  return json::read_value(v, [](json::Reader& r) { return read_chat_request(r); });
}

// Examples: nothing or 0 gives 4, 6 gives 6, 16 gives 8.
unsigned capped_threads(std::optional<unsigned> available) {
  if (!available || *available == 0) return 4;
  return *available < 8 ? *available : 8;
}

// Pid 0 reads the caller's affinity mask; if the call fails, the fallback of 4 is used.
unsigned cpu_threads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return capped_threads(std::nullopt);
  return capped_threads(static_cast<unsigned>(CPU_COUNT(&set)));
}

// Any kind other than "openai-compatible" gets the local-style body.
json::Value chat_body(const ChatRequest& request, unsigned threads) {
  return request.config.kind == "openai-compatible" ? openai_body(request) : local_body(request, threads);
}

core::Outcome<std::string> chat(const ChatRequest& request) { return chat(request, chat_seconds); }

// Every check comes before the client is built, so a refused request never touches the network.
// Five messages, an empty list, or a role such as "assistant" all get the same refusal.
core::Outcome<std::string> chat(const ChatRequest& request, int seconds) {
  const AiConfig& config = request.config;
  if (auto problem = AiConfig::validate(config)) return core::fail(*problem);

  if (request.messages.empty() || request.messages.size() > max_messages) return core::fail("模型请求无效或过长");
  for (const auto& m : request.messages) {
    if ((m.role != "user" && m.role != "system") || m.content.size() > max_content_bytes) {
      return core::fail("模型请求无效或过长");
    }
  }
  if (!writable(request.schema)) return core::fail("模型格式无效");
  // The size is measured as the schema would be written compactly, which is how it is sent.
  if (json::write_compact(request.schema).size() > max_schema_bytes) return core::fail("模型请求无效或过长");

  const bool openai = config.kind == "openai-compatible";
  // The thread count is read on each call; the OpenAI-style body ignores it.
  std::string body = json::write_compact(chat_body(request, cpu_threads()));

  auto c = client(seconds);
  if (!c) return c.failure();

  const std::string connect_failed = "无法连接模型；请在设置中准备模型或检查连接";
  // A base URL that cannot be joined into a same-origin endpoint is reported like a connection
  // failure.
  auto target = endpoint(config, openai ? "chat/completions" : "api/chat");
  if (!target) return core::fail(connect_failed);
  net::Result result = c->send(model_request(net::Method::Post, std::move(*target), config, std::move(body)));
  // Only a missing response head counts as a transport failure; a timeout gets its own message.
  if (!result.head_arrived()) {
    if (result.failure == net::Failure::Timeout) return core::fail("模型响应超时，原文已保留");
    return core::fail(connect_failed);
  }

  // A head with a non-2xx status, an oversized or unread body, or a body that is not JSON all fail
  // inside bounded_json with its own message.
  auto reply = bounded_json(result);
  if (!reply) return reply.failure();

  // Each level is checked through `member`, so a reply of {"choices":[]} or one without "message"
  // ends in the "no text" failure below.
  const json::Value* text = nullptr;
  if (openai) {
    const json::Value* choices = member(*reply, "choices");
    if (choices && choices->is_array() && !choices->as_array().empty()) {
      if (const json::Value* message = member(choices->as_array().front(), "message")) {
        text = member(*message, "content");
      }
    }
  } else {
    if (const json::Value* message = member(*reply, "message")) text = member(*message, "content");
  }
  if (!text || !text->is_string()) return core::fail("模型没有返回文本提案");
  const std::string& content = text->as_string();
  // The limit counts bytes, not characters.
  if (content.empty() || content.size() > max_reply_bytes) return core::fail("模型输出为空或过长，请缩短输入");
  return content;
}

}  // namespace ai
