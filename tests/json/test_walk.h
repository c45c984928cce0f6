#pragma once
// Test helpers: walk a document through the public Reader interface, token
// by token, the way record readers do, and rebuild it as a Value.

#include <cstdio>
#include <string>
#include <string_view>

#include "json/reader.h"
#include "json/value.h"

namespace json_test {

// A document for a test's trace: printable ASCII as it is, other bytes as
// \xHH, cut after 80 characters.
inline std::string show(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out.size() > 80 ? out.substr(0, 80) + "..." : out;
}

inline json::Value walk(json::Reader& r) {
  switch (r.peek()) {
    case json::Token::Null: r.null(); return json::Value();
    case json::Token::Bool: return json::Value(r.boolean());
    case json::Token::Number: return r.number().to_value();
    case json::Token::String: return json::Value(r.string());
    case json::Token::Array: {
      json::Array a;
      r.begin_array();
      while (r.next_element()) a.push_back(walk(r));
      return json::Value(std::move(a));
    }
    case json::Token::Object: {
      json::Object o;
      std::string key;
      r.begin_object();
      while (r.next_key(key)) o.set(key, walk(r));
      return json::Value(std::move(o));
    }
  }
  return json::Value();
}

// Whole document walked token by token from text; false when refused.
inline bool walk_text(std::string_view doc, json::Value* out = nullptr, int start_depth = 0) {
  try {
    json::TextReader r(doc, start_depth);
    json::Value v = walk(r);
    r.finish();
    if (out) *out = std::move(v);
    return true;
  } catch (const json::Error&) {
    return false;
  }
}

// Whole document consumed with skip(); false when refused.
inline bool skip_text(std::string_view doc, int start_depth = 0) {
  try {
    json::TextReader r(doc, start_depth);
    r.skip();
    r.finish();
    return true;
  } catch (const json::Error&) {
    return false;
  }
}

// Whole document read with value(); false when refused.
inline bool value_text(std::string_view doc, json::Value* out = nullptr, int start_depth = 0) {
  try {
    json::TextReader r(doc, start_depth);
    json::Value v = r.value();
    r.finish();
    if (out) *out = std::move(v);
    return true;
  } catch (const json::Error&) {
    return false;
  }
}

}  // namespace json_test
