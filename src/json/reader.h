#pragma once
// Pull readers over JSON.
//
// Record readers are written once against `Reader` and work on every input
// path: `TextReader` reads text or bytes in a single pass (no intermediate
// tree), `ValueReader` walks a generic `Value` (merged snapshots), and
// `NodeReader` (json/document.h) walks a node of a compact document
// (command arguments) exactly as ValueReader walks the same value. Any rule that fails throws `json::Error`; its text
// is internal and never reaches a user: callers catch it and report their own message.
//
// Keys are reported in the order met. A `TextReader` reports a repeated key
// again, so a record reader that tracks the keys it has met refuses it; a
// `ValueReader` never meets one (its object holds each key once).

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace json {

// Internal reader failure. Never shown to a user.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Deepest nesting of lists and objects a document may have; the outermost
// bracket counts as level one.
inline constexpr int max_depth = 127;

enum class Token : std::uint8_t { Null, Bool, Number, String, Array, Object };

// A number as read, with its kind (see `Value`).
struct Number {
  Value::Kind kind = Value::Kind::Unsigned;  // Unsigned, Signed or Double
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double d = 0.0;
  Value to_value() const;
};

class Reader {
 public:
  virtual ~Reader() = default;

  // Token of the next value, without consuming it.
  virtual Token peek() = 0;

  virtual void null() = 0;
  virtual bool boolean() = 0;
  virtual std::string string() = 0;
  virtual Number number() = 0;

  // Objects: begin_object(), then next_key() until it answers false. After a
  // true answer the member's value must be consumed (read or skip()).
  virtual void begin_object() = 0;
  virtual bool next_key(std::string& key) = 0;

  // Lists: begin_array(), then next_element() until it answers false; after a
  // true answer the element must be consumed.
  virtual void begin_array() = 0;
  virtual bool next_element() = 0;

  // The next value as a generic value: objects keep each key once, a repeated
  // key keeping the value given last.
  virtual Value value() = 0;

  // Consumes the next value, checking it like any other.
  virtual void skip() = 0;

  // A byte string: a list of integers 0 to 255, read without building a tree.
  virtual std::vector<std::uint8_t> bytes() = 0;

  // Convenience readers that refuse every other token.
  std::uint64_t u64();                           // Unsigned kind only
  std::optional<std::string> optional_string();  // null means absent
  std::vector<std::string> strings();            // list of texts
};

// Reads one JSON document from bytes. Strings must be valid UTF-8, escapes
// of unpaired surrogates are refused, nesting is limited to `max_depth`
// (counting from `start_depth`, for documents embedded in another one).
class TextReader final : public Reader {
 public:
  explicit TextReader(std::string_view bytes, int start_depth = 0);

  Token peek() override;
  void null() override;
  bool boolean() override;
  std::string string() override;
  Number number() override;
  void begin_object() override;
  bool next_key(std::string& key) override;
  void begin_array() override;
  bool next_element() override;
  Value value() override;
  void skip() override;
  std::vector<std::uint8_t> bytes() override;

  // Consumes the next value and answers the bytes it spans in the input
  // (for reading it again later with another TextReader).
  std::string_view raw();

  // After the document: only spaces, tabs, line feeds and carriage returns
  // may follow. Throws otherwise.
  void finish();

  // Nesting level of the reader's position: `start_depth` plus the lists
  // and objects open now. A value taken with raw() at this point is read
  // again with TextReader(span, depth()).
  int depth() const { return depth_; }

 private:
  struct Impl;
  std::string_view in_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  // Per open container: whether it is an object, and whether a member or
  // element has been read yet.
  std::vector<std::uint8_t> open_;
  void ws();
  void expect(char c);
  void enter(bool object);
  void leave();
};

// Walks a generic value.
class ValueReader final : public Reader {
 public:
  explicit ValueReader(const Value& root);

  Token peek() override;
  void null() override;
  bool boolean() override;
  std::string string() override;
  Number number() override;
  void begin_object() override;
  bool next_key(std::string& key) override;
  void begin_array() override;
  bool next_element() override;
  Value value() override;
  void skip() override;
  std::vector<std::uint8_t> bytes() override;

 private:
  struct Frame {
    const Value* container;
    std::size_t index;     // members/elements announced so far
    bool pending = false;  // the announced one is not consumed yet
  };
  const Value* current();
  void consume();
  const Value* root_;
  bool root_done_ = false;
  std::vector<Frame> stack_;
};

// Parses a whole document (white space rules, depth, UTF-8, a repeated key
// keeping its last value) into a generic value; nullopt when refused.
std::optional<Value> parse(std::string_view bytes);

// Runs `read` over a whole document read from bytes and checks that nothing
// but white space follows; nullopt when any rule fails.
template <class F>
auto read_document(std::string_view bytes, F&& read) -> std::optional<decltype(read(std::declval<Reader&>()))> {
  try {
    TextReader r(bytes);
    auto result = read(static_cast<Reader&>(r));
    r.finish();
    return result;
  } catch (const Error&) {
    return std::nullopt;
  }
}

// Runs `read` over a generic value; nullopt when any rule fails.
template <class F>
auto read_value(const Value& v, F&& read) -> std::optional<decltype(read(std::declval<Reader&>()))> {
  try {
    ValueReader r(v);
    return read(static_cast<Reader&>(r));
  } catch (const Error&) {
    return std::nullopt;
  }
}

}  // namespace json
