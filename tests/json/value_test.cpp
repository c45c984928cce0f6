/*
 * Checks the generic Value and Object types. Integers fold into one unsigned or one signed kind
 * whatever C++ type built them. Equality keeps integers and doubles apart but ignores object key
 * order. Object keeps its members sorted by key bytes, with one entry per key and the value given
 * last winning.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/reader.h"
#include "json/value.h"

namespace {

using json::Object;
using json::Value;

// Non-negative integers of any C++ type become unsigned and negative ones become signed, so
// Value(5) and Value(5ull) compare equal.
TEST(Value, IntegerKindsAreCanonical) {
  EXPECT_TRUE(Value(0).is_unsigned());
  EXPECT_TRUE(Value(5L).is_unsigned());
  EXPECT_TRUE(Value(5u).is_unsigned());
  EXPECT_TRUE(Value(-5).is_signed());
  EXPECT_EQ(Value(5), Value(5u));
  EXPECT_EQ(Value(5), Value(5ull));
  EXPECT_EQ(Value(-5LL), Value(-5));
}

TEST(Value, EqualityRules) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"1", "1", true},
      {"1", "1.0", false},  // an integer never equals a double
      {"1.0", "1e0", true},
      {"-1", "-1.0", false},
      {"0", "-0", false},
      {"1.5", "1.5", true},
      {R"({"a":1,"b":2})", R"({"b":2,"a":1})", true},  // key order does not matter
      {R"({"a":1,"b":2})", R"({"a":1})", false},
      {R"({"a":1})", R"({"a":1.0})", false},
      {R"({"a":{"x":1,"y":[1,2]}})", R"({"a":{"y":[1,2],"x":1}})", true},
      {"[1,2]", "[2,1]", false},  // lists keep their order
      {"[1,2]", "[1,2,3]", false},
      {"[]", "{}", false},
      {"null", "false", false},
      {"\"1\"", "1", false},
      {"\"a\"", "\"a\"", true},
      {R"({"a":1,"a":2})", R"({"a":2})", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    auto a = json::parse(c.a);
    auto b = json::parse(c.b);
    ASSERT_TRUE(a && b);
    // Both directions are checked, so equality must be symmetric in every case.
    EXPECT_EQ(*a == *b, c.equal);
    EXPECT_EQ(*b == *a, c.equal);
  }
}

TEST(Object, KeepsKeysSortedAndUnique) {
  Object o;
  o.set("b", Value(1));
  o.set("a", Value(2));
  o.set("\xC3\xA9", Value(3));  // non-ASCII sorts by its bytes, after ASCII
  o.set("B", Value(4));
  o.set("a", Value(5));
  std::vector<std::string> keys;
  for (const auto& m : o) keys.push_back(m.key);
  // Keys sort by byte value: 'B' (0x42) comes before 'a' (0x61), and the 0xC3 lead byte comes
  // after every ASCII key.
  EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "b", "\xC3\xA9"}));
  EXPECT_EQ(*o.find("a"), Value(5));
  EXPECT_EQ(o.find("c"), nullptr);
  EXPECT_TRUE(o.contains("b"));
  // erase() reports whether a key was removed, so the second call on "b" returns false.
  EXPECT_TRUE(o.erase("b"));
  EXPECT_FALSE(o.erase("b"));
  EXPECT_EQ(o.size(), 3u);

  Value v(o);
  EXPECT_EQ(*v.find("B"), Value(4));
  // find() on a non-object value returns null instead of throwing.
  EXPECT_EQ(Value(1).find("a"), nullptr);
}

TEST(Object, FromUnsortedKeepsTheValueGivenLast) {
  // Later duplicates replace earlier ones, so "a" ends as 3 and "b" as 5, and the members come out
  // sorted by key.
  Object o =
      Object::from_unsorted({{"b", Value(1)}, {"a", Value(2)}, {"a", Value(3)}, {"c", Value(4)}, {"b", Value(5)}});
  ASSERT_EQ(o.size(), 3u);
  EXPECT_EQ(o.members()[0], (json::Member{"a", Value(3)}));
  EXPECT_EQ(o.members()[1], (json::Member{"b", Value(5)}));
  EXPECT_EQ(o.members()[2], (json::Member{"c", Value(4)}));
  EXPECT_TRUE(Object::from_unsorted({}).empty());
  Object sorted = Object::from_unsorted({{"a", Value(1)}, {"b", Value(2)}});
  EXPECT_EQ(sorted.size(), 2u);
}

}  // namespace
