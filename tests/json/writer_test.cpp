/*
 * Tests the JSON writer's text output and checks that the reader reads each result back to the
 * same value. The free functions `append_quoted`, `format_double`, `write_compact` and
 * `write_pretty` are checked directly. The streaming `Writer` is driven call by call, which covers
 * key order, byte lists, nesting depth and misuse. Most cases pass the written text back through
 * `parse` or `read_document`, so each format is checked from both directions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"

namespace {

using json::Value;

// Members may be given in any order, and the written object still lists its keys sorted:
// CompactForm builds b, a, c, d and expects a, b, c, d.
Value obj(std::vector<json::Member> members) { return Value(json::Object::from_unsorted(std::move(members))); }

TEST(Writer, StringEscapes) {
  struct Case {
    std::string text;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"plain", R"("plain")"},
      {"\"", R"("\"")"},
      {"\\", R"("\\")"},
      {"/", R"("/")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\0", 1), R"("\u0000")"},
      {"\x01", R"("\u0001")"},
      {"\x0B", R"("\u000b")"},
      {"\x1F", R"("\u001f")"},
      {"\x1B[0m", R"("\u001b[0m")"},
      {"\x7F", "\"\x7F\""},
      {" ", R"(" ")"},
      {"\xE4\xB8\xAD\xE6\x96\x87 caf\xC3\xA9", "\"\xE4\xB8\xAD\xE6\x96\x87 caf\xC3\xA9\""},
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"\xE2\x80\xA8", "\"\xE2\x80\xA8\""},  // U+2028 as it is
      {"a\"b\\c\nd", R"("a\"b\\c\nd")"},
  };
  // Each case is checked three ways: the low-level appender, a whole string Value, and a parse
  // back to the original bytes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    std::string out;
    json::append_quoted(out, c.text);
    EXPECT_EQ(out, c.written);
    EXPECT_EQ(json::write_compact(Value(c.text)), c.written);
    auto back = json::parse(c.written);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->as_string(), c.text);
  }
}

TEST(Writer, Doubles) {
  struct Case {
    double d;
    std::string written;
  };
  // A double always carries a fraction or an exponent, so it reads back as a double. Plain
  // notation runs from 0.000001 up to 1e20, and outside that range exponents appear, such as 1e-7
  // and 1e+21. The digits are the shortest that round-trip, so 2^64 prints as
  // 18446744073709552000.0. The literal 9007199254740993.0 already rounds to 2^53, which is why it
  // prints ...992.0.
  const std::vector<Case> cases = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {-1.0, "-1.0"},
      {0.1, "0.1"},
      {1.5, "1.5"},
      {-150.25, "-150.25"},
      {100.0, "100.0"},
      {1e20, "100000000000000000000.0"},
      {123456789012345680000.0, "123456789012345680000.0"},
      {1e21, "1e+21"},
      {1.5e300, "1.5e+300"},
      {1e300, "1e+300"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {0.000001, "0.000001"},
      {1e-7, "1e-7"},
      {1.25e-7, "1.25e-7"},
      {0.30000000000000004, "0.30000000000000004"},
      {18446744073709551616.0, "18446744073709552000.0"},
      {9007199254740993.0, "9007199254740992.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(json::format_double(c.d), c.written);
    EXPECT_EQ(json::write_compact(Value(c.d)), c.written);
    auto back = json::parse(c.written);
    ASSERT_TRUE(back);
    ASSERT_TRUE(back->is_double());
    EXPECT_EQ(back->as_double(), c.d);
    // Equality alone cannot tell -0.0 from 0.0; the sign bit shows the minus survived the round
    // trip.
    EXPECT_EQ(std::signbit(back->as_double()), std::signbit(c.d));
  }
  // JSON has no spelling for infinity or NaN, so formatting them is a logic error rather than a
  // silent substitution.
  EXPECT_THROW(json::format_double(std::numeric_limits<double>::infinity()), std::logic_error);
  EXPECT_THROW(json::format_double(std::numeric_limits<double>::quiet_NaN()), std::logic_error);
}

// Integers print with no fraction across the full uint64 and int64 ranges, including the int64
// minimum.
TEST(Writer, Integers) {
  EXPECT_EQ(json::write_compact(Value(0)), "0");
  EXPECT_EQ(json::write_compact(Value(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
  EXPECT_EQ(json::write_compact(Value(static_cast<long long>(std::numeric_limits<std::int64_t>::min()))),
            "-9223372036854775808");
  EXPECT_EQ(json::write_compact(Value(-1)), "-1");
}

TEST(Writer, CompactForm) {
  Value v = obj({{"b", Value(json::Array{Value(1), Value(nullptr), Value(true), Value(false)})},
                 {"a", Value("x")},
                 {"c", obj({})},
                 {"d", Value(json::Array{})}});
  // Compact output has no whitespace at all, and empty containers are written as {} and [].
  EXPECT_EQ(json::write_compact(v), R"({"a":"x","b":[1,null,true,false],"c":{},"d":[]})");
}

TEST(Writer, PrettyForm) {
  Value v = obj({{"list", Value(json::Array{Value(1), obj({{"k", Value("v")}}), Value(json::Array{})})},
                 {"empty", obj({})},
                 {"n", Value(1.5)}});
  // Pretty output indents two spaces per level and puts ": " after each key. Empty containers stay
  // on one line, and there is no trailing newline.
  EXPECT_EQ(json::write_pretty(v),
            "{\n"
            "  \"empty\": {},\n"
            "  \"list\": [\n"
            "    1,\n"
            "    {\n"
            "      \"k\": \"v\"\n"
            "    },\n"
            "    []\n"
            "  ],\n"
            "  \"n\": 1.5\n"
            "}");
  EXPECT_EQ(json::write_pretty(Value(json::Array{})), "[]");
  EXPECT_EQ(json::write_pretty(obj({})), "{}");
  EXPECT_EQ(json::write_pretty(Value("s")), "\"s\"");
  EXPECT_EQ(json::write_pretty(Value(json::Array{Value(json::Array{Value(json::Array{})})})), "[\n  [\n    []\n  ]\n]");
}

TEST(Writer, StreamsKeysInTheOrderGiven) {
  std::string out;
  // The second argument selects pretty layout; the expected text below shows the two-space
  // indentation.
  json::Writer w(out, true);
  w.begin_object();
  w.key("zeta");
  w.u64(1);
  w.key("alpha");
  w.begin_array();
  w.i64(-2);
  w.f64(2.0);
  w.string("x");
  w.end_array();
  w.key("bytes");
  w.bytes(std::vector<std::uint8_t>{0, 255});
  w.end_object();
  // A streamed object keeps keys in call order (zeta before alpha), unlike a Value object, which
  // is sorted.
  EXPECT_EQ(out,
            "{\n  \"zeta\": 1,\n  \"alpha\": [\n    -2,\n    2.0,\n    \"x\"\n  ],\n"
            "  \"bytes\": [\n    0,\n    255\n  ]\n}");
}

TEST(Writer, Bytes) {
  std::string out;
  json::Writer w(out);
  w.begin_array();
  w.bytes(std::vector<std::uint8_t>{0, 9, 10, 99, 100, 255});
  w.bytes(std::vector<std::uint8_t>{});
  w.null();
  w.end_array();
  // Each bytes call writes an array of decimal numbers from 0 to 255, and an empty vector writes
  // [].
  EXPECT_EQ(out, "[[0,9,10,99,100,255],[],null]");
  // The reader is stepped with next_element before each of the three elements and once more after
  // the last one.
  auto back = json::read_document(out, [](json::Reader& r) {
    std::vector<std::vector<std::uint8_t>> lists;
    r.begin_array();
    r.next_element();
    lists.push_back(r.bytes());
    r.next_element();
    lists.push_back(r.bytes());
    r.next_element();
    r.null();
    r.next_element();
    return lists;
  });
  ASSERT_TRUE(back);
  EXPECT_EQ((*back)[0], (std::vector<std::uint8_t>{0, 9, 10, 99, 100, 255}));
  EXPECT_TRUE((*back)[1].empty());
}

TEST(Writer, TracksDeepestNesting) {
  std::string out;
  json::Writer w(out);
  // A top-level scalar opens no container, so the depth stays 0.
  EXPECT_EQ(w.max_depth_seen(), 0);
  w.u64(1);
  EXPECT_EQ(w.max_depth_seen(), 0);

  Value deep = Value(json::Array{});
  // The loop wraps one empty array 127 times, which gives 128 levels of nesting.
  for (int i = 1; i < 128; ++i) deep = Value(json::Array{std::move(deep)});
  std::string text;
  json::Writer d(text);
  d.value(deep);
  EXPECT_EQ(d.max_depth_seen(), 128);
  EXPECT_FALSE(json::parse(text));  // what the limit is for

  std::string o;
  json::Writer b(o);
  b.begin_object();
  b.key("a");
  b.bytes(std::vector<std::uint8_t>{1});
  b.end_object();
  // The bytes array inside the object counts as a level of its own, which gives 2.
  EXPECT_EQ(b.max_depth_seen(), 2);
}

TEST(Writer, MisuseIsAProgrammingFault) {
  std::string out;
  json::Writer w(out);
  // Closing with nothing open, a value in an object with no key, a mismatched close, and a
  // non-number passed to number() all throw.
  EXPECT_THROW(w.end_array(), std::logic_error);
  w.begin_object();
  EXPECT_THROW(w.u64(1), std::logic_error);  // value without a key
  EXPECT_THROW(w.end_array(), std::logic_error);
  EXPECT_THROW(w.number(Value("x")), std::logic_error);
}

TEST(Writer, RoundTripKeepsKindsAndSortedKeys) {
  std::string doc = R"({"z":[1,-1,1.0,-0.0,1e300,"\u00e9\n"],"a":{"y":null,"x":true},"m":18446744073709551615})";
  auto v = json::parse(doc);
  ASSERT_TRUE(v);
  std::string compact = json::write_compact(*v);
  EXPECT_EQ(compact,
            "{\"a\":{\"x\":true,\"y\":null},\"m\":18446744073709551615,"
            "\"z\":[1,-1,1.0,-0.0,1e+300,\"\xC3\xA9\\n\"]}");
  EXPECT_EQ(json::parse(compact), v);
  EXPECT_EQ(json::parse(json::write_pretty(*v)), v);
}

}  // namespace
