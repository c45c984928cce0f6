// The compact document against the generic-value tree: every document must
// get the same verdict from json::Document::parse as from json::parse, read
// back as the same value, and NodeReader must behave step by step like
// ValueReader over that value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "json/document.h"
#include "json/reader.h"
#include "json/test_document.h"
#include "json/test_walk.h"
#include "json/value.h"
#include "json/writer.h"

namespace {

using json::Value;

using json_test::show;

// One reader step by number; the log tells what it gave or that it threw.
std::string step(json::Reader& r, int op) {
  try {
    std::string key;
    switch (op) {
      case 0: return "peek " + std::to_string(static_cast<int>(r.peek()));
      case 1: r.null(); return "null";
      case 2: return r.boolean() ? "true" : "false";
      case 3: return "string " + r.string();
      case 4: return "number " + json::write_compact(r.number().to_value());
      case 5: r.begin_object(); return "{";
      case 6: return r.next_key(key) ? "key " + key : "}";
      case 7: r.begin_array(); return "[";
      case 8: return r.next_element() ? "element" : "]";
      case 9: return "value " + json::write_compact(r.value());
      case 10: r.skip(); return "skip";
      default: return "bytes " + std::to_string(r.bytes().size());
    }
  } catch (const json::Error&) {
    return "error";
  } catch (const std::logic_error&) {
    return "misuse";
  }
}

// The full comparison for one document.
void expect_same(std::string_view doc) {
  SCOPED_TRACE(show(doc));
  std::optional<Value> tree = json::parse(doc);
  std::optional<json::Document> document = json::Document::parse(doc);
  ASSERT_EQ(document.has_value(), tree.has_value()) << "verdicts differ";
  if (!tree) return;
  const json::Node root = document->root();
  EXPECT_EQ(root.to_value(), *tree);
  {
    json::NodeReader nodes(root);
    EXPECT_EQ(json_test::walk(nodes), *tree);
  }
  EXPECT_EQ(json::read_node(root, [](json::Reader& r) { return r.bytes(); }),
            json::read_value(*tree, [](json::Reader& r) { return r.bytes(); }));
  // Lookups of every key, given or not, see the value given last.
  if (tree->is_object()) {
    for (json::NodeMember m : root.members()) {
      std::optional<json::Node> found = root.find(m.key);
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(found->to_value(), *tree->find(m.key));
    }
    EXPECT_FALSE(root.find("\x01no such key").has_value());
  }
}

// Steps taken in the same order on both readers, mistakes included, give
// the same log.
void expect_same_steps(std::string_view doc, std::mt19937& random) {
  std::optional<Value> tree = json::parse(doc);
  std::optional<json::Document> document = json::Document::parse(doc);
  if (!tree || !document) return;
  for (int run = 0; run < 20; ++run) {
    json::ValueReader values(*tree);
    json::NodeReader nodes(document->root());
    std::string log;
    for (int i = 0; i < 40; ++i) {
      int op = static_cast<int>(random() % 12);
      std::string a = step(values, op);
      std::string b = step(nodes, op);
      log += a + "\n";
      ASSERT_EQ(b, a) << show(doc) << "\nafter\n" << log;
    }
  }
}

std::vector<std::string> corpus_files() {
  std::vector<std::string> docs;
  const char* source = std::getenv("CORVANTA_SOURCE_DIR");
  if (source == nullptr) return docs;
  std::filesystem::path root = std::filesystem::path(source) / "fuzz" / "corpus";
  if (!std::filesystem::exists(root)) return docs;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    docs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return docs;
}

// Random documents: every kind of value, keys repeated and out of order,
// escapes, numbers at the edges of their kinds, and now and then nesting past
// the limit.
class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  std::string document() {
    std::string out;
    value(out, 0);
    return out;
  }

 private:
  unsigned pick(unsigned n) { return static_cast<unsigned>(random_() % n); }

  void space(std::string& out) {
    static const char* const spaces[] = {"", "", "", " ", "\n", "\t", "\r\n "};
    out += spaces[pick(7)];
  }

  void text(std::string& out) {
    static const char* const pieces[] = {"a",       "b",
                                         "ab",      "",
                                         "\\n",     "\\\"",
                                         "\\u00e9", "\\ud83d\\ude00",
                                         "é",       "文",
                                         "\\/",     "\\u0000",
                                         "k",       "\xf0\x9f\x98\x80"};
    out += '"';
    for (unsigned i = pick(4); i > 0; --i) out += pieces[pick(14)];
    out += '"';
  }

  void number(std::string& out) {
    static const char* const numbers[] = {"0",
                                          "7",
                                          "255",
                                          "256",
                                          "-0",
                                          "-1",
                                          "1.0",
                                          "1e3",
                                          "-2.5E-3",
                                          "1152921504606846975",  // 2^60 - 1, the largest kept in the word
                                          "1152921504606846976",  // 2^60
                                          "18446744073709551615",
                                          "18446744073709551616",
                                          "-9223372036854775808",
                                          "-9223372036854775809",
                                          "1e400",
                                          "1e-400",
                                          "0.000000000000000000000000001"};
    out += numbers[pick(18)];
  }

  void value(std::string& out, int depth) {
    space(out);
    unsigned kind = depth > 6 ? pick(5) : pick(8);
    if (depth >= 6 && pick(40) == 0) {
      // Nesting right at the limit or one past it.
      int levels = 127 - depth - 1 + static_cast<int>(pick(3));
      out += std::string(static_cast<std::size_t>(std::max(levels, 0)), '[');
      out += std::string(static_cast<std::size_t>(std::max(levels, 0)), ']');
      space(out);
      return;
    }
    switch (kind) {
      case 0: out += "null"; break;
      case 1: out += pick(2) ? "true" : "false"; break;
      case 2:
      case 3: number(out); break;
      case 4: text(out); break;
      case 5:
      case 6: {
        out += '{';
        for (unsigned i = 0, n = pick(6); i < n; ++i) {
          if (i) out += ',';
          space(out);
          text(out);
          space(out);
          out += ':';
          value(out, depth + 1);
        }
        space(out);
        out += '}';
        break;
      }
      default: {
        out += '[';
        for (unsigned i = 0, n = pick(6); i < n; ++i) {
          if (i) out += ',';
          value(out, depth + 1);
        }
        space(out);
        out += ']';
      }
    }
    space(out);
  }

  std::mt19937 random_;
};

// A document broken in one place: a byte changed, dropped or doubled.
std::string mutated(std::string doc, std::mt19937& random) {
  if (doc.empty()) return doc;
  std::size_t at = random() % doc.size();
  static const char bytes[] = {'"', '\\', ',', ':', '[', ']',    '{',    '}',
                               '-', '.',  'e', '0', ' ', '\x01', '\xc3', '\xff'};
  switch (random() % 3) {
    case 0: doc[at] = bytes[random() % sizeof bytes]; break;
    case 1: doc.erase(at, 1); break;
    default: doc.insert(at, 1, doc[at]);
  }
  return doc;
}

TEST(Document, EdgeCases) {
  const std::vector<std::string> docs = {
      // Boundaries and white space.
      "",
      " ",
      "0",
      " 0 ",
      "\t\r\n[]\n",
      "0 0",
      "\xef\xbb\xbf{}",
      "[] x",
      "nul",
      "nulll",
      "truefalse",
      // Grammar.
      "[1,]",
      "[,1]",
      "[1 2]",
      "{\"a\":1,}",
      "{,}",
      "{\"a\" 1}",
      "{\"a\":}",
      "{1:2}",
      "[",
      "{\"a\":1",
      "\"abc",
      // Numbers of every kind, at the edges of the word and of each kind.
      "[0,-0,0.0,-0.0,1e0,1E+2,1e-2,01,-,+1,.5,1.,1e,2e+]",
      "1152921504606846975",
      "1152921504606846976",
      "18446744073709551615",
      "18446744073709551616",
      "-9223372036854775808",
      "-9223372036854775809",
      "1e309",
      "-1e309",
      "1e-400",
      "[1.7976931348623157e308,5e-324]",
      // Texts: escapes, surrogates, UTF-8 and control characters.
      R"(["\u00e9","\ud83d\ude00","\ud83d","\ude00x","\/\b\f\n\r\t\"\\","\x"])",
      "\"\\ud83d\\ude00\"",
      "\"\\ud800\\u0041\"",
      "\"\xc3\xa9\"",
      "\"\xc3\x28\"",
      "\"\xed\xa0\x80\"",
      "\"\xf4\x90\x80\x80\"",
      "\"\x1f\"",
      "\"a\x7f\"",
      // Objects: repeated keys, keys out of order, escaped keys equal to plain ones.
      R"({"b":1,"a":2,"a":3})",
      R"({"a":{"x":1},"a":[2]})",
      R"({"\u0061":1,"a":2,"b":{"b":1,"b":null}})",
      R"({"":0,"":1})",
      R"({"a":1,"b":2,"c":3})",
      R"({"c":1,"b":2,"a":3})",
      // Depth.
      std::string(127, '[') + std::string(127, ']'),
      std::string(128, '[') + std::string(128, ']'),
  };
  for (const std::string& doc : docs) expect_same(doc);
}

TEST(Document, FuzzCorpora) {
  std::vector<std::string> docs = corpus_files();
  ASSERT_FALSE(docs.empty()) << "no corpus found under CORVANTA_SOURCE_DIR";
  std::mt19937 random(7);
  for (const std::string& doc : docs) {
    expect_same(doc);
    expect_same_steps(doc, random);
  }
}

TEST(Document, GeneratedAndBrokenDocuments) {
  Generator generate(2024);
  std::mt19937 random(11);
  for (int i = 0; i < 3000; ++i) {
    std::string doc = generate.document();
    expect_same(doc);
    if (i % 10 == 0) expect_same_steps(doc, random);
    for (int j = 0; j < 3; ++j) expect_same(mutated(doc, random));
  }
}

// Documents larger than the first block of the tape and of the decoded
// texts, so that both grow while parsing.
TEST(Document, LargeDocumentsGrowTheirBuffers) {
  std::string doc = "{\"list\":[";
  for (int i = 0; i < 200000; ++i) {
    if (i) doc += ',';
    doc += std::to_string(i % 3 == 0 ? i : -i);
    doc += ",\"t\\u00e9xt ";
    doc += std::to_string(i);
    doc += '"';
  }
  doc += "],\"end\":true}";
  expect_same(doc);
  json_test::Parsed parsed(doc);
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed.root().find("list")->size(), 400000u);
  EXPECT_EQ(parsed.root().find("list")->to_value().as_array()[399999].as_string(), "téxt 199999");
}

TEST(Node, Accessors) {
  json_test::Parsed parsed(R"({"t":"plain","e":"a\"b","n":-3,"u":42,"d":1.5,"l":[1,[2],{}],"o":{"k":null}})");
  ASSERT_TRUE(parsed.ok());
  json::Node root = parsed.root();
  EXPECT_EQ(root.size(), 7u);
  EXPECT_EQ(root.find("t")->as_string(), "plain");
  EXPECT_EQ(root.find("e")->as_string(), "a\"b");
  EXPECT_EQ(root.find("n")->number().i, -3);
  EXPECT_EQ(root.find("u")->number().u, 42u);
  EXPECT_EQ(root.find("d")->number().kind, Value::Kind::Double);
  std::vector<json::Token> tokens;
  for (json::Node e : root.find("l")->elements()) tokens.push_back(e.token());
  EXPECT_EQ(tokens, (std::vector<json::Token>{json::Token::Number, json::Token::Array, json::Token::Object}));
  EXPECT_TRUE(root.find("o")->find("k")->is_null());
  EXPECT_FALSE(root.find("l")->find("k").has_value());
  // A node of its own is null.
  EXPECT_TRUE(json::Node().is_null());
  EXPECT_EQ(json::Node().to_value(), Value());
}

}  // namespace
