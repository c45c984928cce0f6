#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/routes.h"
#include "http/static_files.h"

namespace {

TEST(Routes, ExpectedHost) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"http://localhost:5011", "localhost:5011"},
      {"http://localhost:80", "localhost"},
      {"https://localhost:443/", "localhost"},
      {"https://localhost:80", "localhost:80"},
      {"http://localhost:8080", "localhost:8080"},
      {"HTTP://LocalHost:5011", "localhost:5011"},
      {"http://[::1]:5011", "[::1]:5011"},
      {"http://127.0.0.1/", "127.0.0.1"},
      {"http://user:pw@example.com:81/", "example.com:81"},
  };
  for (const auto& [origin, host] : cases) {
    SCOPED_TRACE(origin);
    EXPECT_EQ(http::expected_host(origin), host);
  }
  EXPECT_EQ(http::expected_host("not a url"), std::nullopt);
}

TEST(Routes, UnparsableOriginRefusesEveryHost) {
  http::Site site = http::make_site(std::string(32, 't'), "::", [](std::string_view) { return std::string("null"); });
  for (const char* host : {"", "::"}) {
    http::Request r{"GET", "/api/runtime", {{"Host", host}}};
    auto answer = http::answer_head(site, r);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, 403u);
  }
}

TEST(Routes, ServedPage) {
  EXPECT_EQ(http::served_page("<!doctype html><html lang=x><p><html>"),
            "<!doctype html><html data-corvanta-host lang=x><p><html>");
  // Ill-formed UTF-8 becomes the replacement character.
  EXPECT_EQ(http::served_page("<html>\xff</html>"), "<html data-corvanta-host>\xEF\xBF\xBD</html>");
  EXPECT_EQ(http::served_page("no root"), "no root");
}

}  // namespace
