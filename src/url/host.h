#pragma once
// Host parsing of URLs: domains through IDNA (UTS #46), IPv4 in all its
// number forms, IPv6, and opaque hosts of non-special schemes.

#include <optional>
#include <string>
#include <string_view>

#include "url/url.h"

namespace url {

// Parses the code points of a URL's host part. `is_opaque` is true for
// non-special schemes. Nothing on failure.
std::optional<Host> parse_host(std::u32string_view input, bool is_opaque);

// The Standard's "domain to ASCII" with beStrict false: IDNA processing
// (non-transitional, bidi and joiner checks, no STD3 rules, no DNS length
// checks), then refusal of an empty result and of forbidden domain code
// points. Input is UTF-8.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace url
