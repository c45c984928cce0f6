/*
 * answer_head runs the checks in order: duplicate Host or Origin, then Host, then Origin. After
 * that it routes by path and method, returning nothing only for a command request whose token
 * matches. answer_command hands that request's body to the Site's handler. reply, reply_text and
 * refusal build the JSON and plain-text responses. make_site computes expected_host once from the
 * origin.
 */
#include "http/routes.h"

#include <sodium.h>

#include <utility>

#include "http/static_files.h"
#include "json/writer.h"
#include "url/url.h"

namespace http {

std::optional<std::string> expected_host(std::string_view origin) {
  std::optional<url::Url> parsed = url::parse(origin);
  if (!parsed) return std::nullopt;
  // host_and_port leaves out a port that is the scheme's default, since the
  // parser drops such a port.
  return parsed->host_and_port();
}

Site make_site(std::string token, std::string origin, CommandHandler invoke) {
  Site site;
  // Computed before origin is moved into the Site.
  site.expected_host = expected_host(origin);
  site.token = std::move(token);
  site.origin = std::move(origin);
  site.invoke = std::move(invoke);
  return site;
}

bool bearer_matches(const std::string* authorization, std::string_view token) {
  static constexpr std::string_view scheme = "Bearer ";
  if (authorization == nullptr) return false;
  std::string_view given = *authorization;
  // The length of the token is no secret worth hiding; its bytes are.
  if (given.size() != scheme.size() + token.size()) return false;
  if (given.substr(0, scheme.size()) != scheme) return false;
  // With an empty token, the bare "Bearer " value matches.
  if (token.empty()) return true;
  return sodium_memcmp(given.data() + scheme.size(), token.data(), token.size()) == 0;
}

Response reply(const json::Value& value) { return reply_text(json::write_compact(value)); }

Response reply_text(std::string text) {
  Response r;
  r.status = 200;
  r.headers = {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}};
  r.body = std::move(text);
  return r;
}

Response refusal(unsigned status) {
  Response r;
  r.status = status;
  r.headers = {{"Content-Type", "text/plain; charset=UTF-8"}};
  switch (status) {
    case 401: r.body = "Unauthorized"; break;
    case 403: r.body = "Forbidden"; break;
    case 400: r.body = "Bad Request"; break;
    case 404: r.body = "Not found"; break;
    // Any status not listed keeps its own number but gets this body.
    default: r.body = "Method not allowed"; break;
  }
  return r;
}

Response body_too_large() {
  json::Object envelope;
  envelope.set("error", "请求超过容量限制");
  envelope.set("ok", false);
  return reply(envelope);
}

std::optional<Response> answer_head(const Site& site, const Request& request) {
  // A repeated Host or Origin is malformed (RFC 9112 section 3.2); a proxy
  // in front may have acted on another copy than the one checked here.
  if (header_count(request.headers, "Host") > 1 || header_count(request.headers, "Origin") > 1) {
    return refusal(400);
  }
  const std::string* host = first_header(request.headers, "Host");
  // A missing Host is compared as an empty string. When expected_host is absent, every request is
  // refused with 403.
  if (!site.expected_host || *site.expected_host != (host == nullptr ? std::string() : *host)) {
    return refusal(403);
  }
  const std::string* origin = first_header(request.headers, "Origin");
  // A request that sends no Origin header passes this check.
  if (origin != nullptr && *origin != site.origin) return refusal(403);

  if (request.path == "/api/invoke" && request.method == "POST") {
    if (!bearer_matches(first_header(request.headers, "Authorization"), site.token)) return refusal(401);
    return std::nullopt;
  }
  // Answered for any method, without the token.
  if (request.path == "/api/runtime") {
    json::Object runtime;
    runtime.set("persistent", true);
    runtime.set("platform", "web");
    return reply(runtime);
  }
  if (request.method != "GET") return refusal(405);
  if (std::optional<Response> file = static_file(request.path)) return file;
  return refusal(404);
}

Response answer_command(const Site& site, std::string_view body) { return reply_text(site.invoke(body)); }

}  // namespace http
