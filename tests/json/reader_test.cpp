/*
 * Checks the JSON text reader against shared verdict tables. Each document goes through parse, a
 * token-by-token walk, skip() and value(), and all four must accept or refuse it together.
 * Accepted documents must give equal Values, and a ValueReader must walk each one back unchanged.
 * Further tests cover the nesting limit of 127 levels and how a start depth adds to it, integer
 * kinds and rounding of numbers, UTF-8 and escape checks, and repeated keys. They also cover raw
 * spans read again at their depth and the typed Reader conveniences on both text and generic
 * values. A refusal shows up as an empty optional or as a thrown json::Error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "json/reader.h"
#include "json/test_walk.h"
#include "json/value.h"

namespace {

using json::Value;
using json_test::skip_text;
using json_test::value_text;
using json_test::walk_text;

// One document and whether every reading path must accept it.
struct Case {
  std::string doc;
  bool accepted;
};

using json_test::show;

// Every text path must give the same verdict; an accepted document must read
// as the same value on every path, and the ValueReader must walk that value
// back unchanged.
void expect_verdicts(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // show() escapes non-printable bytes, so failures in the UTF-8 and control-character cases
    // stay readable in the trace.
    SCOPED_TRACE(show(c.doc));
    auto parsed = json::parse(c.doc);
    Value walked, valued;
    EXPECT_EQ(parsed.has_value(), c.accepted) << "parse";
    EXPECT_EQ(walk_text(c.doc, &walked), c.accepted) << "token walk";
    EXPECT_EQ(skip_text(c.doc), c.accepted) << "skip";
    EXPECT_EQ(value_text(c.doc, &valued), c.accepted) << "value()";
    // Values are compared only when parse succeeded, so a wrongly refused case is reported by the
    // verdict checks above without dereferencing an empty optional.
    if (c.accepted && parsed) {
      EXPECT_EQ(walked, *parsed);
      EXPECT_EQ(valued, *parsed);
      // walk() makes the same token calls on a ValueReader as on text, so this round trip checks
      // that both reader kinds agree on the value.
      json::ValueReader vr(*parsed);
      EXPECT_EQ(json_test::walk(vr), *parsed);
    }
  }
}

// Opens the given number of empty levels; for example, 3 gives "[[[]]]".
std::string nested_arrays(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Each level is an object with the single key "a", and the innermost value is the scalar 1, which
// opens no level; for example, 2 gives {"a":{"a":1}}.
std::string nested_objects(int levels) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += "{\"a\":";
  s += "1";
  s += std::string(levels, '}');
  return s;
}

// Only space, tab, CR and LF may surround the value, and a document holds exactly one value with
// nothing after it, an embedded NUL included.
TEST(TextReader, WhiteSpaceAndDocumentBoundaries) {
  expect_verdicts({
      {"1", true},
      {" \t\r\n1 \t\r\n", true},
      {"{}\n", true},
      {"[]", true},
      {"\"x\"", true},
      {"", false},
      {" \n", false},
      {"\f1", false},  // form feed is no JSON white space
      {"\v1", false},
      {"1\f", false},
      {"\xC2\xA0"
       "1",
       false},  // no-break space
      {"\xEF\xBB\xBF"
       "1",
       false},  // byte-order mark
      {"\xEF\xBB\xBF{}", false},
      {"1 x", false},
      {"1 2", false},
      {"{} {}", false},
      {"[1]]", false},
      {"{}}", false},
      {std::string("1\0", 2), false},
      {"null,", false},
  });
}

// Commas must sit strictly between items, keys must be double-quoted strings followed by a colon,
// brackets must match, and literals must be spelled exactly in lower case.
TEST(TextReader, Grammar) {
  expect_verdicts({
      {"[1,2,3]", true},
      {"{\"a\":1,\"b\":[true,false,null]}", true},
      {" { \"a\" : [ 1 , { } ] } ", true},
      {"[1,]", false},
      {"[,1]", false},
      {"[1 2]", false},
      {"[", false},
      {"]", false},
      {"[1,2", false},
      {"{", false},
      {"{\"a\":1,}", false},
      {"{,}", false},
      {"{\"a\"}", false},
      {"{\"a\" 1}", false},
      {"{\"a\":}", false},
      {"{1:2}", false},
      {"{'a':1}", false},
      {"{a:1}", false},
      {"{\"a\":1 \"b\":2}", false},
      {"[1}", false},
      {"{\"a\":1]", false},
      {"nul", false},
      {"nulll", false},
      {"True", false},
      {"tru", false},
      {"falsey", false},
      {"\"abc", false},
      {"'abc'", false},
      {"NaN", false},
      {"Infinity", false},
      {"-Infinity", false},
  });
}

// Nesting allows 127 open levels: 127 arrays pass and 128 fail, and one array around 126 objects
// reaches the same 127.
TEST(TextReader, DepthLimit) {
  expect_verdicts({
      {nested_arrays(1), true},
      {nested_arrays(127), true},
      {nested_arrays(128), false},
      {nested_objects(127), true},
      {nested_objects(128), false},
      {"[" + nested_objects(126) + "]", true},
      {"[" + nested_objects(127) + "]", false},
  });
  // Counting from a start depth, for documents read again from within
  // another one.
  EXPECT_TRUE(walk_text(nested_arrays(126), nullptr, 1));
  // The start depth adds to the levels the document opens: 1 plus 126 is 127 and passes, while 1
  // plus 127 fails. Below, 100 plus 27 passes and 100 plus 28 fails, for skip() and value() alike.
  EXPECT_FALSE(walk_text(nested_arrays(127), nullptr, 1));
  EXPECT_TRUE(skip_text(nested_arrays(27), 100));
  EXPECT_FALSE(skip_text(nested_arrays(28), 100));
  EXPECT_FALSE(value_text(nested_arrays(28), nullptr, 100));
  EXPECT_TRUE(value_text("1", nullptr, 127));  // scalars open no level
  // An empty array still opens one level, so from start depth 127 it reaches 128 and is refused.
  EXPECT_FALSE(value_text("[]", nullptr, 127));
}

// Integers that fit keep an integer kind: unsigned up to the uint64 maximum and signed down to the
// int64 minimum, while one past either end becomes a double. Results that underflow round to zero
// with their sign kept, but overflow past the double range is refused rather than read as
// infinity.
TEST(TextReader, Numbers) {
  constexpr auto u64max = std::numeric_limits<std::uint64_t>::max();
  constexpr auto i64min = std::numeric_limits<std::int64_t>::min();
  struct NumberCase {
    std::string doc;
    Value expected;
  };
  const std::vector<NumberCase> accepted = {
      {"0", Value(0)},
      {"7", Value(7)},
      {"18446744073709551615", Value(u64max)},
      {"18446744073709551616", Value(18446744073709551616.0)},
      {"-1", Value(-1)},
      {"-9223372036854775808", Value(static_cast<long long>(i64min))},
      {"-9223372036854775809", Value(-9223372036854775809.0)},
      {"-18446744073709551616", Value(-18446744073709551616.0)},
      {"-0", Value(-0.0)},
      {"1.0", Value(1.0)},
      {"1e3", Value(1000.0)},
      {"1E3", Value(1000.0)},
      {"1e+3", Value(1000.0)},
      {"1e-3", Value(0.001)},
      {"-1.5e2", Value(-150.0)},
      {"0.0e0", Value(0.0)},
      {"0e999999999999999999999", Value(0.0)},
      {"5e-324", Value(5e-324)},
      {"1.7976931348623157e308", Value(1.7976931348623157e308)},
      {"1e-400", Value(0.0)},
      {"2e-324", Value(0.0)},
      {"-1e-400", Value(-0.0)},
      {"0." + std::string(400, '0') + "1", Value(0.0)},
      {"1" + std::string(400, '0') + "e-400", Value(1.0)},
      {"0.1", Value(0.1)},
  };
  for (const auto& c : accepted) {
    SCOPED_TRACE(show(c.doc));
    auto v = json::parse(c.doc);
    ASSERT_TRUE(v.has_value());
    // Kind is checked apart from equality, so a wrong kind is reported as such.
    EXPECT_EQ(v->kind(), c.expected.kind());
    EXPECT_EQ(*v, c.expected);
    if (c.expected.is_double()) {
      // The sign bit is compared on its own, so cases such as -0 and -1e-400 prove that the
      // negative zero is kept.
      EXPECT_EQ(std::signbit(v->as_double()), std::signbit(c.expected.as_double()));
    }
  }
  std::vector<Case> table;
  // Every accepted number also joins the verdict table, so the other three paths must agree with
  // parse on it.
  for (const auto& c : accepted) table.push_back({c.doc, true});
  for (std::string bad : {"1e400", "-1e400", "1.8e308", "1e999999999999999999",
                          "01",    "-01",    "00",      "+1",
                          ".5",    "-.5",    "1.",      "1.e3",
                          "-",     "1e",     "1e+",     "1e-",
                          "0x10",  "1_000",  "--1",     "- 1",
                          "1.5.2"})
    table.push_back({bad, false});
  table.push_back({std::string(400, '9'), false});  // beyond double range
  // Overflow is refused inside an array as well, not only at the top level.
  table.push_back({"[1e400]", false});
  expect_verdicts(table);
}

// Strings must be well-formed UTF-8 wherever the bytes appear: at the end of input, just before
// the closing quote, inside a key, or after a long run of plain bytes.
TEST(TextReader, Utf8) {
  expect_verdicts({
      {"\"\xC3\xA9\"", true},                  // é
      {"\"\xE4\xB8\xAD\xE6\x96\x87\"", true},  // 中文
      {"\"\xF0\x9F\x98\x80\"", true},          // U+1F600
      {"\"\xF4\x8F\xBF\xBF\"", true},          // U+10FFFF
      {"\"\xEF\xBF\xBF\"", true},              // U+FFFF
      {"\"\xED\x9F\xBF\"", true},              // U+D7FF
      {"\"\xEE\x80\x80\"", true},              // U+E000
      {"\"\x7F\"", true},
      {"\"\xC0\x80\"", false},          // overlong NUL
      {"\"\xC1\xBF\"", false},          // overlong
      {"\"\xE0\x80\x80\"", false},      // overlong
      {"\"\xE0\x9F\xBF\"", false},      // overlong
      {"\"\xF0\x80\x80\x80\"", false},  // overlong
      {"\"\xF0\x8F\xBF\xBF\"", false},  // overlong
      {"\"\xED\xA0\x80\"", false},      // U+D800 encoded
      {"\"\xED\xBF\xBF\"", false},      // U+DFFF encoded
      {"\"\xF4\x90\x80\x80\"", false},  // above U+10FFFF
      {"\"\xF5\x80\x80\x80\"", false},
      {"\"\xFF\"", false},
      {"\"\x80\"", false},  // lone continuation byte
      {"\"\xC3\"", false},  // truncated before the quote
      {"\"\xE4\xB8\"", false},
      {"\"\xF0\x9F\x98\"", false},
      {"\"\xC3", false},  // truncated at end of input
      {"\"\xE4\xB8", false},
      {"\"\xC3\x28\"", false},      // bad continuation
      {"{\"\xC3\x28\":1}", false},  // same in a key
      {"{\"\xC3\xA9\":1}", true},
      {"\"abcdefghijklmnop\xFF"
       "abcdefgh\"",
       false},  // inside a long run
  });
}

TEST(TextReader, EscapesAndSurrogates) {
  struct EscapeCase {
    std::string doc;
    std::string text;
  };
  const std::vector<EscapeCase> accepted = {
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9\u00E9")", "A\xC3\xA9\xC3\xA9"},
      {R"("\u4e2d")", "\xE4\xB8\xAD"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
      {R"("\udbff\udfff")", "\xF4\x8F\xBF\xBF"},
      {R"("\u0000")", std::string("\0", 1)},
      {R"("a\u001fb")",
       "a\x1F"
       "b"},
      {R"("plain text, long enough for the fast path")", "plain text, long enough for the fast path"},
  };
  for (const auto& c : accepted) {
    SCOPED_TRACE(c.doc);
    auto v = json::parse(c.doc);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->as_string(), c.text);
  }
  std::vector<Case> table;
  for (const auto& c : accepted) table.push_back({c.doc, true});
  for (std::string bad :
       {R"("\ud800")", R"("\udc00")", R"("\udfff")", R"("\ud800\u0041")", R"("\ud800\ud800")", R"("\ud800x")",
        R"("\ud800\")", R"("\ud800\n")", R"("\ude00\ud83d")", R"("\uZZZZ")", R"("\u12")", R"("\u12G4")", R"("\x41")",
        R"("\a")", R"("\'")", R"("\U0041")", R"("\)", R"("\u)", R"("\ud83d\ude0)"})
    table.push_back({bad, false});
  // A lone surrogate is refused in a key too.
  table.push_back({R"({"\ud800":1})", false});
  expect_verdicts(table);
}

TEST(TextReader, ControlCharactersInStrings) {
  std::vector<Case> table;
  // Each of the 32 bytes below 0x20 is refused when it appears raw inside a string, while 0x7F
  // below is accepted.
  for (int c = 0; c < 0x20; ++c) table.push_back({std::string("\"a") + static_cast<char>(c) + "b\"", false});
  table.push_back({"{\"a\tb\":1}", false});
  table.push_back(
      {"\"a\x7F"
       "b\"",
       true});
  expect_verdicts(table);
}

TEST(TextReader, RepeatedKeys) {
  // The generic value keeps the value given last.
  auto v = json::parse(R"({"b":1,"a":2,"a":3})");
  ASSERT_TRUE(v);
  ASSERT_EQ(v->as_object().size(), 2u);
  EXPECT_EQ(*v->find("a"), Value(3));
  EXPECT_EQ(*v->find("b"), Value(1));
  EXPECT_EQ(v->as_object().members()[0].key, "a");  // sorted

  auto nested = json::parse(R"({"x":{"k":1,"k":{"z":true}}})");
  ASSERT_TRUE(nested);
  // The later value of the repeated key, an object, replaces the earlier scalar whole, so the
  // nested lookup finds z.
  EXPECT_EQ(*nested->find("x")->find("k")->find("z"), Value(true));

  // The token interface reports the repeat so record readers can refuse it.
  json::TextReader r(R"({"a":1,"a":2})");
  std::vector<std::string> keys;
  std::string key;
  r.begin_object();
  // next_key yields each key as written, repeats included; its value is consumed with skip()
  // before the next key is asked for.
  while (r.next_key(key)) {
    keys.push_back(key);
    r.skip();
  }
  // finish() is reached only after the closing brace has been consumed by the last next_key call.
  r.finish();
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "a"}));
}

TEST(TextReader, RawSpanReadAgainAtItsDepth) {
  std::string doc = R"({"a" : { "b" : [1, 2] } , "c":3})";
  json::TextReader r(doc);
  std::string key;
  r.begin_object();
  ASSERT_TRUE(r.next_key(key));
  // After next_key the depth is 1, the level of the enclosing object. Handing it to the second
  // reader with the span makes that reader count nesting from the same place.
  int depth = r.depth();
  EXPECT_EQ(depth, 1);
  // raw() consumes the member's value and returns its exact text, with inner spaces kept and the
  // spaces around it left out.
  std::string_view span = r.raw();
  EXPECT_EQ(span, R"({ "b" : [1, 2] })");
  ASSERT_TRUE(r.next_key(key));
  EXPECT_EQ(key, "c");
  EXPECT_EQ(r.u64(), 3u);
  EXPECT_FALSE(r.next_key(key));
  r.finish();

  json::TextReader again(span, depth);
  EXPECT_EQ(again.value(), *json::parse(R"({"b":[1,2]})"));
  again.finish();

  // A raw value checks like any other, and its depth still counts when read
  // again at its place.
  EXPECT_FALSE(json::read_document(R"({"a":[1,}")", [](json::Reader& rd) {
    auto& tr = static_cast<json::TextReader&>(rd);
    std::string k;
    tr.begin_object();
    while (tr.next_key(k)) tr.raw();
    // This return is never reached: raw() must throw on the malformed array, and read_document
    // turns the throw into an empty result.
    return 0;
  }));
  // Nesting 126 arrays in one more array makes 127 levels. The inner span read again from depth 1
  // reaches 127 and passes, but wrapped once more it reaches 128 and fails.
  std::string deep = "[" + nested_arrays(126) + "]";
  json::TextReader outer(deep);
  outer.begin_array();
  ASSERT_TRUE(outer.next_element());
  std::string_view inner = outer.raw();
  EXPECT_FALSE(outer.next_element());
  outer.finish();
  EXPECT_TRUE(skip_text(inner, 1));
  EXPECT_FALSE(skip_text("[" + std::string(inner) + "]", 1));
}

// bytes() reads an array of plain integers from 0 to 255. It refuses negatives including -0,
// fractions, exponents, leading zeros, other tokens, nested arrays and malformed lists, and both
// reader kinds must agree.
TEST(Reader, BytesOnBothReaders) {
  struct BytesCase {
    std::string doc;
    bool accepted;
    std::vector<std::uint8_t> bytes;
  };
  const std::vector<BytesCase> cases = {
      {"[]", true, {}},
      {" [ ] ", true, {}},
      {"[0]", true, {0}},
      {"[0,1,9,10,99,100,255]", true, {0, 1, 9, 10, 99, 100, 255}},
      {" [ 1 ,\n2\t] ", true, {1, 2}},
      {"[256]", false, {}},
      {"[1000]", false, {}},
      {"[-1]", false, {}},
      {"[-0]", false, {}},
      {"[1.0]", false, {}},
      {"[1e2]", false, {}},
      {"[01]", false, {}},
      {"[\"a\"]", false, {}},
      {"[null]", false, {}},
      {"[true]", false, {}},
      {"[[1]]", false, {}},
      {"[1,]", false, {}},
      {"[,1]", false, {}},
      {"[1 2]", false, {}},
      {"[1", false, {}},
      {"[1,", false, {}},
      {"{}", false, {}},
      {"\"\"", false, {}},
      {"1", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    auto text = json::read_document(c.doc, [](json::Reader& r) { return r.bytes(); });
    EXPECT_EQ(text.has_value(), c.accepted);
    if (text) {
      EXPECT_EQ(*text, c.bytes);
    }
    // The same list given as a generic value.
    if (auto v = json::parse(c.doc)) {
      // Only documents that parse accepts reach this point; the generic reader must still refuse
      // the same non-byte contents, such as [256] or [1.0].
      auto generic = json::read_value(*v, [](json::Reader& r) { return r.bytes(); });
      EXPECT_EQ(generic.has_value(), c.accepted);
      if (generic) {
        EXPECT_EQ(*generic, c.bytes);
      }
    }
  }
  // A byte list is a level of nesting like any other.
  EXPECT_TRUE(json::read_document("[1]", [](json::Reader& r) { return r.bytes(); }));
  // A start depth of 127 leaves no room for the array that bytes() opens, so bytes() throws here.
  json::TextReader at_limit("[1]", 127);
  EXPECT_THROW(at_limit.bytes(), json::Error);
  // Followed by more members.
  auto both = json::read_document(R"({"n":[1,2],"m":3})", [](json::Reader& r) {
    std::string k;
    std::vector<std::uint8_t> n;
    std::uint64_t m = 0;
    r.begin_object();
    // Each announced value is consumed by bytes() or u64() before the next key is asked for, which
    // shows that bytes() leaves the reader just after the array.
    while (r.next_key(k)) {
      if (k == "n")
        n = r.bytes();
      else
        m = r.u64();
    }
    return std::make_pair(n, m);
  });
  ASSERT_TRUE(both);
  EXPECT_EQ(both->first, (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(both->second, 3u);
}

// u64() accepts only a non-negative integer token within 64 bits; strings, -0, fractions and
// exponents are refused even when the value would fit.
TEST(Reader, Conveniences) {
  auto u64 = [](const std::string& doc) { return json::read_document(doc, [](json::Reader& r) { return r.u64(); }); };
  EXPECT_EQ(u64("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(u64("0"), 0u);
  for (std::string bad : {"-1", "-0", "1.0", "1e3", "18446744073709551616", "\"5\"", "null", "true", "[1]"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(u64(bad));
    auto v = json::parse(bad);
    if (v) {
      // The same refusal must hold on the generic value of each document that parse accepts.
      EXPECT_FALSE(json::read_value(*v, [](json::Reader& r) { return r.u64(); }));
    }
  }

  auto opt = [](const std::string& doc) {
    return json::read_document(doc, [](json::Reader& r) { return r.optional_string(); });
  };
  // The outer optional is empty only on failure; null gives an empty inner optional, and an empty
  // string stays distinct from null.
  EXPECT_EQ(opt("null"), std::optional<std::optional<std::string>>(std::optional<std::string>()));
  EXPECT_EQ(opt("\"\""), std::optional<std::optional<std::string>>(std::string()));
  EXPECT_EQ(opt("\"x\""), std::optional<std::optional<std::string>>(std::string("x")));
  EXPECT_FALSE(opt("1"));
  EXPECT_FALSE(opt("[]"));

  auto strs = [](const std::string& doc) {
    return json::read_document(doc, [](json::Reader& r) { return r.strings(); });
  };
  EXPECT_EQ(strs("[\"a\", \"b\"]"), std::optional(std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(strs("[]"), std::optional(std::vector<std::string>{}));
  // strings() needs an array whose every element is a string, so one number or null anywhere
  // refuses the whole list.
  EXPECT_FALSE(strs("[\"a\",1]"));
  EXPECT_FALSE(strs("[null]"));
  EXPECT_FALSE(strs("\"a\""));
}

// Each typed read must succeed on its own token kind only. reads and docs are listed in the same
// order, so success is expected exactly on the diagonal i == j of the 6 by 6 grid, on text and on
// generic values alike.
TEST(Reader, TypedReadsRefuseOtherTokens) {
  using Read = void (*)(json::Reader&);
  const std::vector<std::pair<std::string, Read>> reads = {
      {"null", [](json::Reader& r) { r.null(); }},
      {"boolean", [](json::Reader& r) { r.boolean(); }},
      {"string", [](json::Reader& r) { r.string(); }},
      {"number", [](json::Reader& r) { r.number(); }},
      {"object",
       [](json::Reader& r) {
         std::string k;
         r.begin_object();
         while (r.next_key(k)) r.skip();
       }},
      {"array",
       [](json::Reader& r) {
         r.begin_array();
         while (r.next_element()) r.skip();
       }},
  };
  const std::vector<std::string> docs = {"null", "true", "\"s\"", "1", "{}", "[]"};
  for (std::size_t i = 0; i < reads.size(); ++i) {
    for (std::size_t j = 0; j < docs.size(); ++j) {
      SCOPED_TRACE(reads[i].first + " on " + docs[j]);
      auto text = json::read_document(docs[j], [&](json::Reader& r) {
        reads[i].second(r);
        return true;
      });
      auto generic = json::read_value(*json::parse(docs[j]), [&](json::Reader& r) {
        reads[i].second(r);
        return true;
      });
      EXPECT_EQ(text.has_value(), i == j);
      EXPECT_EQ(generic.has_value(), i == j);
    }
  }
}

TEST(ValueReader, WalksObjectsInSortedOrder) {
  Value v = *json::parse(R"({"b":[1,"x"],"a":null,"c":{"z":1.5,"y":-2}})");
  json::ValueReader r(v);
  std::string key;
  std::vector<std::string> keys;
  r.begin_object();
  while (r.next_key(key)) {
    keys.push_back(key);
    if (key == "a") {
      // peek() reports the token without consuming it, and null() then consumes it.
      EXPECT_EQ(r.peek(), json::Token::Null);
      r.null();
    } else if (key == "b") {
      r.begin_array();
      ASSERT_TRUE(r.next_element());
      EXPECT_EQ(r.u64(), 1u);
      ASSERT_TRUE(r.next_element());
      EXPECT_EQ(r.string(), "x");
      EXPECT_FALSE(r.next_element());
    } else {
      // value() returns the whole member, equal to the object parsed from its sorted form.
      EXPECT_EQ(r.value(), *json::parse(R"({"y":-2,"z":1.5})"));
    }
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c"}));
  // The root is consumed once.
  EXPECT_THROW(r.skip(), json::Error);

  // A member announced but not consumed is a failure of the next step.
  json::ValueReader lazy(v);
  lazy.begin_object();
  ASSERT_TRUE(lazy.next_key(key));
  // The first key's value was never read, so asking for the next key throws instead of passing
  // over it.
  EXPECT_THROW(lazy.next_key(key), json::Error);
}

}  // namespace
