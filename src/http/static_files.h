#pragma once
// The embedded front-end files.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "http/request.h"

namespace http {

// One file of the front-end's build, stored in the program.
struct Asset {
  std::string_view name;  // "index.html", "assets/index-Ep6lob6d.js", ...
  std::string_view bytes;
};

// The five files: the page, the icon, the script, the style sheet and the
// recorder worklet (generated at build time).
std::span<const Asset> assets();

inline constexpr std::string_view content_security_policy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
    "connect-src 'self'; object-src 'none'; frame-ancestors 'none'; base-uri 'none'";

// "text/javascript", "text/css", "image/svg+xml" or "text/html;
// charset=utf-8" by the name's ending.
std::string_view content_type(std::string_view name);

// The page as served: read as UTF-8 (ill-formed bytes become U+FFFD) with
// the first "<html" turned into "<html data-corvanta-host".
std::string served_page(std::string_view stored);

// The file for a GET of `path` ("/" is the page; leading slashes are
// removed and the rest compared exactly), or nothing.
std::optional<Response> static_file(std::string_view path);

}  // namespace http
