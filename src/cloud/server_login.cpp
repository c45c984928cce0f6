// The sync-server login.

#include "cloud/server_login.h"

#include <cstdlib>

#include "sync/address.h"
#include "sync/settings.h"
#include "sync/transfer.h"
#include "text/unicode.h"
#include "text/utf8.h"
#include "url/url.h"

namespace corvanta::cloud {

// The login builds on sync's settings, address rules and transfer client.
using namespace corvanta::sync;

namespace {

// Bounds on values the server sends; the device-code limit also applies to the code the client
// sends back when it polls.
constexpr std::size_t max_device_code_bytes = 500;
constexpr std::size_t max_user_code_bytes = 32;
constexpr std::size_t max_token_bytes = 8192;

bool success(int status) { return status >= 200 && status <= 299; }

// Only ASCII letters, digits and '-' are allowed, because the user code is put into the
// verification URL's query without escaping.
bool user_code_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// A control character (U+0000..U+001F, U+007F..U+009F) anywhere in the text.
bool has_control(std::string_view s) {
  // Decoding scalar by scalar advances over multi-byte characters by their length; the C1 range
  // U+0080..U+009F can only be recognised after decoding.
  for (std::size_t i = 0; i < s.size();) {
    text::Scalar c = text::decode_at(s, i);
    if (c.code_point <= 0x1F || (c.code_point >= 0x7F && c.code_point <= 0x9F)) return true;
    i += c.length;
  }
  return false;
}

// A reply that is not a JSON object yields null for every key, so the callers' field checks reject
// it.
const json::Value* member(const json::Value& v, std::string_view key) { return v.is_object() ? v.find(key) : nullptr; }

// One login request: POST of a JSON body to the origin's path.
net::Result post(net::Client& client, const std::string& origin, std::string_view path, const json::Object& body,
                 bool read_failed_body) {
  net::Request request;
  request.method = net::Method::Post;
  // The origin came out of the URL parser and the path is fixed, so this
  // parses.
  request.url = *url::parse(origin + std::string(path));
  request.headers = {{"Content-Type", "application/json"}};
  request.body = json::write_compact(json::Value(body));
  request.body_limit = max_remote_bytes;
  // Without this flag the body is read only for a 2xx status; polls read failed bodies because the
  // pending and slow_down errors arrive in a non-2xx body.
  if (!read_failed_body) request.read_body = [](const net::Response& head) { return success(head.status); };
  return client.send(request);
}

// An environment variable as UTF-8 text; unset and ill-formed count alike.
std::optional<std::string> environment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !text::valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

}  // namespace

json::Value to_value(const StartReply& reply) {
  json::Object o;
  o.set("deviceCode", reply.deviceCode);
  o.set("url", reply.url);
  o.set("userCode", reply.userCode);
  o.set("verificationUrl", reply.verificationUrl);
  return o;
}

json::Value to_value(const PollReply& reply) {
  json::Object o;
  o.set("pending", reply.pending);
  if (reply.status) o.set("status", to_value(*reply.status));
  return o;
}

core::Outcome<std::string> server_origin(std::string_view address) {
  std::string typed(text::trim(address));
  if (typed.find("://") == std::string::npos) typed = "https://" + typed;
  auto parsed = url::parse(typed);
  if (!parsed) return core::fail("服务器地址无效");
  if (!reachable_safely(*parsed) || parsed->query || parsed->fragment || parsed->has_opaque_path() ||
      parsed->pathname() != "/")
    return core::fail("填写服务器 IP＋端口或域名，远程连接需要 HTTPS");
  return parsed->origin();
}

core::Outcome<StartReply> server_start(std::string_view address) {
  auto origin = server_origin(address);
  if (!origin) return origin.failure();
  auto made = client();
  if (!made) return made.failure();

  json::Object body;
  body.set("client_id", std::string(client_id));
  net::Result result = post(*made, *origin, device_code_path, body, false);
  // A missing response head means no connection was made; an HTTP error status gets its own
  // message below.
  if (!result.head_arrived()) return core::fail("连接服务器失败");
  if (!success(result.response->status)) return core::fail("服务器授权暂不可用");
  auto text = sync::body(result);
  if (!text) return text.failure();
  auto reply = json::parse(*text);
  if (!reply) return core::fail("服务器响应无效");

  const json::Value* device = member(*reply, "device_code");
  if (!device || !device->is_string() || device->as_string().empty() ||
      device->as_string().size() > max_device_code_bytes)
    return core::fail("设备码无效");
  const json::Value* user = member(*reply, "user_code");
  // The user code may be empty and is at most 32 bytes; every byte must pass user_code_char.
  if (!user || !user->is_string() || user->as_string().size() > max_user_code_bytes) return core::fail("显示码无效");
  for (char c : user->as_string()) {
    if (!user_code_char(c)) return core::fail("显示码无效");
  }

  StartReply out;
  out.deviceCode = device->as_string();
  out.url = *origin;
  out.userCode = user->as_string();
  out.verificationUrl = *origin + "/?device=1&user_code=" + out.userCode;
  return out;
}

core::Outcome<PollReply> server_poll(vault::VaultService& vault, std::string_view address, std::string_view device_code,
                                     bool automatic) {
  // touch comes first, so a locked vault fails before any network request, and its message is
  // returned as it is.
  if (auto m = vault.touch()) return core::fail(*m);
  auto origin = server_origin(address);
  if (!origin) return origin.failure();
  if (device_code.empty() || device_code.size() > max_device_code_bytes) return core::fail("设备码无效");
  auto made = client();
  if (!made) return made.failure();

  json::Object body;
  body.set("client_id", std::string(client_id));
  body.set("device_code", std::string(device_code));
  body.set("grant_type", "urn:ietf:params:oauth:grant-type:device_code");
  net::Result result = post(*made, *origin, device_token_path, body, true);
  if (!result.head_arrived()) return core::fail("连接服务器失败");
  const int status = result.response->status;
  auto text = sync::body(result);
  if (!text) return text.failure();
  auto reply = json::parse(*text);
  if (!reply) return core::fail("授权响应无效");

  // authorization_pending and slow_down both answer pending, with no status. Any other error, or a
  // body without a string "error", is reported as an expired or denied login.
  if (!success(status)) {
    const json::Value* error = member(*reply, "error");
    if (error && error->is_string() &&
        (error->as_string() == "authorization_pending" || error->as_string() == "slow_down"))
      return PollReply{true, std::nullopt};
    return core::fail("授权已过期或被拒绝，请重新连接");
  }

  const json::Value* token = member(*reply, "access_token");
  // The token becomes a request header: a control character in it is
  // refused here rather than failing every later sync.
  if (!token || !token->is_string() || token->as_string().empty() || token->as_string().size() > max_token_bytes ||
      has_control(token->as_string()))
    return core::fail("授权会话缺失");

  // The token is stored in the password slot with the username cleared, under the server kind and
  // the origin plus the sync path.
  Config config;
  config.kind = std::string(server_kind);
  config.url = *origin + std::string(server_sync_path);
  config.username.clear();
  config.password = token->as_string();
  config.automatic = automatic;
  auto configured = configure(vault, std::move(config));
  if (!configured) return configured.failure();
  return PollReply{false, std::move(*configured)};
}

core::Check initialize_server(vault::VaultService& vault) {
  auto address = environment("CORVANTA_SELF_SYNC_URL");
  // An unset or ill-formed URL variable means there is nothing to do, and it is not an error.
  if (!address) return std::nullopt;
  auto stored = read(vault);
  if (!stored) return stored.message();
  if (stored->has_value()) {
    const Config& current = (*stored)->config;
    // An existing configuration of another kind, or with another URL, is left alone; the stored
    // URL is compared with the variable's raw text.
    if (current.kind != server_kind || current.url != *address) return std::nullopt;
  }
  auto token = environment("CORVANTA_ACCESS_TOKEN");
  // This is reached only when the URL is set and sync is unconfigured or matches it; at that point
  // a missing token is an error.
  if (!token) return "服务器密钥缺失";

  Config config;
  config.kind = std::string(server_kind);
  // Unlike server_poll, the address is stored exactly as read, without being passed through
  // server_origin or having the sync path appended.
  config.url = *address;
  config.username.clear();
  config.password = *token;
  config.automatic = true;
  auto configured = configure(vault, std::move(config));
  if (!configured) return configured.message();
  return std::nullopt;
}

}  // namespace corvanta::cloud
