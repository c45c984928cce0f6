// The device login record: JSON form and rules.

#include <gtest/gtest.h>

#include <string>

#include "domain/records/cloud_session.h"

namespace {

using cloud::CloudSession;

TEST(CloudSessionValidate, Rules) {
  struct Row {
    const char* name;
    CloudSession session;
    bool passes;
  };
  const std::string token20(20, 't');
  const Row rows[] = {
      {"valid", {token20, "me@example.com", 1}, true},
      {"token of 19 bytes", {std::string(19, 't'), "", 1}, false},
      {"token of 8192 bytes", {std::string(8192, 't'), "", 1}, true},
      {"token of 8193 bytes", {std::string(8193, 't'), "", 1}, false},
      {"token with a tab", {token20 + "\t", "", 1}, false},
      {"token with a line feed", {token20 + "\n", "", 1}, false},
      {"token with DEL", {token20 + "\x7F", "", 1}, false},
      {"token with U+0085", {token20 + "\xC2\x85", "", 1}, false},
      {"token with U+00A0", {token20 + "\xC2\xA0", "", 1}, true},
      {"token with Chinese characters", {"令牌令牌令牌令牌", "", 1}, true},
      {"empty e-mail", {token20, "", 1}, true},
      {"e-mail of 320 bytes", {token20, std::string(320, 'e'), 1}, true},
      {"e-mail of 321 bytes", {token20, std::string(321, 'e'), 1}, false},
      {"expiry 0", {token20, "", 0}, false},
      {"negative expiry", {token20, "", -5}, false},
  };
  for (const Row& row : rows) {
    core::Check got = CloudSession::validate(row.session);
    EXPECT_EQ(!got, row.passes) << row.name;
    if (got) EXPECT_EQ(*got, "云会话损坏，请重新登录");
  }
}

TEST(CloudSessionJson, Forms) {
  CloudSession s{"token-0123456789abcdef", "me@example.com", -9223372036854775807LL - 1};
  const std::string text = cloud::write_compact(s);
  EXPECT_EQ(text, R"({"token":"token-0123456789abcdef","email":"me@example.com","expiresAt":-9223372036854775808})");
  EXPECT_EQ(cloud::read_cloud_session(text), s);
  auto arr = cloud::read_cloud_session(std::string_view(R"(["t","e",9223372036854775807])"));
  ASSERT_TRUE(arr);
  EXPECT_EQ(arr->expiresAt, 9223372036854775807LL);
  for (const char* bad :
       {R"(["t","e",9223372036854775808])", R"(["t","e",1.0])", R"(["t","e",1e3])", R"(["t","e"])", R"(["t","e",null])",
        R"({"token":"t","email":"e"})", R"({"token":"t","email":"e","expiresAt":1,"x":1})",
        R"({"token":"t","email":"e","email":"f","expiresAt":1})"}) {
    EXPECT_FALSE(cloud::read_cloud_session(std::string_view(bad))) << bad;
  }
}

}  // namespace
