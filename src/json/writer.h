#pragma once
// JSON writers.
//
// `Writer` streams tokens into a string, compact or pretty (two-space indent,
// "key": value, no final line break). Records write their keys in declared
// order through it; `Value`s are written with their sorted keys. Escaping:
// only the quotation mark, the backslash and characters below U+0020 (\b \t
// \n \f \r by letter, the rest as \u00xx in lower-case hex); non-ASCII and
// "/" as they are. Doubles in the shortest form that reads back to the same
// double, always with a fraction or an exponent.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace json {

class Writer {
 public:
  explicit Writer(std::string& out, bool pretty = false);

  void begin_object();
  void key(std::string_view k);
  void end_object();
  void begin_array();
  void end_array();

  void null();
  void boolean(bool b);
  void string(std::string_view s);
  void u64(std::uint64_t v);
  void i64(std::int64_t v);
  void f64(double d);
  void number(const Value& v);  // any number kind
  void value(const Value& v);
  void bytes(std::span<const std::uint8_t> b);

  // Deepest nesting written so far (the outermost bracket is level one).
  int max_depth_seen() const { return max_depth_seen_; }

 private:
  void before_value();
  void newline();
  std::string& out_;
  bool pretty_;
  int max_depth_seen_ = 0;
  struct Level {
    bool object;
    bool empty;
  };
  std::vector<Level> stack_;
  bool after_key_ = false;
};

std::string write_compact(const Value& v);
std::string write_pretty(const Value& v);

// The text form of one double (shortest round trip, with a fraction or
// exponent); finite doubles only.
std::string format_double(double d);

// Appends `s` as a quoted JSON string.
void append_quoted(std::string& out, std::string_view s);

}  // namespace json
