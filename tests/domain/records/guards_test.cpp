#include "domain/records/guards.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kCredential = "检测到凭据，请改用 Vaultwarden 引用";

TEST(RejectCredential, FindsEachMarkerAnywhereWithItsCase) {
  const char* caught[] = {
      "-----BEGIN RSA PRIVATE KEY-----\nMIIE...",
      "-----BEGIN OPENSSH PRIVATE KEY-----",
      "scan otpauth://totp/Example:alice?secret=JBSWY3DPEHPK3PXP",
      "key sk-proj-abc123",
      "token:ghp_16C7e42F292c6912E7710c838347Ae178B4a",
      "github_pat_11ABCDEFG0123456789",
      "wordghp_inside",
      "很长的中文说明 ... sk-proj- ... 结尾",
  };
  for (const char* text : caught) EXPECT_EQ(domain::reject_credential(text), kCredential) << text;
  const char* passed[] = {
      "",
      "private key-----",
      "OTPAUTH://totp",
      "SK-PROJ-abc",
      "GHP_abc",
      "GitHub_PAT_x",
      "ghp",
      "otpauth:/x",
      "-----BEGIN PUBLIC KEY-----",
      "sk-project",
      "my PRIVATE KEY----",
  };
  for (const char* text : passed) EXPECT_EQ(domain::reject_credential(text), std::nullopt) << text;
}

TEST(ValidUrl, RefusesNonUrlsForeignSchemesAndUserInfo) {
  struct Case {
    const char* url;
    const char* message;  // nullptr: accepted
  };
  const Case cases[] = {
      {"example.com/path", "URL 无效"},
      {"", "URL 无效"},
      {"http://", "URL 无效"},
      {"http://exa mple.com", "URL 无效"},
      {"ftp://example.com/file", "仅接受不含凭据的 http/https URL"},
      {"mailto:a@b.c", "仅接受不含凭据的 http/https URL"},
      {"file:///etc/passwd", "仅接受不含凭据的 http/https URL"},
      {"https://user@example.com/", "仅接受不含凭据的 http/https URL"},
      {"https://:secret@example.com/", "仅接受不含凭据的 http/https URL"},
      {"https://user:pass@example.com/", "仅接受不含凭据的 http/https URL"},
      {"https://:@example.com/", nullptr},  // an empty password is none
      {"HTTPS://Example.com/a", nullptr},
      {"http://127.0.0.1:8080/x?y=1#z", nullptr},
  };
  for (const Case& c : cases) {
    const auto result = domain::valid_url(c.url);
    if (c.message) {
      EXPECT_EQ(result, c.message) << c.url;
    } else {
      EXPECT_EQ(result, std::nullopt) << c.url;
    }
  }
}

TEST(ValidUrl, RefusesCredentialQueryNamesAfterDecodingAndLowerCasing) {
  const std::string kQuery = "URL 含凭据参数，请保存在 Vaultwarden";
  const char* refused[] = {
      "https://a.com/?key=1",       "https://a.com/?API_KEY=1",
      "https://a.com/?x=1&Token=2", "https://a.com/?access%5Ftoken=1",
      "https://a.com/?auth",        "https://a.com/?Secret=&x",
      "https://a.com/?password=",   "https://a.com/?signature=abc",
      "https://a.com/?%4Bey=1",
      "https://a.com/?\u212Aey=1",  // the Kelvin sign lower-cases to "k"
      "https://a.com/?&&token&&",
  };
  for (const char* url : refused) EXPECT_EQ(domain::valid_url(url), kQuery) << url;
  const char* accepted[] = {
      "https://a.com/?apikey=1",      "https://a.com/?api-key=1", "https://a.com/?my_token=1",
      "https://a.com/?q=sk-proj-xyz", "https://a.com/?x=token",   "https://a.com/#token=1",
      "https://a.com/?tokens=1",      "https://a.com/?api+key=1", "https://a.com/?",
      "https://a.com/path/token/key",
  };
  for (const char* url : accepted) EXPECT_EQ(domain::valid_url(url), std::nullopt) << url;
}

}  // namespace
