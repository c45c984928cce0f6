#pragma once
// One chat request to the configured language-model server.
//
// `chat` checks the settings and the request, sends one POST (OpenAI-style
// "chat/completions" for the kind "openai-compatible", local-style
// "api/chat" for the others) and answers the text of the model's reply,
// unparsed. No retries, no streaming, nothing kept between calls.

#include <optional>
#include <string>
#include <vector>

#include "core/outcome.h"
#include "domain/records/ai_config.h"
#include "json/reader.h"
#include "json/value.h"

namespace ai {

struct Message {
  std::string role;     // "user" or "system" (checked by `chat`)
  std::string content;  // at most `max_content_bytes` (checked by `chat`)
};

struct ChatRequest {
  AiConfig config;
  std::vector<Message> messages;  // one to four (checked by `chat`)
  json::Value schema;             // the JSON Schema of the expected reply
};

// Object form, or the array form [role, content] / [config, messages,
// schema]; every key required, unknown and repeated keys refused. Throw
// json::Error.
Message read_message(json::Reader& r);
ChatRequest read_chat_request(json::Reader& r);
std::optional<ChatRequest> read_chat_request(const json::Value& v);

inline constexpr std::size_t max_messages = 4;
inline constexpr std::size_t max_content_bytes = 100000;
inline constexpr std::size_t max_schema_bytes = 100000;
inline constexpr std::size_t max_reply_bytes = 100000;
inline constexpr int chat_seconds = 180;

// The request body for the settings' kind, every object with its keys in
// ascending byte order. `threads` is the local-style `num_thread` option.
json::Value chat_body(const ChatRequest& request, unsigned threads);

// Sends the chat request and answers the reply text, or one message.
core::Outcome<std::string> chat(const ChatRequest& request);
// The same with another whole-call limit in seconds.
core::Outcome<std::string> chat(const ChatRequest& request, int seconds);

// Hardware threads available to this process (its CPU affinity mask), at
// most 8; 4 when the number cannot be read.
unsigned cpu_threads();
// The rule behind `cpu_threads` for a count as read (nothing: unreadable).
unsigned capped_threads(std::optional<unsigned> available);

}  // namespace ai
