/*
 * Turns JSON values, or a sequence of token calls, into text appended to a caller's string. Writer
 * keeps a stack with one Level per open object or array, holding its kind and whether anything was
 * written in it yet. It also keeps after_key_, which key sets and the next value clears. Each
 * value method first calls before_value, which places the comma and the pretty-mode line break and
 * refuses an object member that has no key. Misplaced calls throw std::logic_error. write_compact
 * and write_pretty each wrap a Writer around a fresh string.
 */
#include "json/writer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace json {

namespace {

// Bytes that a JSON string cannot hold as they are.
constexpr bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// to_chars cannot run out of room here, because 24 bytes exceed the 20 digits of the largest
// uint64_t, so r.ptr always marks the end of the digits.
void append_u64(std::string& out, std::uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// The widest int64_t needs 19 digits plus a minus sign, which also fits the 24-byte buffer.
void append_i64(std::string& out, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

}  // namespace

// Copies each run of bytes that needs no escape with a single append; `run` marks where the
// current run began.
void append_quoted(std::string& out, std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  const char* p = s.data();
  const char* end = p + s.size();
  const char* run = p;
  while (p != end) {
    // The cast keeps bytes of 0x80 and above positive, so UTF-8 sequences pass through unescaped
    // instead of being taken for control characters.
    unsigned char c = static_cast<unsigned char>(*p);
    if (!needs_escape(c)) {
      ++p;
      continue;
    }
    out.append(run, p);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case 0x08: out.append("\\b"); break;
      case 0x09: out.append("\\t"); break;
      case 0x0A: out.append("\\n"); break;
      case 0x0C: out.append("\\f"); break;
      case 0x0D: out.append("\\r"); break;
      default: {
        char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
        out.append(esc, 6);
      }
    }
    // Skips the escaped byte, and the next run starts just after it.
    run = ++p;
  }
  // Flushes the last run, which is the whole input when nothing needed escaping.
  out.append(run, end);
  out.push_back('"');
}

std::string format_double(double d) {
  if (!std::isfinite(d)) throw std::logic_error("json: non-finite double cannot be written");
  // The shortest digits that read back to `d`, from the scientific form
  // "D[.DDD]e±X"; then laid out like ECMAScript's Number::toString: plain
  // decimal for exponents in [-7, 21), scientific otherwise. A ".0" is added
  // to plain integers so the text always reads back as a double.
  char sci[64];
  auto r = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific);
  const char* p = sci;
  std::string out;
  if (*p == '-') {
    out.push_back('-');
    ++p;
  }
  char digits[32];
  int k = 0;
  // Collects the mantissa digits without the point, so "1.2345e+03" gives the digits 12345 and k =
  // 5.
  while (*p != 'e') {
    if (*p != '.') digits[k++] = *p;
    ++p;
  }
  ++p;  // 'e'
  int exp10 = 0;
  // from_chars does not accept a leading '+', so it is skipped; "03" then reads as 3.
  std::from_chars(*p == '+' ? p + 1 : p, r.ptr, exp10);
  // Strip trailing zeros of the mantissa (to_chars gives none except for 0).
  while (k > 1 && digits[k - 1] == '0') --k;
  // For 1234.5, exp10 = 3 gives n = 4.
  int n = exp10 + 1;  // value = 0.d1..dk * 10^n
  // Integer case. 100.0 comes as "1e+02" with k = 1 and n = 3, and is written as "1", two zeros
  // and ".0"; zero comes as k = 1, n = 1 and gives "0.0".
  if (k <= n && n <= 21) {
    out.append(digits, k);
    out.append(static_cast<std::size_t>(n - k), '0');
    out.append(".0");
  } else if (0 < n && n <= 21) {
    out.append(digits, n);
    out.push_back('.');
    out.append(digits + n, k - n);
  } else if (-6 < n && n <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-n), '0');
    out.append(digits, k);
  } else {
    out.push_back(digits[0]);
    if (k > 1) {
      out.push_back('.');
      out.append(digits + 1, k - 1);
    }
    out.push_back('e');
    out.push_back(n - 1 < 0 ? '-' : '+');
    append_i64(out, n - 1 < 0 ? -(n - 1) : n - 1);
  }
  return out;
}

Writer::Writer(std::string& out, bool pretty) : out_(out), pretty_(pretty) {}

// Indents two spaces per level still open. The end methods call it after popping, so a closing
// bracket lines up with the line that opened it.
void Writer::newline() {
  out_.push_back('\n');
  out_.append(2 * stack_.size(), ' ');
}

// At top level nothing is written before the value. Inside an object, key has already written the
// comma and line break, so only the key-value pairing is checked here. In an array, the first
// element gets no comma.
void Writer::before_value() {
  if (stack_.empty()) return;
  Level& top = stack_.back();
  if (top.object) {
    if (!after_key_) throw std::logic_error("json: object member written without a key");
    after_key_ = false;
    return;
  }
  if (!top.empty) out_.push_back(',');
  top.empty = false;
  if (pretty_) newline();
}

// Refuses a key at top level, a key inside an array, and a second key with no value between the
// two.
void Writer::key(std::string_view k) {
  if (stack_.empty() || !stack_.back().object || after_key_)
    throw std::logic_error("json: key written outside an object");
  Level& top = stack_.back();
  if (!top.empty) out_.push_back(',');
  top.empty = false;
  if (pretty_) newline();
  append_quoted(out_, k);
  if (pretty_)
    out_.append(": ");
  else
    out_.push_back(':');
  after_key_ = true;
}

void Writer::begin_object() {
  before_value();
  out_.push_back('{');
  stack_.push_back({true, true});
  // Depth counts the open levels after the push, so [[1]] reaches 2.
  if (static_cast<int>(stack_.size()) > max_depth_seen_) max_depth_seen_ = static_cast<int>(stack_.size());
}

void Writer::end_object() {
  // Also refuses to close an object whose last key still lacks its value.
  if (stack_.empty() || !stack_.back().object || after_key_)
    throw std::logic_error("json: end_object without an open object");
  bool empty = stack_.back().empty;
  stack_.pop_back();
  // An empty container stays on one line as {}.
  if (pretty_ && !empty) newline();
  out_.push_back('}');
}

void Writer::begin_array() {
  before_value();
  out_.push_back('[');
  stack_.push_back({false, true});
  if (static_cast<int>(stack_.size()) > max_depth_seen_) max_depth_seen_ = static_cast<int>(stack_.size());
}

void Writer::end_array() {
  if (stack_.empty() || stack_.back().object) throw std::logic_error("json: end_array without an open list");
  bool empty = stack_.back().empty;
  stack_.pop_back();
  // An empty array stays on one line as [].
  if (pretty_ && !empty) newline();
  out_.push_back(']');
}

void Writer::null() {
  before_value();
  out_.append("null");
}

void Writer::boolean(bool b) {
  before_value();
  out_.append(b ? "true" : "false");
}

void Writer::string(std::string_view s) {
  before_value();
  append_quoted(out_, s);
}

void Writer::u64(std::uint64_t v) {
  before_value();
  append_u64(out_, v);
}

void Writer::i64(std::int64_t v) {
  before_value();
  append_i64(out_, v);
}

void Writer::f64(double d) {
  std::string text = format_double(d);  // throws before anything is written
  before_value();
  out_.append(text);
}

void Writer::number(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Unsigned: u64(v.as_unsigned()); return;
    case Value::Kind::Signed: i64(v.as_signed()); return;
    case Value::Kind::Double: f64(v.as_double()); return;
    default: throw std::logic_error("json: Writer::number given a value that is no number");
  }
}

// Recurses through arrays and objects, making one call per nested value.
void Writer::value(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: null(); return;
    case Value::Kind::Bool: boolean(v.as_bool()); return;
    case Value::Kind::Unsigned:
    case Value::Kind::Signed:
    case Value::Kind::Double: number(v); return;
    case Value::Kind::String: string(v.as_string()); return;
    case Value::Kind::Array:
      begin_array();
      for (const Value& e : v.as_array()) value(e);
      end_array();
      return;
    case Value::Kind::Object:
      begin_object();
      for (const Member& m : v.as_object()) {
        key(m.key);
        value(m.value);
      }
      end_object();
      return;
  }
}

// Writes the bytes as an array of integers from 0 to 255.
void Writer::bytes(std::span<const std::uint8_t> b) {
  if (pretty_) {
    begin_array();
    for (std::uint8_t x : b) u64(x);
    end_array();
    return;
  }
  // Compact fast path: the same text as element-wise writing.
  begin_array();
  // Reserves at most three digits and one comma per byte.
  out_.reserve(out_.size() + b.size() * 4 + 1);
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i) out_.push_back(',');
    unsigned x = b[i];
    // Writes decimal digits without leading zeros: 205 gives '2', '0', '5' (since 205 / 10 % 10 =
    // 0), while 7 gives only '7'.
    if (x >= 100) out_.push_back(static_cast<char>('0' + x / 100));
    if (x >= 10) out_.push_back(static_cast<char>('0' + x / 10 % 10));
    out_.push_back(static_cast<char>('0' + x % 10));
  }
  // The digits bypass before_value, so the level is marked non-empty here, as element-wise writing
  // would leave it.
  if (!b.empty()) stack_.back().empty = false;
  end_array();
}

std::string write_compact(const Value& v) {
  std::string out;
  Writer w(out);
  w.value(v);
  return out;
}

std::string write_pretty(const Value& v) {
  std::string out;
  Writer w(out, true);
  w.value(v);
  return out;
}

}  // namespace json
