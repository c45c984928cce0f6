#pragma once
// The HTTP side shared by the chat request and the health check: the
// client, the request URL below the configured base address, and the
// bounded, parsed reply.

#include <optional>
#include <string>
#include <string_view>

#include "core/outcome.h"
#include "domain/records/ai_config.h"
#include "json/value.h"
#include "net/client.h"
#include "url/url.h"

namespace ai {

// Largest answer body read from a model server.
inline constexpr std::size_t max_response_bytes = 1048576;
inline constexpr int connect_seconds = 5;

// A new client with a connect time-out of 5 seconds and a whole-call
// time-out of `seconds`; "无法初始化模型连接" when it cannot be built.
core::Outcome<net::Client> client(int seconds);

// `baseUrl` without its trailing "/", then "/", then `path`, parsed.
// Nothing when that is no URL or names another origin than the checked
// base address.
std::optional<url::Url> endpoint(const AiConfig& config, std::string_view path);

// A request to a model server: the bearer key when one is set, the body
// read only after a 2xx status and only up to `max_response_bytes`.
net::Request model_request(net::Method method, url::Url target, const AiConfig& config, std::string body);

// The body of a model server's answer as one JSON value, after the status
// and size rules, or one message.
core::Outcome<json::Value> bounded_json(const net::Result& result);

}  // namespace ai
