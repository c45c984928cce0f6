#include "json/reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <limits>
#include <system_error>

namespace json {

namespace {

constexpr std::uint8_t kObject = 1;   // open container is an object
constexpr std::uint8_t kStarted = 2;  // a member/element has been announced

[[noreturn]] void fail(const char* what) { throw Error(what); }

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

inline void append_utf8(std::string& out, unsigned cp) {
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

// Decodes the escape at *p (a backslash) and answers the position after it.
template <bool Build>
const char* escape(const char* p, const char* end, std::string& out) {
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
      if constexpr (Build) append_utf8(out, cp);
      return p;
    }
    default: fail("invalid escape");
  }
  if constexpr (Build) out.push_back(plain);
  return p + 2;
}

// Scans the string whose opening quotation mark is at *p; answers the
// position after the closing one. With Build, its text replaces `out`.
template <bool Build>
const char* scan_string(const char* p, const char* end, std::string& out) {
  ++p;
  if constexpr (Build) out.clear();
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
      if constexpr (Build) out.append(run, p);
      return p + 1;
    }
    if (c == '\\') {
      if constexpr (Build) out.append(run, p);
      p = escape<Build>(p, end, out);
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
Number scan_number(const char*& pos, const char* end) {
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
      n.i = magnitude == min_magnitude ? std::numeric_limits<std::int64_t>::min()
                                       : -static_cast<std::int64_t>(magnitude);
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

}  // namespace

// ---------------------------------------------------------------------------
// Reader conveniences

Value Number::to_value() const {
  switch (kind) {
    case Value::Kind::Unsigned: return Value(u);
    case Value::Kind::Signed: return Value(static_cast<long long>(i));
    default: return Value(d);
  }
}

std::uint64_t Reader::u64() {
  if (peek() != Token::Number) fail("number expected");
  Number n = number();
  if (n.kind != Value::Kind::Unsigned) fail("unsigned integer expected");
  return n.u;
}

std::optional<std::string> Reader::optional_string() {
  if (peek() == Token::Null) {
    null();
    return std::nullopt;
  }
  return string();
}

std::vector<std::string> Reader::strings() {
  std::vector<std::string> out;
  begin_array();
  while (next_element()) out.push_back(string());
  return out;
}

// ---------------------------------------------------------------------------
// TextReader

struct TextReader::Impl {
  static const char* begin(const TextReader& r) { return r.in_.data(); }
  static const char* end(const TextReader& r) { return r.in_.data() + r.in_.size(); }

  // White space skipped; the byte at the position, which must exist.
  static char look(TextReader& r) {
    r.ws();
    if (r.pos_ >= r.in_.size()) fail("unexpected end of input");
    return r.in_[r.pos_];
  }

  static void literal(TextReader& r, std::string_view word) {
    if (r.in_.size() - r.pos_ < word.size() || r.in_.compare(r.pos_, word.size(), word) != 0)
      fail("invalid literal");
    r.pos_ += word.size();
  }

  template <bool Build>
  static void string_at(TextReader& r, std::string& out) {
    if (look(r) != '"') fail("string expected");
    const char* p = scan_string<Build>(begin(r) + r.pos_, end(r), out);
    r.pos_ = static_cast<std::size_t>(p - begin(r));
  }

  static Number number_at(TextReader& r) {
    char c = look(r);
    if (c != '-' && !is_digit(c)) fail("number expected");
    const char* p = begin(r) + r.pos_;
    Number n = scan_number(p, end(r));
    r.pos_ = static_cast<std::size_t>(p - begin(r));
    return n;
  }

  // After an announced member/element or at the top: the next member of the
  // open container. Answers false (and closes it) at its end.
  static bool next(TextReader& r, char close) {
    char c = look(r);
    std::uint8_t& state = r.open_.back();
    if (c == close) {
      ++r.pos_;
      r.leave();
      return false;
    }
    if (state & kStarted) {
      if (c != ',') fail("',' expected");
      ++r.pos_;
    } else {
      state |= kStarted;
    }
    return true;
  }

  static void skip_value(TextReader& r) {
    std::string unused;
    switch (look(r)) {
      case 'n': literal(r, "null"); return;
      case 't': literal(r, "true"); return;
      case 'f': literal(r, "false"); return;
      case '"': string_at<false>(r, unused); return;
      case '[':
        ++r.pos_;
        r.enter(false);
        while (next(r, ']')) skip_value(r);
        return;
      case '{':
        ++r.pos_;
        r.enter(true);
        while (next(r, '}')) {
          string_at<false>(r, unused);
          r.expect(':');
          skip_value(r);
        }
        return;
      default: number_at(r); return;
    }
  }

  // Members and elements of the containers being built, kept on shared
  // stacks so that each finished container is allocated once at its size.
  struct Scratch {
    std::vector<Member> members;
    std::vector<Value> values;
  };

  static Value build_value(TextReader& r, Scratch& s) {
    switch (look(r)) {
      case 'n': literal(r, "null"); return Value();
      case 't': literal(r, "true"); return Value(true);
      case 'f': literal(r, "false"); return Value(false);
      case '"': {
        std::string text;
        string_at<true>(r, text);
        return Value(std::move(text));
      }
      case '[': {
        ++r.pos_;
        r.enter(false);
        const std::size_t base = s.values.size();
        while (next(r, ']')) s.values.push_back(build_value(r, s));
        Array a(std::make_move_iterator(s.values.begin() + static_cast<std::ptrdiff_t>(base)),
                std::make_move_iterator(s.values.end()));
        s.values.resize(base);
        return Value(std::move(a));
      }
      case '{': {
        ++r.pos_;
        r.enter(true);
        const std::size_t base = s.members.size();
        while (next(r, '}')) {
          Member m;
          string_at<true>(r, m.key);
          r.expect(':');
          m.value = build_value(r, s);
          s.members.push_back(std::move(m));
        }
        std::vector<Member> members(
            std::make_move_iterator(s.members.begin() + static_cast<std::ptrdiff_t>(base)),
            std::make_move_iterator(s.members.end()));
        s.members.resize(base);
        return Value(Object::from_unsorted(std::move(members)));
      }
      default: return number_at(r).to_value();
    }
  }
};

TextReader::TextReader(std::string_view bytes, int start_depth) : in_(bytes), depth_(start_depth) {}

void TextReader::ws() {
  const std::size_t n = in_.size();
  while (pos_ < n && is_ws(in_[pos_])) ++pos_;
}

void TextReader::expect(char c) {
  if (Impl::look(*this) != c) fail("unexpected character");
  ++pos_;
}

void TextReader::enter(bool object) {
  if (depth_ >= max_depth) fail("nesting too deep");
  ++depth_;
  open_.push_back(object ? kObject : 0);
}

void TextReader::leave() {
  open_.pop_back();
  --depth_;
}

Token TextReader::peek() {
  switch (Impl::look(*this)) {
    case 'n': return Token::Null;
    case 't':
    case 'f': return Token::Bool;
    case '"': return Token::String;
    case '[': return Token::Array;
    case '{': return Token::Object;
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': return Token::Number;
    default: fail("unexpected character");
  }
}

void TextReader::null() {
  if (Impl::look(*this) != 'n') fail("null expected");
  Impl::literal(*this, "null");
}

bool TextReader::boolean() {
  char c = Impl::look(*this);
  if (c == 't') {
    Impl::literal(*this, "true");
    return true;
  }
  if (c == 'f') {
    Impl::literal(*this, "false");
    return false;
  }
  fail("boolean expected");
}

std::string TextReader::string() {
  std::string s;
  Impl::string_at<true>(*this, s);
  return s;
}

Number TextReader::number() { return Impl::number_at(*this); }

void TextReader::begin_object() {
  expect('{');
  enter(true);
}

bool TextReader::next_key(std::string& key) {
  if (open_.empty() || !(open_.back() & kObject)) throw std::logic_error("json: next_key outside an object");
  if (!Impl::next(*this, '}')) return false;
  Impl::string_at<true>(*this, key);
  expect(':');
  return true;
}

void TextReader::begin_array() {
  expect('[');
  enter(false);
}

bool TextReader::next_element() {
  if (open_.empty() || (open_.back() & kObject)) throw std::logic_error("json: next_element outside a list");
  return Impl::next(*this, ']');
}

Value TextReader::value() {
  Impl::Scratch scratch;
  return Impl::build_value(*this, scratch);
}

void TextReader::skip() { Impl::skip_value(*this); }

std::string_view TextReader::raw() {
  ws();
  std::size_t start = pos_;
  Impl::skip_value(*this);
  return in_.substr(start, pos_ - start);
}

std::vector<std::uint8_t> TextReader::bytes() {
  expect('[');
  if (depth_ >= max_depth) fail("nesting too deep");
  std::vector<std::uint8_t> out;
  const char* p = in_.data() + pos_;
  const char* end = in_.data() + in_.size();
  auto skip_ws = [&] {
    while (p != end && is_ws(*p)) ++p;
    if (p == end) fail("unexpected end of input");
  };
  skip_ws();
  if (*p == ']') {
    pos_ = static_cast<std::size_t>(p + 1 - in_.data());
    return out;
  }
  // Size the result once: a well-formed byte list ends at the first ']' and
  // has one element more than it has commas. A malformed one is refused
  // below; the estimate only bounds the allocation by the input's length.
  if (const void* close = std::memchr(p, ']', static_cast<std::size_t>(end - p)))
    out.reserve(static_cast<std::size_t>(std::count(p, static_cast<const char*>(close), ',')) + 1);
  for (;;) {
    // One element: 0 to 255 in plain digits, no sign, fraction or exponent.
    char c = *p;
    if (!is_digit(c)) fail("byte expected");
    unsigned v = static_cast<unsigned>(c - '0');
    ++p;
    if (v != 0) {
      int digits = 1;
      while (p != end && is_digit(*p)) {
        if (++digits > 3) fail("byte out of range");
        v = v * 10 + static_cast<unsigned>(*p - '0');
        ++p;
      }
      if (v > 255) fail("byte out of range");
    }
    if (p != end && (is_digit(*p) || *p == '.' || *p == 'e' || *p == 'E')) fail("byte expected");
    out.push_back(static_cast<std::uint8_t>(v));
    skip_ws();
    if (*p == ']') break;
    if (*p != ',') fail("',' expected");
    ++p;
    skip_ws();
  }
  pos_ = static_cast<std::size_t>(p + 1 - in_.data());
  return out;
}

void TextReader::finish() {
  ws();
  if (pos_ != in_.size()) fail("trailing characters after the document");
  if (!open_.empty()) fail("document not closed");
}

// ---------------------------------------------------------------------------
// ValueReader

ValueReader::ValueReader(const Value& root) : root_(&root) {}

const Value* ValueReader::current() {
  if (stack_.empty()) {
    if (root_done_) fail("no value left");
    return root_;
  }
  const Frame& top = stack_.back();
  if (!top.pending) fail("no member announced");
  if (top.container->is_array()) return &top.container->as_array()[top.index - 1];
  return &top.container->as_object().members()[top.index - 1].value;
}

void ValueReader::consume() {
  if (stack_.empty())
    root_done_ = true;
  else
    stack_.back().pending = false;
}

Token ValueReader::peek() {
  switch (current()->kind()) {
    case Value::Kind::Null: return Token::Null;
    case Value::Kind::Bool: return Token::Bool;
    case Value::Kind::Unsigned:
    case Value::Kind::Signed:
    case Value::Kind::Double: return Token::Number;
    case Value::Kind::String: return Token::String;
    case Value::Kind::Array: return Token::Array;
    case Value::Kind::Object: return Token::Object;
  }
  fail("unknown value kind");
}

void ValueReader::null() {
  if (!current()->is_null()) fail("null expected");
  consume();
}

bool ValueReader::boolean() {
  const Value* v = current();
  if (!v->is_bool()) fail("boolean expected");
  consume();
  return v->as_bool();
}

std::string ValueReader::string() {
  const Value* v = current();
  if (!v->is_string()) fail("string expected");
  consume();
  return v->as_string();
}

Number ValueReader::number() {
  const Value* v = current();
  Number n;
  switch (v->kind()) {
    case Value::Kind::Unsigned:
      n.kind = Value::Kind::Unsigned;
      n.u = v->as_unsigned();
      break;
    case Value::Kind::Signed:
      n.kind = Value::Kind::Signed;
      n.i = v->as_signed();
      break;
    case Value::Kind::Double:
      n.kind = Value::Kind::Double;
      n.d = v->as_double();
      break;
    default: fail("number expected");
  }
  consume();
  return n;
}

void ValueReader::begin_object() {
  const Value* v = current();
  if (!v->is_object()) fail("object expected");
  stack_.push_back(Frame{v, 0, false});
}

bool ValueReader::next_key(std::string& key) {
  if (stack_.empty() || !stack_.back().container->is_object())
    throw std::logic_error("json: next_key outside an object");
  Frame& top = stack_.back();
  if (top.pending) fail("member value not consumed");
  const auto& members = top.container->as_object().members();
  if (top.index == members.size()) {
    stack_.pop_back();
    consume();
    return false;
  }
  key = members[top.index].key;
  ++top.index;
  top.pending = true;
  return true;
}

void ValueReader::begin_array() {
  const Value* v = current();
  if (!v->is_array()) fail("list expected");
  stack_.push_back(Frame{v, 0, false});
}

bool ValueReader::next_element() {
  if (stack_.empty() || !stack_.back().container->is_array())
    throw std::logic_error("json: next_element outside a list");
  Frame& top = stack_.back();
  if (top.pending) fail("element not consumed");
  if (top.index == top.container->as_array().size()) {
    stack_.pop_back();
    consume();
    return false;
  }
  ++top.index;
  top.pending = true;
  return true;
}

Value ValueReader::value() {
  const Value* v = current();
  consume();
  return *v;
}

void ValueReader::skip() {
  current();
  consume();
}

std::vector<std::uint8_t> ValueReader::bytes() {
  const Value* v = current();
  if (!v->is_array()) fail("list expected");
  std::vector<std::uint8_t> out;
  out.reserve(v->as_array().size());
  for (const Value& e : v->as_array()) {
    if (!e.is_unsigned() || e.as_unsigned() > 255) fail("byte expected");
    out.push_back(static_cast<std::uint8_t>(e.as_unsigned()));
  }
  consume();
  return out;
}

// ---------------------------------------------------------------------------

std::optional<Value> parse(std::string_view bytes) {
  try {
    TextReader r(bytes);
    Value v = r.value();
    r.finish();
    return v;
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace json
