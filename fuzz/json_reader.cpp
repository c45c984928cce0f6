// Fuzzes the strict JSON layer: every reading path must give the same
// verdict and the same value, and what the writer produces must read back
// equal. Any disagreement aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/document.h"
#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"

namespace {

// Aborts instead of returning, so the fuzzer records any disagreement as a crash together with the
// input that caused it.
void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "json_reader fuzz: %s\n", what);
    std::abort();
  }
}

// Token-by-token walk through the Reader interface, rebuilding the value.
json::Value walk(json::Reader& r) {
  switch (r.peek()) {
    // null() must still be called, so that the reader moves past the token before the caller peeks
    // again.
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
  // Reached only if peek() gives a token none of the cases name.
  return json::Value();
}

// Members of a top-level object taken as raw spans and read again at their
// depth; other documents read with value().
std::optional<json::Value> read_through_raw(std::string_view doc) {
  try {
    json::TextReader r(doc);
    if (r.peek() != json::Token::Object) {
      // A top-level value that is not an object is read whole; finish() then checks that nothing
      // follows it.
      json::Value v = r.value();
      r.finish();
      return v;
    }
    std::vector<json::Member> members;
    std::string key;
    r.begin_object();
    while (r.next_key(key)) {
      // The depth is taken before raw() moves past the member, so the second reader starts at the
      // nesting level where the span really sits.
      int depth = r.depth();
      std::string_view span = r.raw();
      json::TextReader again(span, depth);
      json::Value v = again.value();
      again.finish();
      members.push_back({key, std::move(v)});
    }
    r.finish();
    return json::Value(json::Object::from_unsorted(std::move(members)));
  } catch (const json::Error&) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view doc(reinterpret_cast<const char*>(data), size);

  // All five readers run over the same input before anything is compared.
  std::optional<json::Value> parsed = json::parse(doc);
  auto walked = json::read_document(doc, [](json::Reader& r) { return walk(r); });
  auto skipped = json::read_document(doc, [](json::Reader& r) {
    r.skip();
    return true;
  });
  auto via_raw = read_through_raw(doc);
  std::optional<json::Document> document = json::Document::parse(doc);

  check(parsed.has_value() == walked.has_value(), "parse and token walk disagree on acceptance");
  check(parsed.has_value() == skipped.has_value(), "parse and skip disagree on acceptance");
  check(parsed.has_value() == via_raw.has_value(), "parse and raw re-read disagree on acceptance");
  check(parsed.has_value() == document.has_value(), "parse and document disagree on acceptance");

  auto bytes = json::read_document(doc, [](json::Reader& r) { return r.bytes(); });
  if (bytes) {
    // bytes() may succeed only on an array, so parse must have accepted one of the same length,
    // each element equal to the value built from that byte.
    check(parsed.has_value() && parsed->is_array(), "bytes accepted what parse refused");
    check(parsed->as_array().size() == bytes->size(), "bytes length differs");
    for (std::size_t i = 0; i < bytes->size(); ++i)
      check(parsed->as_array()[i] == json::Value((*bytes)[i]), "bytes element differs");
  }

  // Past this point the four acceptance checks above guarantee that walked, via_raw and document
  // all hold values.
  if (!parsed) return 0;
  check(*walked == *parsed, "token walk value differs");
  check(*via_raw == *parsed, "raw re-read value differs");

  auto generic = json::read_value(*parsed, [](json::Reader& r) { return walk(r); });
  check(generic && *generic == *parsed, "ValueReader walk differs");
  auto generic_bytes = json::read_value(*parsed, [](json::Reader& r) { return r.bytes(); });
  // The text reader and the value reader must agree on whether the same document is a byte array.
  check(generic_bytes.has_value() == bytes.has_value(), "bytes verdict differs between readers");

  // The compact document reads as the same generic value, directly and
  // through its Reader.
  check(document->root().to_value() == *parsed, "document value differs");
  auto node_walk = json::read_node(document->root(), [](json::Reader& r) { return walk(r); });
  check(node_walk && *node_walk == *parsed, "NodeReader walk differs");
  auto node_bytes = json::read_node(document->root(), [](json::Reader& r) { return r.bytes(); });
  check(node_bytes == generic_bytes, "bytes differ between ValueReader and NodeReader");

  std::string compact = json::write_compact(*parsed);
  auto back = json::parse(compact);
  check(back && *back == *parsed, "compact round trip differs");
  // Writing the re-read value again must give identical text, so compact output depends only on
  // the value.
  check(json::write_compact(*back) == compact, "compact text not stable");
  // Pretty text only has to read back as an equal value; its exact text is not compared.
  auto pretty_back = json::parse(json::write_pretty(*parsed));
  check(pretty_back && *pretty_back == *parsed, "pretty round trip differs");
  return 0;
}
