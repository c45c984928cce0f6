#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "commands/arg.h"
#include "json/reader.h"
#include "json/test_document.h"

namespace {

// Argument objects from JSON text; each document lives to the end of the
// test program.
json::Node args(const char* text) {
  static std::deque<json_test::Parsed> kept;
  kept.emplace_back(text);
  EXPECT_TRUE(kept.back().ok()) << text;
  return kept.back().root();
}

struct Case {
  const char* args;
  bool accepted;
};

TEST(Arg, Text) {
  const std::vector<Case> cases = {
      {R"({"k":"x"})", true},
      {R"({"k":""})", true},
      {R"({"k":null})", false},
      {R"({"k":5})", false},
      {R"({"k":["x"]})", false},
      {R"({"other":"x"})", false},
      {R"({})", false},
      {R"(["x"])", false},
      {R"("k")", false},
      {"null", false},
      // A repeated key counts with the value given last; an escaped key is
      // the same key.
      {R"({"k":5,"k":"x"})", true},
      {R"({"k":"x","k":5})", false},
      {R"({"\u006b":"x"})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    auto got = commands::arg<std::string>(args(c.args), "k");
    EXPECT_EQ(got.ok(), c.accepted);
    if (!got.ok()) EXPECT_EQ(got.message(), "参数 k 无效");
  }
  EXPECT_EQ(commands::arg<std::string>(args(R"({"k":"密码 x"})"), "k").value(), "密码 x");
}

TEST(Arg, Boolean) {
  const std::vector<Case> cases = {
      {R"({"k":true})", true}, {R"({"k":false})", true}, {R"({"k":"true"})", false},
      {R"({"k":1})", false},   {R"({"k":null})", false}, {R"({})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(commands::arg<bool>(args(c.args), "k").ok(), c.accepted);
  }
  EXPECT_FALSE(commands::arg<bool>(args(R"({"k":false})"), "k").value());
}

TEST(Arg, Unsigned32) {
  struct NumberCase {
    const char* args;
    std::optional<std::uint32_t> value;
  };
  const std::vector<NumberCase> cases = {
      {R"({"minutes":15})", 15u},
      {R"({"minutes":0})", 0u},
      {R"({"minutes":4294967295})", 4294967295u},
      {R"({"minutes":4294967296})", std::nullopt},
      {R"({"minutes":18446744073709551615})", std::nullopt},
      {R"({"minutes":-1})", std::nullopt},
      {R"({"minutes":-0})", std::nullopt},
      {R"({"minutes":15.0})", std::nullopt},
      {R"({"minutes":1.5e1})", std::nullopt},
      {R"({"minutes":1e1})", std::nullopt},
      {R"({"minutes":"15"})", std::nullopt},
      {R"({"minutes":null})", std::nullopt},
      {R"({"minutes":true})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.args);
    auto got = commands::arg<std::uint32_t>(args(c.args), "minutes");
    ASSERT_EQ(got.ok(), c.value.has_value());
    if (got.ok()) {
      EXPECT_EQ(got.value(), *c.value);
    } else {
      EXPECT_EQ(got.message(), "参数 minutes 无效");
    }
  }
}

// A small record: {"a": text} or ["text"], nothing else.
struct Pair {
  std::string a;
};
Pair read_pair(json::Reader& r) {
  if (r.peek() == json::Token::Array) {
    r.begin_array();
    if (!r.next_element()) throw json::Error("short");
    Pair p{r.string()};
    if (r.next_element()) throw json::Error("long");
    return p;
  }
  r.begin_object();
  std::string key;
  std::optional<std::string> a;
  while (r.next_key(key)) {
    if (key != "a") throw json::Error("unknown key");
    a = r.string();
  }
  if (!a) throw json::Error("missing");
  return Pair{*a};
}

TEST(Arg, Record) {
  const std::vector<Case> cases = {
      {R"({"proposalId":{"a":"x"}})", true},
      {R"({"proposalId":["x"]})", true},
      {R"({"proposalId":{"a":1}})", false},
      {R"({"proposalId":{"a":"x","b":1}})", false},
      {R"({"proposalId":{}})", false},
      {R"({"proposalId":null})", false},
      {R"({})", false},
      {R"([{"a":"x"}])", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    auto got = commands::arg_record(args(c.args), "proposalId", read_pair);
    EXPECT_EQ(got.ok(), c.accepted);
    if (got.ok()) EXPECT_EQ(got->a, "x");
    if (!got.ok()) EXPECT_EQ(got.message(), "参数 proposalId 无效");
  }
}

}  // namespace
