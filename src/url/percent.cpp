/*
 * Implements URL percent-encode sets, percent-encoding of one code point, byte-level
 * percent-decoding and application/x-www-form-urlencoded parsing. Encoding takes code points and
 * writes UTF-8, while decoding works on bytes and may produce ill-formed UTF-8, which
 * `form_urlencoded_parse` repairs for each name and value.
 */
#include "url/percent.h"

#include "text/utf8.h"
#include "url/url.h"

namespace url {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool in_query_set(char32_t c) { return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>'; }

bool in_path_set(char32_t c) { return in_query_set(c) || c == '?' || c == '`' || c == '{' || c == '}'; }

bool in_userinfo_set(char32_t c) {
  return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= '^') ||
         c == '|';
}

}  // namespace

bool in_encode_set(char32_t c, EncodeSet set) {
  // Every set encodes controls below U+0020 and everything from DEL up, so the switch only decides
  // printable ASCII.
  if (c < 0x20 || c > 0x7E) return true;
  switch (set) {
    case EncodeSet::C0Control: return false;
    case EncodeSet::Fragment: return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::Query: return in_query_set(c);
    case EncodeSet::SpecialQuery: return in_query_set(c) || c == '\'';
    case EncodeSet::Path: return in_path_set(c);
    case EncodeSet::Userinfo: return in_userinfo_set(c);
    // The range '$'..'&' covers $, % and &.
    case EncodeSet::Component: return in_userinfo_set(c) || (c >= '$' && c <= '&') || c == '+' || c == ',';
  }
  return true;
}

void percent_encode(std::string& out, char32_t c, EncodeSet set) {
  if (!in_encode_set(c, set)) {
    // Only printable ASCII reaches here, so one byte is enough.
    out.push_back(static_cast<char>(c));
    return;
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string bytes;
  text::append_utf8(bytes, c);
  // Each UTF-8 byte becomes its own escape: U+00E9 is C3 A9 and is written "%C3%A9".
  for (unsigned char b : bytes) {
    out.push_back('%');
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0F]);
  }
}

std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // A '%' not followed by two hex digits is copied literally, so "%zz" stays as it is.
    if (input[i] == '%' && i + 2 < input.size()) {
      const int high = hex_value(input[i + 1]);
      const int low = hex_value(input[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(input[i]);
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> form_urlencoded_parse(std::string_view input) {
  std::vector<std::pair<std::string, std::string>> pairs;
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('&', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view piece = input.substr(start, end - start);
    start = end + 1;
    // Empty pieces from "&&" or a leading or trailing '&' are skipped; an empty input gives no
    // pairs.
    if (piece.empty()) continue;

    std::string_view name = piece, value;
    if (const std::size_t eq = piece.find('='); eq != std::string_view::npos) {
      name = piece.substr(0, eq);
      value = piece.substr(eq + 1);
    }
    // '+' becomes a space before percent-decoding, so an escaped plus survives: "b=x+y%2B" gives
    // ("b", "x y+").
    const auto decode = [](std::string_view part) {
      std::string spaced(part);
      for (char& c : spaced)
        if (c == '+') c = ' ';
      return text::repair_utf8(percent_decode(spaced));
    };
    pairs.emplace_back(decode(name), decode(value));
  }
  return pairs;
}

}  // namespace url
