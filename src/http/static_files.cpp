/*
 * Serves the embedded front-end files. static_file turns a request path into an asset name and
 * finds it in assets() by exact match. It answers 200 with a type taken from the name's ending,
 * no-store caching and the shared security policy. Only index.html goes through served_page on the
 * way out.
 */
#include "http/static_files.h"

#include "text/utf8.h"

namespace http {
namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::string_view content_type(std::string_view name) {
  if (ends_with(name, ".js")) return "text/javascript";
  if (ends_with(name, ".css")) return "text/css";
  if (ends_with(name, ".svg")) return "image/svg+xml";
  return "text/html; charset=utf-8";
}

std::string served_page(std::string_view stored) {
  std::string page = text::repair_utf8(stored);
  std::size_t at = page.find("<html");
  // at + 5 is just past "<html", so the attribute lands before any of the tag's own attributes; a
  // page without "<html" comes back only repaired.
  if (at != std::string::npos) page.insert(at + 5, " data-corvanta-host");
  return page;
}

std::optional<Response> static_file(std::string_view path) {
  std::string_view name = "index.html";
  if (path != "/") {
    std::size_t start = path.find_first_not_of('/');
    // A path of slashes only, such as "///", leaves an empty name.
    name = start == std::string_view::npos ? std::string_view() : path.substr(start);
  }
  for (const Asset& asset : assets()) {
    if (asset.name != name) continue;
    Response r;
    r.status = 200;
    r.headers = {{"Content-Type", std::string(content_type(asset.name))},
                 {"Cache-Control", "no-store"},
                 {"Content-Security-Policy", std::string(content_security_policy)}};
    r.body = asset.name == "index.html" ? served_page(asset.bytes) : std::string(asset.bytes);
    return r;
  }
  return std::nullopt;
}

}  // namespace http
