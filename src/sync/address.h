#pragma once
// The address rules shared by the sync settings and the sync-server login:
// https everywhere, plain http only to this machine, never credentials in
// the address.

#include <optional>
#include <string_view>

#include "url/url.h"

namespace corvanta::sync {

// True for the hosts, as the URL parser writes them, that plain http may
// reach: "localhost", "127.0.0.1" and "[::1]".
bool local_host(const url::Url& u);

// The scheme is https, or http with a local host; the URL has a host and
// neither user name nor password.
bool reachable_safely(const url::Url& u);

// The stored file address of a sync setting, parsed and held to the rules
// again before any request goes out: a host, no credentials, no query, no
// fragment, https or local http. Nothing when it breaks one of them.
std::optional<url::Url> file_address(std::string_view stored);

}  // namespace corvanta::sync
