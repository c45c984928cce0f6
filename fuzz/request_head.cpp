// Reads arbitrary bytes as an HTTP request head ("METHOD TARGET" on the
// first line, then "Name: value" lines) and puts it through the checks every
// request passes before any body is read, for an origin with a port and one
// without. Only a POST to "/api/invoke" with the exact bearer token may be
// let through to its body, and a request whose first Host header does not
// name the origin's host gets nothing but a refusal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "http/routes.h"

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

http::Request read_head(std::string_view input) {
  http::Request request;
  bool first = true;
  while (!input.empty()) {
    std::size_t end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      first = false;
      std::size_t space = line.find(' ');
      request.method = std::string(line.substr(0, space));
      std::string_view target = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
      target = target.substr(0, target.find(' '));
      request.path = std::string(http::path_of(target));
      continue;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    request.headers.push_back({std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1)))});
  }
  return request;
}

void require(bool condition) {
  if (!condition) std::abort();
}

const std::string token(64, 'a');

void check(const http::Site& site, const http::Request& request) {
  std::optional<http::Response> answer = http::answer_head(site, request);
  const std::string* host = http::first_header(request.headers, "Host");
  const bool host_ok = host != nullptr && site.expected_host && *host == *site.expected_host;
  if (!answer) {
    require(host_ok && request.method == "POST" && request.path == "/api/invoke");
    require(*http::first_header(request.headers, "Authorization") == "Bearer " + token);
    return;
  }
  const unsigned status = answer->status;
  require(status == 200 || status == 400 || status == 401 || status == 403 || status == 404 || status == 405);
  if (!host_ok) require(status == 400 || status == 403);
  if (status == 200) require(request.path == "/api/runtime" || request.method == "GET");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const http::Site with_port =
      http::make_site(token, "http://localhost:5011", [](std::string_view) { return std::string("null"); });
  static const http::Site default_port =
      http::make_site(token, "https://records.example.org", [](std::string_view) { return std::string("null"); });
  const http::Request request = read_head(std::string_view(reinterpret_cast<const char*>(data), size));
  check(with_port, request);
  check(default_port, request);
  return 0;
}
