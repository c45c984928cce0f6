/*
 * Checks sync addresses: reachable_safely adds scheme and credential rules to the loopback test in
 * local_host, and file_address reparses stored text against them.
 */
#include "sync/address.h"

namespace corvanta::sync {

bool local_host(const url::Url& u) {
  if (!u.host) return false;
  std::string host = u.host_text();
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

bool reachable_safely(const url::Url& u) {
  // A host that is present but of kind Empty counts as no host.
  if (!u.host || u.host->kind == url::HostKind::Empty) return false;
  if (u.has_credentials()) return false;
  if (u.scheme == "https") return true;
  return u.scheme == "http" && local_host(u);
}

std::optional<url::Url> file_address(std::string_view stored) {
  auto parsed = url::parse(stored);
  // Any parse failure, rule break, query or fragment gives nothing.
  if (!parsed || !reachable_safely(*parsed) || parsed->query || parsed->fragment) return std::nullopt;
  return parsed;
}

}  // namespace corvanta::sync
