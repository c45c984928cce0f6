#pragma once
// Proxy choice for one request, worked out here rather than by the
// transport library (which ignores the upper-case HTTP_PROXY and would read
// the environment on its own).
//
// Order: a loopback host never uses a proxy (plain http is only allowed
// there, and a proxy would see the request in the clear); then a host named
// by no_proxy / NO_PROXY goes direct; then https uses https_proxy /
// HTTPS_PROXY and http uses http_proxy / HTTP_PROXY; failing that,
// all_proxy / ALL_PROXY. For each pair the lower-case name is looked at
// first; a variable set to the empty text counts as unset.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace net {

// Scheme, host (IPv6 in brackets, as a URL writes it) and effective port of
// a parsed http or https URL.
struct Target {
  std::string scheme;
  std::string host;
  std::uint16_t port = 0;
};

Target target_of(const url::Url& url);

// "localhost", any IPv4 address 127.x.x.x, or "[::1]".
bool is_loopback(std::string_view host);

// Looks up one environment variable; nothing when unset.
using Environment = std::function<std::optional<std::string>(const char* name)>;

// The process environment.
std::optional<std::string> process_environment(const char* name);

// Whether a no_proxy list names the host: entries separated by commas or
// white space; "*" names every host; a domain names itself and every host
// below it (a leading "." is ignored); an IP address names itself, and
// address/bits names a network; "entry:port" names the host on that port only.
bool no_proxy_matches(std::string_view list, const Target& target);

// The proxy to use for a request to `url`, or the empty text for none.
std::string proxy_for(const url::Url& url, const Environment& environment = process_environment);

}  // namespace net
