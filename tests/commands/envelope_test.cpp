#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/envelope.h"
#include "json/reader.h"
#include "json/writer.h"

namespace {

TEST(Envelope, Read) {
  struct Case {
    std::string body;
    std::string command;  // empty: refused with `message`
    std::string args;     // compact JSON of the arguments
    std::string message;
  };
  const std::vector<Case> cases = {
      {R"({"command":"lock_vault"})", "lock_vault", "null", ""},
      {R"({"command":"x","args":{"b":1,"a":[true]}})", "x", R"({"a":[true],"b":1})", ""},
      {R"({"command":"x","args":"text"})", "x", R"("text")", ""},
      {R"({"command":"x","args":null})", "x", "null", ""},
      {" \t\r\n{\"command\":\"x\"}\n", "x", "null", ""},
      {R"({"command":"first","command":"last"})", "last", "null", ""},
      {R"({"args":1,"command":"x","args":{"b":1,"b":[2]}})", "x", R"({"b":[2]})", ""},
      {R"({"command":"x","args":{"b":1},"args":null})", "x", "null", ""},
      {"", "", "", "请求格式无效"},
      {" ", "", "", "请求格式无效"},
      {"{", "", "", "请求格式无效"},
      {R"({"command":"x"} {})", "", "", "请求格式无效"},
      {"{\"command\":\"\xff\"}", "", "", "请求格式无效"},
      {"{\"command\":\"x\",\"args\":\"\xc3\x28\"}", "", "", "请求格式无效"},
      {"\xef\xbb\xbf{\"command\":\"x\"}", "", "", "请求格式无效"},
      {std::string(128, '[') + std::string(128, ']'), "", "", "请求格式无效"},
      {"[1,2]", "", "", "命令缺失"},
      {"null", "", "", "命令缺失"},
      {R"("lock_vault")", "", "", "命令缺失"},
      {R"({"command":5})", "", "", "命令缺失"},
      {R"({"command":null})", "", "", "命令缺失"},
      {R"({"args":{}})", "", "", "命令缺失"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    auto got = commands::read_envelope(c.body);
    if (c.message.empty()) {
      ASSERT_TRUE(got.ok()) << got.message();
      EXPECT_EQ(got->command, c.command);
      EXPECT_EQ(json::write_compact(got->args.to_value()), c.args);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.message(), c.message);
    }
  }
}

TEST(Envelope, EmptyCommandNameIsAName) {
  auto got = commands::read_envelope(R"({"command":""})");
  // The empty text is a string: the envelope holds, the table refuses it.
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->command, "");
}

// A password among the arguments is not copied while the request is read:
// a plain text is a view into the body (which its owner wipes), a text with
// an escape lives decoded in the document's own buffer.
TEST(Envelope, ArgumentTextsAreNotCopied) {
  const std::string body = R"({"command":"unlock_vault","args":{"password":"plain secret","other":"a\u0062"}})";
  auto got = commands::read_envelope(body);
  ASSERT_TRUE(got.ok());
  std::string_view password = got->args.find("password")->as_string();
  EXPECT_EQ(password, "plain secret");
  EXPECT_EQ(password.data(), body.data() + body.find("plain secret"));
  std::string_view other = got->args.find("other")->as_string();
  EXPECT_EQ(other, "ab");
  EXPECT_TRUE(other.data() < body.data() || other.data() >= body.data() + body.size());
}

TEST(Envelope, Reply) {
  json::Object data;
  data.set("zeta", 1);
  data.set("alpha", json::Object::from_unsorted({{"y", 2}, {"x", "文"}}));
  EXPECT_EQ(commands::reply(commands::Answer(json::Value(data))),
            R"({"data":{"alpha":{"x":"文","y":2},"zeta":1},"ok":true})");
  EXPECT_EQ(commands::reply(commands::Answer(json::Value())), R"({"data":null,"ok":true})");
  EXPECT_EQ(commands::reply(core::fail("Vault 已锁定")), R"({"error":"Vault 已锁定","ok":false})");
}

}  // namespace
