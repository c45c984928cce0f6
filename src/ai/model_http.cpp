/*
 * HTTP helpers for the model calls, used in this order. `client` builds a net client with connect
 * and whole-call limits, `endpoint` joins the configured base URL with an API path, and
 * `model_request` fills in the method, headers and body limit. `bounded_json` then turns the
 * result into a parsed JSON value or one message.
 */
#include "ai/model_http.h"

#include <chrono>

#include "json/reader.h"

namespace ai {

core::Outcome<net::Client> client(int seconds) {
  net::Options options;
  options.connect_timeout = std::chrono::seconds(connect_seconds);
  options.total_timeout = std::chrono::seconds(seconds);
  auto c = net::Client::create(options);
  if (!c) return core::fail("无法初始化模型连接");
  return std::move(*c);
}

std::optional<url::Url> endpoint(const AiConfig& config, std::string_view path) {
  std::string_view base = config.baseUrl;
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  auto checked = url::parse(config.baseUrl);
  auto target = url::parse(std::string(base) + "/" + std::string(path));
  // The request must reach the address that the settings' rules looked at.
  if (!checked || !target || target->origin() != checked->origin() || target->origin() == "null") {
    return std::nullopt;
  }
  return target;
}

net::Request model_request(net::Method method, url::Url target, const AiConfig& config, std::string body) {
  net::Request request;
  request.method = method;
  request.url = std::move(target);
  // Content-Type is sent only with a body-carrying method, and Authorization only when an API key
  // is set.
  if (method != net::Method::Get) request.headers.push_back({"Content-Type", "application/json"});
  if (!config.apiKey.empty()) request.headers.push_back({"Authorization", net::bearer_authorization(config.apiKey)});
  request.body = std::move(body);
  request.body_limit = max_response_bytes;
  // Only a 2xx head has its body read, up to max_response_bytes; any other status stops at the
  // head.
  request.read_body = [](const net::Response& head) { return head.status >= 200 && head.status <= 299; };
  return request;
}

core::Outcome<json::Value> bounded_json(const net::Result& result) {
  // A missing response counts as status 0. The status is checked first, so an error status is
  // reported as such even though its body was never read.
  const int status = result.response ? result.response->status : 0;
  if (status < 200 || status > 299) {
    return core::fail("模型返回 HTTP " + std::to_string(status) + "；请检查地址、模型名称和兼容格式");
  }
  if (result.failure == net::Failure::TooLarge) return core::fail("模型响应超过大小限制");
  if (result.failure || !result.response->body_read) return core::fail("模型响应读取失败");
  auto value = json::parse(result.response->body);
  if (!value) return core::fail("模型响应不是有效 JSON");
  return std::move(*value);
}

}  // namespace ai
