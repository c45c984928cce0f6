/*
 * Parses and serializes URL hosts. `parse_host` dispatches on its input: bracketed text goes to
 * the IPv6 parser, opaque hosts of non-special schemes are only checked for forbidden code points
 * and percent-encoded, and everything else is percent-decoded as UTF-8, mapped through
 * `domain_to_ascii`, then parsed as IPv4 when its last label looks numeric or kept as a domain.
 * `domain_to_ascii` skips ICU for plain ASCII without "xn--" labels and otherwise runs the one
 * shared UTS #46 processor. `serialize_host` turns each host kind back into text, compressing IPv6
 * zero runs.
 */
#include "url/host.h"

#include <unicode/uidna.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "text/utf8.h"
#include "url/percent.h"

namespace url {

namespace {

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

bool is_ascii_hex(char32_t c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Callers check `is_ascii_hex` first; any other code point would fall through to the upper-case
// formula.
unsigned hex_digit(char32_t c) {
  if (is_ascii_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

bool is_forbidden_host(char32_t c) {
  switch (c) {
    case 0x00:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|': return true;
    default: return false;
  }
}

// Domains additionally refuse every C0 control, '%' and DEL on top of the host set.
bool is_forbidden_domain(char32_t c) { return is_forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F; }

// The IDNA processor is immutable once opened and ICU allows concurrent use,
// so one instance serves every thread.
const UIDNA* idna() {
  // A function-local static is initialized once even under concurrent first calls; a failure to
  // open aborts instead of handing out a null processor.
  static const UIDNA* instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    const UIDNA* made =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
    if (U_FAILURE(status)) std::abort();
    return made;
  }();
  return instance;
}

// IDNA errors that do not fail a URL host: hyphen placement (CheckHyphens is
// off) and lengths (VerifyDnsLength is off).
constexpr uint32_t kIgnoredIdnaErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                        UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                        UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// Splits on "." into views.
std::vector<std::string_view> split_dots(std::string_view s) {
  // A trailing dot yields a trailing empty view and an empty input yields one empty view, so the
  // result is never empty and callers may always use `back()`.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = s.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

// The IPv4 number parser: decimal, "0x" hexadecimal or leading-"0" octal.
// Values are capped just above 2^32 so that huge inputs stay comparable.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  // Example: "0x1F" is hex 31, "017" is octal 15, "0" alone stays decimal because the octal branch
  // needs two characters, and "09" fails because 9 is not an octal digit.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  // A bare "0x" or "0X" counts as zero.
  if (input.empty()) return 0;
  constexpr std::uint64_t kCap = (std::uint64_t{1} << 32) + 1;
  std::uint64_t value = 0;
  for (char c : input) {
    unsigned digit;
    if (radix == 16 && is_ascii_hex(static_cast<unsigned char>(c))) {
      digit = hex_digit(static_cast<unsigned char>(c));
    } else if (radix == 10 && is_ascii_digit(static_cast<unsigned char>(c))) {
      digit = static_cast<unsigned>(c - '0');
    } else if (radix == 8 && c >= '0' && c <= '7') {
      digit = static_cast<unsigned>(c - '0');
    } else {
      return std::nullopt;
    }
    value = value * radix + digit;
    // The cap is above every limit `parse_ipv4` checks, so a clamped value still fails there,
    // while a capped value times 16 stays far below 2^64.
    if (value > kCap) value = kCap;
  }
  return value;
}

bool ends_in_a_number(std::string_view input) {
  std::vector<std::string_view> parts = split_dots(input);
  // Example: "example.com." drops its empty last label and tests "com"; an empty input is not a
  // number.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  // A label of ASCII digits counts without parsing; other labels count when they parse as IPv4
  // numbers, so "a.0x" ends in a number and "a.com" does not.
  if (!last.empty()) {
    bool digits = true;
    for (char c : last) digits = digits && is_ascii_digit(static_cast<unsigned char>(c));
    if (digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  std::vector<std::string_view> parts = split_dots(input);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    const auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  // The last number fills every byte the earlier ones left: with 3 numbers the limit is 1 << 16.
  // Example: "192.168.1" gives (192 << 24) + (168 << 16) + 1, which serializes as 192.168.0.1.
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t ipv4 = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return static_cast<std::uint32_t>(ipv4);
}

// Fills eight 16-bit pieces left to right; `compress` records the piece index where "::" appeared,
// and the zeros are made at the end by moving the pieces after it to the back. Reads past the end
// return kEof through `at`.
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::u32string_view input) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const auto at = [&](std::size_t i) -> char32_t { return i < input.size() ? input[i] : 0xFFFFFFFF; };
  constexpr char32_t kEof = 0xFFFFFFFF;

  // A leading colon must be "::"; both colons are consumed and piece and compress become 1.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != kEof) {
    if (piece == 8) return std::nullopt;
    if (at(p) == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0, length = 0;
    // At most four hex digits are read; a fifth leaves `p` on a hex digit that none of the
    // branches below accept, so "12345::" fails.
    while (length < 4 && is_ascii_hex(at(p))) {
      value = value * 16 + hex_digit(at(p));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      // Rewinds over the hex digits just read so they are reparsed as the first decimal part of an
      // embedded IPv4 address, which needs two free pieces.
      p -= length;
      if (piece > 6) return std::nullopt;
      unsigned numbers_seen = 0;
      while (at(p) != kEof) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return std::nullopt;
          }
        }
        if (!is_ascii_digit(at(p))) return std::nullopt;
        while (is_ascii_digit(at(p))) {
          const unsigned number = at(p) - '0';
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    } else if (at(p) == ':') {
      ++p;
      // A single colon at the very end, as in "1:", fails.
      if (at(p) == kEof) return std::nullopt;
    } else if (at(p) != kEof) {
      return std::nullopt;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    // Example "1::2": after "1:" piece is 1, the second ':' sets compress and piece to 2, "2"
    // fills piece 2 and piece becomes 3; one swap moves it to address[7], giving 1:0:0:0:0:0:0:2.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::optional<Host> parse_opaque_host(std::u32string_view input) {
  for (char32_t c : input)
    if (is_forbidden_host(c)) return std::nullopt;
  Host host;
  host.kind = HostKind::Opaque;
  // Forbidden code points were refused above; remaining controls and non-ASCII code points are
  // written as percent-encoded UTF-8.
  for (char32_t c : input) percent_encode(host.name, c, EncodeSet::C0Control);
  return host;
}

bool is_ascii_lower_label_prefix(std::string_view label) {
  // Matches an "xn--" prefix with either case of x and n.
  return label.size() >= 4 && (label[0] == 'x' || label[0] == 'X') && (label[1] == 'n' || label[1] == 'N') &&
         label[2] == '-' && label[3] == '-';
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  std::string result;
  bool ascii = true;
  for (char c : domain) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  bool punycode = false;
  if (ascii)
    for (std::string_view label : split_dots(domain)) punycode = punycode || is_ascii_lower_label_prefix(label);

  if (ascii && !punycode) {
    // Plain ASCII without A-labels: IDNA would only lower-case it.
    result.assign(domain);
    for (char& c : result)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  } else {
    // ICU takes 32-bit lengths; no real host comes near this.
    if (domain.size() > (1u << 24)) return std::nullopt;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    // Four output bytes per input byte plus slack usually suffices; on overflow ICU reports the
    // needed length and the call is repeated with a fresh info struct so errors recorded by the
    // first attempt do not carry over.
    std::string out(domain.size() * 4 + 64, '\0');
    int32_t length = uidna_nameToASCII_UTF8(idna(), domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                            static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<std::size_t>(length), '\0');
      status = U_ZERO_ERROR;
      info = UIDNA_INFO_INITIALIZER;
      length = uidna_nameToASCII_UTF8(idna(), domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                                      static_cast<int32_t>(out.size()), &info, &status);
    }
    if (U_FAILURE(status)) return std::nullopt;
    // Any IDNA error outside the ignored set, such as a bidi or joiner violation, fails the host.
    if ((info.errors & ~kIgnoredIdnaErrors) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    result = std::move(out);
  }
  // Both paths end here, so the ASCII fast path also refuses empty names and forbidden code
  // points, e.g. "a b" or a decoded "a%b".
  if (result.empty()) return std::nullopt;
  for (char c : result)
    if (is_forbidden_domain(static_cast<unsigned char>(c))) return std::nullopt;
  return result;
}

std::optional<Host> parse_host(std::u32string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    Host host;
    host.kind = HostKind::Ipv6;
    host.ipv6 = *address;
    return host;
  }
  if (is_opaque) {
    if (input.empty()) return Host{};
    return parse_opaque_host(input);
  }

  // Percent-decoding runs on bytes first, so "ex%41mple" becomes "exAmple" before lower-casing;
  // decoded bytes that are not UTF-8 become U+FFFD.
  const std::string domain = text::repair_utf8(percent_decode(text::encode(input)));
  const auto ascii = domain_to_ascii(domain);
  if (!ascii) return std::nullopt;
  if (ends_in_a_number(*ascii)) {
    const auto address = parse_ipv4(*ascii);
    if (!address) return std::nullopt;
    Host host;
    host.kind = HostKind::Ipv4;
    host.ipv4 = *address;
    return host;
  }
  Host host;
  host.kind = HostKind::Domain;
  host.name = *ascii;
  return host;
}

std::string serialize_host(const Host& host) {
  switch (host.kind) {
    case HostKind::Domain:
    case HostKind::Opaque: return host.name;
    case HostKind::Empty: return {};
    case HostKind::Ipv4: {
      std::string out;
      for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((host.ipv4 >> shift) & 0xFF);
        if (shift > 0) out.push_back('.');
      }
      return out;
    }
    case HostKind::Ipv6: {
      // Compress the first longest run of two or more zero pieces.
      std::optional<std::size_t> compress;
      // Starting `best` at 1 and requiring a strictly longer run means single zeros are never
      // compressed and the first of equally long runs wins.
      std::size_t best = 1;
      for (std::size_t i = 0; i < 8;) {
        if (host.ipv6[i] != 0) {
          ++i;
          continue;
        }
        std::size_t j = i;
        while (j < 8 && host.ipv6[j] == 0) ++j;
        if (j - i > best) {
          best = j - i;
          compress = i;
        }
        i = j;
      }
      static constexpr char kHex[] = "0123456789abcdef";
      std::string out = "[";
      for (std::size_t i = 0; i < 8; ++i) {
        if (compress && i == *compress) {
          // Example: pieces 1,0,0,2,0,0,0,3 compress at index 4 to "[1:0:0:2::3]"; the previous
          // piece already wrote one colon, so one more suffices, except at index 0 where both are
          // needed.
          out += i == 0 ? "::" : ":";
          // Together with the loop's ++i this skips the whole run; a run reaching the end leaves
          // "::" at the close, as in "[1::]".
          i += best - 1;
          continue;
        }
        const unsigned v = host.ipv6[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
          const unsigned digit = (v >> shift) & 0xF;
          // Leading zeros of a piece are dropped, but `shift == 0` still prints a lone 0.
          if (digit != 0 || started || shift == 0) {
            out.push_back(kHex[digit]);
            started = true;
          }
        }
        if (i != 7) out.push_back(':');
      }
      out.push_back(']');
      return out;
    }
  }
  return {};
}

}  // namespace url
