/*
 * Chooses the proxy, if any, for one request from environment variables read through a lookup that
 * callers may replace. proxy_for reduces the URL to a Target, sends loopback hosts direct, then
 * tries each no_proxy entry through entry_matches, and finally picks the scheme's proxy variable
 * or all_proxy. An entry that parses as an IP address or network is compared bit by bit with the
 * host's parsed address; other entries are compared as lower-cased domain names on label
 * boundaries.
 */
#include "net/proxy.h"

#include <arpa/inet.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace net {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// "[::1]" becomes "::1"; text without both brackets is returned unchanged.
std::string_view unbracketed(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

// An IP address in network byte order: 4 bytes for IPv4, 16 for IPv6.
struct Address {
  int family = 0;
  std::array<unsigned char, 16> bytes{};
  int bits() const { return family == AF_INET ? 32 : 128; }
};

// IPv4 is tried first; inet_pton accepts only full dotted quads, so "127.1" is not an address and
// is matched as a domain.
std::optional<Address> address_of(std::string_view text) {
  std::string s(unbracketed(text));
  Address a;
  if (inet_pton(AF_INET, s.c_str(), a.bytes.data()) == 1) {
    a.family = AF_INET;
    return a;
  }
  if (inet_pton(AF_INET6, s.c_str(), a.bytes.data()) == 1) {
    a.family = AF_INET6;
    return a;
  }
  return std::nullopt;
}

bool same_prefix(const Address& a, const Address& b, int bits) {
  for (int i = 0; i < bits; ++i) {
    int byte = i / 8, bit = 7 - i % 8;
    if (((a.bytes[byte] >> bit) & 1) != ((b.bytes[byte] >> bit) & 1)) return false;
  }
  return true;
}

// The lower-case name wins; an empty value is skipped, so the upper-case one may still apply.
std::optional<std::string> first_set(const Environment& env, const char* a, const char* b) {
  for (const char* name : {a, b}) {
    auto v = env(name);
    if (v && !v->empty()) return v;
  }
  return std::nullopt;
}

bool entry_matches(std::string_view entry, const Target& target) {
  // Split off ":port" (for an IPv6 entry only after its closing bracket).
  std::string_view name = entry;
  std::optional<unsigned long> port;
  std::size_t colon = std::string_view::npos;
  if (!entry.empty() && entry.front() == '[') {
    std::size_t close = entry.find(']');
    if (close != std::string_view::npos && close + 1 < entry.size() && entry[close + 1] == ':') colon = close + 1;
  } else if (entry.find(':') == entry.rfind(':')) {
    colon = entry.find(':');
  }
  if (colon != std::string_view::npos) {
    std::string digits(entry.substr(colon + 1));
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    port = std::strtoul(digits.c_str(), nullptr, 10);
    name = entry.substr(0, colon);
  }
  // target.port is the effective port, so "host:443" also matches an https URL that names no port.
  if (port && *port != target.port) return false;
  name = unbracketed(name);

  auto host_address = address_of(target.host);
  // address/bits
  if (std::size_t slash = name.find('/'); slash != std::string_view::npos) {
    auto net = address_of(name.substr(0, slash));
    std::string digits(name.substr(slash + 1));
    if (!net || !host_address || net->family != host_address->family || digits.empty() ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    unsigned long bits = std::strtoul(digits.c_str(), nullptr, 10);
    if (bits > static_cast<unsigned long>(net->bits())) return false;
    return same_prefix(*net, *host_address, static_cast<int>(bits));
  }
  if (auto entry_address = address_of(name)) {
    return host_address && host_address->family == entry_address->family && host_address->bytes == entry_address->bytes;
  }
  // An IP host matches only address entries, never a domain.
  if (host_address) return false;

  // Domain: itself or any host below it.
  std::string domain = lowered(name);
  while (!domain.empty() && domain.front() == '.') domain.erase(0, 1);
  while (!domain.empty() && domain.back() == '.') domain.pop_back();
  std::string host = lowered(target.host);
  while (!host.empty() && host.back() == '.') host.pop_back();
  // An entry of only dots matches nothing.
  if (domain.empty()) return false;
  if (host == domain) return true;
  // Matches on a label boundary: "example.com" names "api.example.com" but not "badexample.com".
  return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

}  // namespace

Target target_of(const url::Url& url) {
  Target t;
  t.scheme = url.scheme;
  t.host = url.host_text();
  // Port 0 when the URL has no port and no default.
  t.port = url.port_or_default().value_or(0);
  return t;
}

// Only these exact texts: "foo.localhost" or an unbracketed "::1" are not loopback here.
bool is_loopback(std::string_view host) {
  if (host == "localhost" || host == "[::1]") return true;
  Address a;
  std::string s(host);
  return inet_pton(AF_INET, s.c_str(), a.bytes.data()) == 1 && a.bytes[0] == 127;
}

std::optional<std::string> process_environment(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

// Runs of separators give empty entries, which are skipped; pos moves past the end after the last
// entry, ending the loop.
bool no_proxy_matches(std::string_view list, const Target& target) {
  std::size_t pos = 0;
  while (pos <= list.size()) {
    std::size_t end = list.find_first_of(", \t", pos);
    if (end == std::string_view::npos) end = list.size();
    std::string_view entry = trim(list.substr(pos, end - pos));
    if (entry == "*") return true;
    if (!entry.empty() && entry_matches(entry, target)) return true;
    pos = end + 1;
  }
  return false;
}

std::string proxy_for(const url::Url& url, const Environment& environment) {
  Target target = target_of(url);
  if (is_loopback(target.host)) return "";
  // no_proxy is checked before any proxy variable; an empty result means a direct connection.
  if (auto list = first_set(environment, "no_proxy", "NO_PROXY"); list && no_proxy_matches(*list, target)) return "";
  // Any scheme other than https uses the http variables.
  std::optional<std::string> proxy = target.scheme == "https" ? first_set(environment, "https_proxy", "HTTPS_PROXY")
                                                              : first_set(environment, "http_proxy", "HTTP_PROXY");
  if (!proxy) proxy = first_set(environment, "all_proxy", "ALL_PROXY");
  return proxy.value_or("");
}

}  // namespace net
