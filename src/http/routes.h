#pragma once
// The request checks and the routes.
//
// A request with more than one Host or Origin header is refused with 400
// "Bad Request". Every other request first passes the Host check (the Host
// header equals the origin's host, with ":" and the port only for a
// non-default port) and the Origin check (an Origin header, when sent,
// equals the configured origin text); then "/api/invoke" (POST, bearer
// token), "/api/runtime" (any method) or the embedded front-end files (GET).
// Refusals are plain text: 400 "Bad Request", 401 "Unauthorized", 403
// "Forbidden", 404 "Not found", 405 "Method not allowed"; everything else is
// JSON with status 200.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "http/request.h"
#include "json/value.h"

namespace http {

// A command request body to the compact JSON text of its reply envelope.
using CommandHandler = std::function<std::string(std::string_view body)>;

// The largest command body accepted: 128 MiB.
inline constexpr std::size_t max_body_size = 134217728;

struct Site {
  std::string token;
  std::string origin;  // as configured, byte for byte
  // The Host value that passes; nothing when the origin does not parse, in
  // which case no request passes.
  std::optional<std::string> expected_host;
  CommandHandler invoke;
};

// The origin's host as the URL parser writes it, followed by ":" and the
// port when the origin has a port other than its scheme's default.
std::optional<std::string> expected_host(std::string_view origin);

Site make_site(std::string token, std::string origin, CommandHandler invoke);

// Whether the Authorization value is exactly "Bearer " and the token; the
// token is compared in constant time.
bool bearer_matches(const std::string* authorization, std::string_view token);

// What a request gets, decided from its method, path and headers alone.
// Nothing for an admitted command request: its body is to be read next and
// handed to `answer_command`.
std::optional<Response> answer_head(const Site& site, const Request& request);

// The reply to an admitted command request with its whole body.
Response answer_command(const Site& site, std::string_view body);

// The reply to a command body that is over the limit or cannot be read.
Response body_too_large();

// A JSON reply: compact text, status 200, no-store.
Response reply(const json::Value& value);
// The same for JSON text already written.
Response reply_text(std::string text);

// A plain-text refusal: 400, 401, 403, 404 or 405.
Response refusal(unsigned status);

}  // namespace http
