/*
 * Reads JSON through the common Reader interface in two ways. TextReader pulls tokens from a byte
 * span in one pass: `pos_` is the read position, `depth_` the nesting level, and `open_` holds one
 * flag byte per open container; the static helpers in `Impl` scan literals, strings, numbers and
 * separators for it. A container opened by `enter` is closed only when `Impl::next` meets its
 * closing bracket, so callers must drive `next_key`/`next_element` until they answer false.
 * ValueReader walks a generic Value with a stack of frames, each counting the members announced so
 * far, and `consume` marks the announced one as read. The Reader conveniences use only virtual
 * calls, so they work on every reader.
 */
#include "json/reader.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "json/scan.h"

namespace json {

namespace {

// Flag bits combine in the one byte kept per entry of `open_`.
constexpr std::uint8_t kObject = 1;   // open container is an object
// Set at the first member, so `Impl::next` demands a ',' before each later one.
constexpr std::uint8_t kStarted = 2;  // a member/element has been announced

using scan::fail;
using scan::is_digit;
using scan::is_ws;

}  // namespace

// ---------------------------------------------------------------------------
// Reader conveniences

Value Number::to_value() const {
  // The cast to long long selects Value's signed constructor; any kind other than Unsigned or
  // Signed is taken as Double.
  switch (kind) {
    case Value::Kind::Unsigned: return Value(u);
    case Value::Kind::Signed: return Value(static_cast<long long>(i));
    default: return Value(d);
  }
}

std::uint64_t Reader::u64() {
  if (peek() != Token::Number) fail("number expected");
  Number n = number();
  // A Signed or Double number is refused even when its value would fit.
  if (n.kind != Value::Kind::Unsigned) fail("unsigned integer expected");
  return n.u;
}

std::optional<std::string> Reader::optional_string() {
  // The null is consumed, so the enclosing member counts as read.
  if (peek() == Token::Null) {
    null();
    return std::nullopt;
  }
  return string();
}

std::vector<std::string> Reader::strings() {
  std::vector<std::string> out;
  // The false answer of next_element has already closed the list, so nothing is left to do after
  // the loop.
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
    // Failing at the end of input lets every caller index `in_[pos_]` without its own check.
    r.ws();
    if (r.pos_ >= r.in_.size()) fail("unexpected end of input");
    return r.in_[r.pos_];
  }

  static void literal(TextReader& r, std::string_view word) {
    // The length check comes first, so a word cut off by the end of input fails: "tru" with three
    // bytes left is shorter than "true".
    if (r.in_.size() - r.pos_ < word.size() || r.in_.compare(r.pos_, word.size(), word) != 0) fail("invalid literal");
    r.pos_ += word.size();
  }

  // The string at the position; its text is appended to `out`.
  template <class Out>
  static void string_at(TextReader& r, Out& out) {
    if (look(r) != '"') fail("string expected");
    // scan_string starts at the opening quote; the pointer it answers is just past the closing
    // one.
    const char* p = scan::scan_string(begin(r) + r.pos_, end(r), out);
    r.pos_ = static_cast<std::size_t>(p - begin(r));
  }

  static Number number_at(TextReader& r) {
    char c = look(r);
    if (c != '-' && !is_digit(c)) fail("number expected");
    const char* p = begin(r) + r.pos_;
    // scan_number advances `p` past the number, and the position is taken back from it.
    Number n = scan::scan_number(p, end(r));
    r.pos_ = static_cast<std::size_t>(p - begin(r));
    return n;
  }

  // After an announced member/element or at the top: the next member of the
  // open container. Answers false (and closes it) at its end.
  static bool next(TextReader& r, char close) {
    // For `[1,2]`, the first call sees '1' and sets kStarted, the second sees ',' and steps over
    // it, and the third sees ']', closes the list and answers false.
    char c = look(r);
    std::uint8_t& state = r.open_.back();
    // The closing bracket is tested before the comma. In `[1,]` the comma is passed, and the value
    // read next meets ']' and fails as a number.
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
    // NoText drops the string's text, so a skipped value is still fully checked but nothing is
    // stored.
    scan::NoText unused;
    switch (look(r)) {
      case 'n': literal(r, "null"); return;
      case 't': literal(r, "true"); return;
      case 'f': literal(r, "false"); return;
      case '"': string_at(r, unused); return;
      case '[':
        ++r.pos_;
        r.enter(false);
        while (next(r, ']')) skip_value(r);
        return;
      case '{':
        ++r.pos_;
        r.enter(true);
        while (next(r, '}')) {
          string_at(r, unused);
          r.expect(':');
          skip_value(r);
        }
        return;
      // Any other byte goes to number_at, which refuses anything that cannot start a number.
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
        string_at(r, text);
        return Value(std::move(text));
      }
      case '[': {
        ++r.pos_;
        r.enter(false);
        // Recorded before the children are read, so the range from base to the end holds exactly
        // this list's elements.
        const std::size_t base = s.values.size();
        while (next(r, ']')) s.values.push_back(build_value(r, s));
        Array a(std::make_move_iterator(s.values.begin() + static_cast<std::ptrdiff_t>(base)),
                std::make_move_iterator(s.values.end()));
        // Drops the moved-from entries before the parent continues.
        s.values.resize(base);
        return Value(std::move(a));
      }
      case '{': {
        ++r.pos_;
        r.enter(true);
        const std::size_t base = s.members.size();
        while (next(r, '}')) {
          Member m;
          string_at(r, m.key);
          r.expect(':');
          m.value = build_value(r, s);
          s.members.push_back(std::move(m));
        }
        std::vector<Member> members(std::make_move_iterator(s.members.begin() + static_cast<std::ptrdiff_t>(base)),
                                    std::make_move_iterator(s.members.end()));
        s.members.resize(base);
        return Value(Object::from_unsorted(std::move(members)));
      }
      default: return number_at(r).to_value();
    }
  }
};

// `start_depth` lets a document embedded in another count its nesting from the outer one's level.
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
  // The test comes before the increment: from depth 0, 127 nested containers are accepted and the
  // 128th fails.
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
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': return Token::Number;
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
  Impl::string_at(*this, s);
  return s;
}

Number TextReader::number() { return Impl::number_at(*this); }

void TextReader::begin_object() {
  expect('{');
  enter(true);
}

bool TextReader::next_key(std::string& key) {
  // A logic_error, not json::Error: this is misuse by the caller rather than refused input, so
  // read_document and parse let it through.
  if (open_.empty() || !(open_.back() & kObject)) throw std::logic_error("json: next_key outside an object");
  if (!Impl::next(*this, '}')) return false;
  // string_at appends, so the previous key is cleared first.
  key.clear();
  Impl::string_at(*this, key);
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
  // A fresh scratch for each call; nested containers share it through build_value.
  Impl::Scratch scratch;
  return Impl::build_value(*this, scratch);
}

void TextReader::skip() { Impl::skip_value(*this); }

std::string_view TextReader::raw() {
  // White space is skipped before the start is taken, so the span begins at the value's first byte
  // and ends right after its last.
  ws();
  std::size_t start = pos_;
  Impl::skip_value(*this);
  return in_.substr(start, pos_ - start);
}

std::vector<std::uint8_t> TextReader::bytes() {
  expect('[');
  // The byte list counts as one nesting level, but it is read here in one go, so `open_` and
  // `depth_` stay unchanged.
  if (depth_ >= max_depth) fail("nesting too deep");
  std::vector<std::uint8_t> out;
  const char* p = in_.data() + pos_;
  const char* end = in_.data() + in_.size();
  auto skip_ws = [&] {
    while (p != end && is_ws(*p)) ++p;
    if (p == end) fail("unexpected end of input");
  };
  skip_ws();
  // An empty list answers an empty result without reserving.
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
    // A leading 0 takes no more digits, so "01" reaches the check below and fails there.
    if (v != 0) {
      int digits = 1;
      while (p != end && is_digit(*p)) {
        // A fourth digit fails at once, so `v` stays below 1000 and never overflows.
        if (++digits > 3) fail("byte out of range");
        v = v * 10 + static_cast<unsigned>(*p - '0');
        ++p;
      }
      if (v > 255) fail("byte out of range");
    }
    // Refuses a digit after a lone 0, a fraction and an exponent; a sign has already failed the
    // first digit test.
    if (p != end && (is_digit(*p) || *p == '.' || *p == 'e' || *p == 'E')) fail("byte expected");
    out.push_back(static_cast<std::uint8_t>(v));
    skip_ws();
    if (*p == ']') break;
    if (*p != ',') fail("',' expected");
    ++p;
    skip_ws();
  }
  // `p` is at the closing ']'; the position moves past it.
  pos_ = static_cast<std::size_t>(p + 1 - in_.data());
  return out;
}

void TextReader::finish() {
  ws();
  // Trailing text is reported before an unclosed container.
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
  // Announcing a member increments `index`, so the announced one is at `index - 1`.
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
  // Reached only for a kind outside the listed enumerators.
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
    // Popping first makes consume mark the finished container itself as read, in its parent's
    // frame or as the root.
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
  // Only the count moves; current() finds the element through it.
  ++top.index;
  top.pending = true;
  return true;
}

Value ValueReader::value() {
  const Value* v = current();
  consume();
  // Answers a copy; the walked value stays unchanged.
  return *v;
}

void ValueReader::skip() {
  // Called only for its check, which fails when no value is announced or the root is already read.
  current();
  consume();
}

std::vector<std::uint8_t> ValueReader::bytes() {
  const Value* v = current();
  if (!v->is_array()) fail("list expected");
  std::vector<std::uint8_t> out;
  out.reserve(v->as_array().size());
  for (const Value& e : v->as_array()) {
    // Only the Unsigned kind is accepted, so a Signed or Double element fails even when its value
    // is between 0 and 255.
    if (!e.is_unsigned() || e.as_unsigned() > 255) fail("byte expected");
    out.push_back(static_cast<std::uint8_t>(e.as_unsigned()));
  }
  consume();
  return out;
}

// ---------------------------------------------------------------------------

std::optional<Value> parse(std::string_view bytes) {
  // Only json::Error is caught; value() never calls next_key or next_element, which throw
  // logic_error.
  try {
    TextReader r(bytes);
    Value v = r.value();
    // Refuses text after the value, so a document with anything but white space after it gives
    // nullopt.
    r.finish();
    return v;
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace json
