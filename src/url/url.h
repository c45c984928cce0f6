#pragma once
// URL parsing and serialisation by the WHATWG URL Standard.
//
// `parse` runs the Standard's basic URL parser (with an optional base URL
// for relative references) and answers the URL record, or nothing on
// failure. Validation errors that the Standard does not treat as failures
// are not reported. Serialisations follow the Standard: `href` is the URL
// serializer, `origin` the ASCII serialisation of the URL's origin,
// `host_text` the host serializer.
//
// File URLs follow the Standard's Windows drive letter rules in full: a
// drive letter ("C:" or "C|") at the start of a file URL's path is written
// "C:", is never removed by "..", "file://C:/x" reads the drive letter as a
// path segment rather than a host, and a relative reference against a file
// base keeps the base's drive letter.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace url {

enum class HostKind : std::uint8_t {
  Domain,  // an ASCII domain after IDNA processing, lower case
  Ipv4,    // a 32-bit address
  Ipv6,    // a 128-bit address
  Opaque,  // the percent-encoded host of a non-special URL
  Empty,   // the empty host ("file:///x", "foo://")
};

struct Host {
  HostKind kind = HostKind::Empty;
  // Domain: the ASCII domain; Opaque: the encoded host; otherwise empty.
  std::string name;
  // Ipv4: the address as a number (first octet in the high byte).
  std::uint32_t ipv4 = 0;
  // Ipv6: the eight 16-bit pieces.
  std::array<std::uint16_t, 8> ipv6{};

  friend bool operator==(const Host&, const Host&) = default;
};

// The host serializer: a domain or opaque host as stored, IPv4 in dotted
// decimal, IPv6 in brackets with the longest run of zero pieces compressed
// and lower-case hexadecimal, the empty host as "".
std::string serialize_host(const Host& host);

struct Url {
  // Lower-case ASCII, without the ":".
  std::string scheme;
  // Percent-encoded; empty when absent (the Standard keeps no "absent"
  // user name or password apart from an empty one).
  std::string username;
  std::string password;
  std::optional<Host> host;
  // Absent when none was given or it equals the scheme's default port.
  std::optional<std::uint16_t> port;
  // The path segments (percent-encoded); unused when `opaque_path` is set.
  std::vector<std::string> path;
  // The opaque path of a URL such as "mailto:x@y" or "data:,x".
  std::optional<std::string> opaque_path;
  // Percent-encoded, without the leading "?" / "#"; an empty text means a
  // lone "?" / "#" was given.
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool is_special() const;
  bool has_opaque_path() const { return opaque_path.has_value(); }
  bool has_credentials() const { return !username.empty() || !password.empty(); }
  // The Standard's "cannot have a username/password/port": no host, the
  // empty host, or the scheme "file".
  bool cannot_have_username_password_port() const;

  // The whole serialised URL.
  std::string href() const;
  // The ASCII serialisation of the origin: "scheme://host[:port]" for
  // http, https, ws, wss and ftp; "null" for every other URL (file URLs,
  // opaque schemes). A "blob:" URL takes the origin of the URL in its path
  // when that one is http or https.
  std::string origin() const;
  // The serialised host ("" when there is none).
  std::string host_text() const;
  // The serialised host followed by ":" and the port when there is one
  // (the port is absent when it is the scheme's default).
  std::string host_and_port() const;
  // The port, else the scheme's default port, else nothing.
  std::optional<std::uint16_t> port_or_default() const;
  // The serialised path: "/a/b", or the opaque path.
  std::string pathname() const;

  friend bool operator==(const Url&, const Url&) = default;
};

// Parses `input` (UTF-8; ill-formed bytes are read as U+FFFD) against an
// optional base URL. Nothing on failure.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// True for http, https, ws, wss, ftp and file.
bool is_special_scheme(std::string_view scheme);
// 80 for http and ws, 443 for https and wss, 21 for ftp, else nothing.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// Percent-decoding of bytes: "%" followed by two hexadecimal digits becomes
// that byte; every other byte stays. The result may be ill-formed UTF-8.
std::string percent_decode(std::string_view input);

// application/x-www-form-urlencoded parsing: split on "&", skip empty
// pieces, split each at the first "=", "+" becomes a space, percent-decode,
// then UTF-8 decode without failure (ill-formed bytes become U+FFFD).
std::vector<std::pair<std::string, std::string>> form_urlencoded_parse(std::string_view input);

}  // namespace url
