// The remote sync file over HTTP.

#include "sync/transfer.h"

#include <curl/curl.h>

#include <ctime>
#include <optional>
#include <thread>

#include "sync/address.h"
#include "text/utf8.h"

namespace corvanta::sync {

namespace {

// The authorisation of the settings' kind: bearer token for a sync server,
// Basic credentials (also with an empty password) for WebDAV.
net::Header authorization(const Config& config) {
  if (config.kind == server_kind) return {"Authorization", net::bearer_authorization(config.password)};
  return {"Authorization", net::basic_authorization(config.username, config.password)};
}

bool success(int status) { return status >= 200 && status <= 299; }

// An HTTP date header (any of the three forms HTTP allows), in seconds since
// the epoch; nothing when absent or unreadable.
std::optional<std::time_t> http_time(const std::string* value) {
  if (value == nullptr) return std::nullopt;
  std::time_t t = curl_getdate(value->c_str(), nullptr);
  if (t == -1) return std::nullopt;
  return t;
}

// A success whose ETag is weak (W/ and a strong tag) on a file modified
// within 2 seconds of the answer's own Date: a strong tag for it is likely
// a moment away.
bool just_written(const net::Response& head) {
  if (!success(head.status)) return false;
  const std::string* etag = head.header("ETag");
  if (etag == nullptr || !etag->starts_with("W/") || !strong_etag(std::string_view(*etag).substr(2))) return false;
  auto modified = http_time(head.header("Last-Modified"));
  auto date = http_time(head.header("Date"));
  if (!modified || !date) return false;
  return *date - *modified <= 2 && *modified - *date <= 2;
}

}  // namespace

core::Outcome<net::Client> client() {
  net::Options options;
  options.total_timeout = request_timeout;
  auto made = net::Client::create(options);
  if (!made) return core::fail("同步网络不可用");
  return std::move(*made);
}

bool strong_etag(std::string_view etag) {
  if (etag.size() < 2 || etag.front() != '"' || etag.back() != '"') return false;
  for (char c : etag) {
    auto u = static_cast<unsigned char>(c);
    if (!(u == ' ' || u == '\t' || (u >= 0x21 && u <= 0x7E))) return false;
  }
  return true;
}

core::Outcome<std::string> body(net::Result& result) {
  if (result.failure == net::Failure::TooLarge) return core::fail("同步文件过大");
  if (result.failure) return core::fail("同步下载失败");
  std::string text = std::move(result.response->body);
  if (!text::valid_utf8(text)) return core::fail("远端文件编码无效");
  return text;
}

core::Outcome<std::optional<RemoteFile>> remote(net::Client& client, const Config& config) {
  auto address = file_address(config.url);
  if (!address) return core::fail("WebDAV 地址无效");
  net::Request request;
  request.method = net::Method::Get;
  request.url = std::move(*address);
  request.headers = {{"Accept-Encoding", "identity"}, authorization(config)};
  request.body_limit = max_remote_bytes;
  // Only a 2xx answer with a strong ETag has a body worth reading.
  request.read_body = [](const net::Response& head) {
    if (!success(head.status)) return false;
    const std::string* etag = head.header("ETag");
    return etag != nullptr && strong_etag(*etag);
  };
  net::Result result = client.send(request);
  if (result.head_arrived() && just_written(*result.response)) {
    std::this_thread::sleep_for(weak_etag_retry_delay);
    result = client.send(request);
  }
  if (!result.head_arrived()) return core::fail("连接失败，稍后自动重试");
  const net::Response& head = *result.response;
  if (head.status == 404) return std::optional<RemoteFile>();
  if (head.status == 401 && config.kind == server_kind) return core::fail("服务器登录已过期，请重新连接");
  if (!success(head.status)) return core::fail("WebDAV 返回 " + std::to_string(head.status));
  const std::string* etag = head.header("ETag");
  if (etag == nullptr || !strong_etag(*etag)) return core::fail("WebDAV 未提供强 ETag，无法保护并发修改");
  RemoteFile file;
  file.etag = *etag;
  auto text = body(result);
  if (!text) return text.failure();
  file.text = std::move(*text);
  return std::optional<RemoteFile>(std::move(file));
}

core::Check put(net::Client& client, const Config& config, std::string_view text,
                const std::optional<std::string>& etag) {
  auto address = file_address(config.url);
  if (!address) return "WebDAV 地址无效";
  net::Request request;
  request.method = net::Method::Put;
  request.url = std::move(*address);
  request.headers = {authorization(config), {"Content-Type", "application/json"}};
  if (etag) {
    request.headers.push_back({"If-Match", *etag});
  } else {
    request.headers.push_back({"If-None-Match", "*"});
  }
  request.body = std::string(text);
  // The answer's body is never looked at.
  request.read_body = [](const net::Response&) { return false; };
  net::Result result = client.send(request);
  if (!result.head_arrived()) return "上传未确认，稍后自动重试";
  int status = result.response->status;
  if (status == 412) return "远端又有更新，请重试同步";
  if (success(status)) return std::nullopt;
  return "WebDAV 上传返回 " + std::to_string(status);
}

core::Outcome<std::optional<RemoteFile>> HttpRemote::download(const Config& config) { return remote(client_, config); }

core::Check HttpRemote::upload(const Config& config, std::string_view text, const std::optional<std::string>& etag) {
  return put(client_, config, text, etag);
}

core::Outcome<std::unique_ptr<Remote>> connect_http() {
  auto made = client();
  if (!made) return made.failure();
  return std::unique_ptr<Remote>(std::make_unique<HttpRemote>(std::move(*made)));
}

}  // namespace corvanta::sync
