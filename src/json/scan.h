#pragma once
// The grammar of JSON tokens, shared by every reader of this layer so that
// all of them accept and refuse exactly the same documents: white space,
// strings (UTF-8 validation, escapes, surrogate pairs) and numbers (their
// kind, range and the refusal of numbers beyond a double). Internal to
// src/json.

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

#include "json/reader.h"

namespace json::scan {

[[noreturn]] inline void fail(const char* what) { throw Error(what); }

inline bool is_ws(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether any of the eight bytes of `w` ends a plain run inside a string:
// a quotation mark, a backslash, a control character or a non-ASCII byte.
inline bool special8(std::uint64_t w) {
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t highs = 0x8080808080808080ull;
  auto has_zero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
  std::uint64_t control = (w - ones * 0x20) & ~w & highs;
  return ((w & highs) | control | has_zero(w ^ (ones * '"')) | has_zero(w ^ (ones * '\\'))) != 0;
}

// Validates one UTF-8 sequence starting at the non-ASCII byte *p and answers
// the position after it. Overlong forms, encoded surrogates, code points
// above U+10FFFF and truncated sequences are refused.
inline const char* utf8_sequence(const char* p, const char* end) {
  auto byte = [](const char* q) { return static_cast<unsigned char>(*q); };
  unsigned c = byte(p);
  auto in = [&](std::ptrdiff_t i, unsigned lo, unsigned hi) {
    if (end - p <= i) fail("truncated UTF-8 sequence");
    unsigned b = byte(p + i);
    if (b < lo || b > hi) fail("invalid UTF-8 sequence");
  };
  if (c < 0xC2) fail("invalid UTF-8 lead byte");
  if (c < 0xE0) {
    in(1, 0x80, 0xBF);
    return p + 2;
  }
  if (c < 0xF0) {
    in(1, c == 0xE0 ? 0xA0 : 0x80, c == 0xED ? 0x9F : 0xBF);
    in(2, 0x80, 0xBF);
    return p + 3;
  }
  if (c < 0xF5) {
    in(1, c == 0xF0 ? 0x90 : 0x80, c == 0xF4 ? 0x8F : 0xBF);
    in(2, 0x80, 0xBF);
    in(3, 0x80, 0xBF);
    return p + 4;
  }
  fail("invalid UTF-8 lead byte");
}

inline unsigned hex4(const char* p) {
  unsigned v = 0;
  for (int i = 0; i < 4; ++i) {
    char c = p[i];
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      d = static_cast<unsigned>(c - 'A' + 10);
    else
      fail("invalid \\u escape");
    v = v * 16 + d;
  }
  return v;
}

template <class Out>
inline void append_utf8(Out& out, unsigned cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Decodes the escape at *p (a backslash) into `out` and answers the position
// after it.
template <class Out>
const char* escape(const char* p, const char* end, Out& out) {
  if (end - p < 2) fail("truncated escape");
  char c = p[1];
  char plain;
  switch (c) {
    case '"': plain = '"'; break;
    case '\\': plain = '\\'; break;
    case '/': plain = '/'; break;
    case 'b': plain = '\b'; break;
    case 'f': plain = '\f'; break;
    case 'n': plain = '\n'; break;
    case 'r': plain = '\r'; break;
    case 't': plain = '\t'; break;
    case 'u': {
      if (end - p < 6) fail("truncated \\u escape");
      unsigned cp = hex4(p + 2);
      p += 6;
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        if (end - p < 6 || p[0] != '\\' || p[1] != 'u') fail("unpaired surrogate escape");
        unsigned low = hex4(p + 2);
        if (low < 0xDC00 || low > 0xDFFF) fail("unpaired surrogate escape");
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        p += 6;
      } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
        fail("unpaired surrogate escape");
      }
      append_utf8(out, cp);
      return p;
    }
    default: fail("invalid escape");
  }
  out.push_back(plain);
  return p + 2;
}

// Scans the string whose opening quotation mark is at *p; answers the
// position after the closing one. Its text is appended to `out`: plain runs
// through append(first, last), escapes through push_back.
template <class Out>
const char* scan_string(const char* p, const char* end, Out& out) {
  ++p;
  const char* run = p;
  for (;;) {
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      if (special8(w)) break;
      p += 8;
    }
    if (p == end) fail("unterminated string");
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"') {
      out.append(run, p);
      return p + 1;
    }
    if (c == '\\') {
      out.append(run, p);
      p = escape(p, end, out);
      run = p;
      continue;
    }
    if (c < 0x20) fail("control character in string");
    if (c < 0x80) {
      ++p;
      continue;
    }
    p = utf8_sequence(p, end);
  }
}

// Scans a number at *p by the JSON grammar and answers it with its kind;
// `p` is moved past it.
inline Number scan_number(const char*& pos, const char* end) {
  const char* start = pos;
  const char* s = pos;
  bool negative = false;
  if (s != end && *s == '-') {
    negative = true;
    ++s;
  }
  if (s == end) fail("truncated number");
  std::uint64_t magnitude = 0;
  bool overflow = false;
  const char* int_begin = s;
  if (*s == '0') {
    ++s;
  } else if (*s >= '1' && *s <= '9') {
    do {
      unsigned d = static_cast<unsigned>(*s - '0');
      if (magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / 10)
        overflow = true;
      else if (!overflow)
        magnitude = magnitude * 10 + d;
      ++s;
    } while (s != end && is_digit(*s));
  } else {
    fail("invalid number");
  }
  const char* int_end = s;
  bool integer = true;
  const char* frac_begin = nullptr;
  const char* frac_end = nullptr;
  if (s != end && *s == '.') {
    ++s;
    if (s == end || !is_digit(*s)) fail("digit expected after decimal point");
    frac_begin = s;
    while (s != end && is_digit(*s)) ++s;
    frac_end = s;
    integer = false;
  }
  long long exponent = 0;
  if (s != end && (*s == 'e' || *s == 'E')) {
    ++s;
    bool exp_negative = false;
    if (s != end && (*s == '+' || *s == '-')) {
      exp_negative = *s == '-';
      ++s;
    }
    if (s == end || !is_digit(*s)) fail("digit expected in exponent");
    while (s != end && is_digit(*s)) {
      if (exponent < 1000000000) exponent = exponent * 10 + (*s - '0');
      ++s;
    }
    if (exp_negative) exponent = -exponent;
    integer = false;
  }
  pos = s;

  Number n;
  if (integer && !overflow) {
    if (!negative) {
      n.kind = Value::Kind::Unsigned;
      n.u = magnitude;
      return n;
    }
    constexpr std::uint64_t min_magnitude = std::uint64_t{1} << 63;
    if (magnitude != 0 && magnitude <= min_magnitude) {
      n.kind = Value::Kind::Signed;
      n.i =
          magnitude == min_magnitude ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
      return n;
    }
    // -0 and negative integers beyond the signed range are doubles.
  }
  n.kind = Value::Kind::Double;
  auto r = std::from_chars(start, s, n.d);
  if (r.ec == std::errc::result_out_of_range) {
    // Out of range either way: decide by the decimal exponent of the first
    // significant digit. Beyond the largest double the number is refused;
    // below the smallest it reads as zero of its sign.
    long long lead = 0;
    bool found = false;
    for (const char* q = int_begin; q != int_end; ++q) {
      if (*q != '0') {
        lead = (int_end - q) - 1;
        found = true;
        break;
      }
    }
    if (!found && frac_begin) {
      for (const char* q = frac_begin; q != frac_end; ++q) {
        if (*q != '0') {
          lead = -((q - frac_begin) + 1);
          found = true;
          break;
        }
      }
    }
    if (found && lead + exponent > 0) fail("number beyond the range of a double");
    n.d = negative ? -0.0 : 0.0;
  } else if (r.ec != std::errc() || r.ptr != s) {
    fail("invalid number");
  }
  return n;
}

// A string sink that keeps nothing: for validating and skipping.
struct NoText {
  void append(const char*, const char*) {}
  void push_back(char) {}
};

}  // namespace json::scan
