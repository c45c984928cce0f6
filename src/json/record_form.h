#pragma once
// Reading the two JSON forms of a record.
//
// Every record type is read from either an object whose keys are its member
// names or an array of its member values in declaration order. This helper
// walks both forms, refusing an unknown key, a key met twice in the same
// object (a TextReader reports repeats, so the check is ours), too many array
// elements, too few array elements and a missing required key. The caller
// reads each member's value in `read_member` and fills the defaults of the
// members that were not met. Every refusal throws json::Error.
//
// Header-only, so that record modules at any level can use it.

#include <array>
#include <bitset>
#include <cmath>
#include <initializer_list>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/reader.h"
#include "json/writer.h"

namespace json::form {

// Which members of a record were given.
template <std::size_t N>
using Met = std::bitset<N>;

// `keys`: the member names in declaration order. `required`: the members
// that the object form must give. `min_elements`: the shortest array form
// (only a trailing run of members with defaults may be left out of it).
template <std::size_t N, class ReadMember>
Met<N> read(json::Reader& r, const std::array<std::string_view, N>& keys, Met<N> required,
            std::size_t min_elements, ReadMember&& read_member) {
  Met<N> met;
  json::Token token = r.peek();
  if (token == json::Token::Object) {
    r.begin_object();
    std::string key;
    while (r.next_key(key)) {
      std::size_t index = N;
      for (std::size_t i = 0; i < N; ++i) {
        if (keys[i] == key) {
          index = i;
          break;
        }
      }
      if (index == N) throw json::Error("unknown member " + key);
      if (met[index]) throw json::Error("repeated member " + key);
      read_member(index);
      met.set(index);
    }
    if ((required & ~met).any()) throw json::Error("missing member");
    return met;
  }
  if (token == json::Token::Array) {
    r.begin_array();
    std::size_t index = 0;
    while (r.next_element()) {
      if (index == N) throw json::Error("too many elements");
      read_member(index);
      met.set(index);
      ++index;
    }
    if (index < min_elements) throw json::Error("too few elements");
    return met;
  }
  throw json::Error("record must be an object or an array");
}

// Builds a bit mask from member positions.
template <std::size_t N>
Met<N> members(std::initializer_list<std::size_t> positions) {
  Met<N> m;
  for (std::size_t p : positions) m.set(p);
  return m;
}

// A text that may be null (absent).
inline std::optional<std::string> optional_text(json::Reader& r) {
  if (r.peek() == json::Token::Null) {
    r.null();
    return std::nullopt;
  }
  return r.string();
}

// A list of texts; null is refused.
inline std::vector<std::string> texts(json::Reader& r) { return r.strings(); }

// A list of records, each read by `read_one`; null is refused.
template <class ReadOne>
auto list(json::Reader& r, ReadOne&& read_one) -> std::vector<decltype(read_one(r))> {
  std::vector<decltype(read_one(r))> out;
  r.begin_array();
  while (r.next_element()) out.push_back(read_one(r));
  return out;
}

// An unsigned integer that must fit in 32 bits.
inline std::uint32_t u32(json::Reader& r) {
  std::uint64_t v = r.u64();
  if (v > 0xFFFFFFFFull) throw json::Error("number out of range");
  return static_cast<std::uint32_t>(v);
}

// A signed 64-bit integer written without fraction or exponent.
inline std::int64_t i64(json::Reader& r) {
  if (r.peek() != json::Token::Number) throw json::Error("number expected");
  json::Number n = r.number();
  if (n.kind == json::Value::Kind::Signed) return n.i;
  if (n.kind == json::Value::Kind::Unsigned && n.u <= 0x7FFFFFFFFFFFFFFFull) return static_cast<std::int64_t>(n.u);
  throw json::Error("integer out of range");
}

// Writes an optional text as the text or null.
inline void optional_text(json::Writer& w, const std::optional<std::string>& v) {
  if (v) {
    w.string(*v);
  } else {
    w.null();
  }
}

inline void texts(json::Writer& w, const std::vector<std::string>& v) {
  w.begin_array();
  for (const auto& s : v) w.string(s);
  w.end_array();
}

// True when every number inside `v` is finite, so that it can be written as
// JSON. Values read from JSON always are; values built in code may not be.
inline bool writable(const json::Value& v) {
  switch (v.kind()) {
    case json::Value::Kind::Double: return std::isfinite(v.as_double());
    case json::Value::Kind::Array:
      for (const auto& e : v.as_array())
        if (!writable(e)) return false;
      return true;
    case json::Value::Kind::Object:
      for (const auto& m : v.as_object())
        if (!writable(m.value)) return false;
      return true;
    default: return true;
  }
}

// Generic values of the same members.
inline json::Value optional_value(const std::optional<std::string>& v) {
  return v ? json::Value(*v) : json::Value(nullptr);
}

inline json::Value texts_value(const std::vector<std::string>& v) {
  json::Array a;
  a.reserve(v.size());
  for (const auto& s : v) a.emplace_back(s);
  return json::Value(std::move(a));
}

}  // namespace json::form
