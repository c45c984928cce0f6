// Which proxy a request uses.

#include "net/proxy.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "url/url.h"

namespace {

struct Case {
  const char* url;
  std::map<std::string, std::string> env;
  const char* proxy;  // "" for none
};

TEST(NetProxy, ChoosesFromTheEnvironment) {
  const std::string P = "http://proxy.test:3128";
  const std::string Q = "http://other.test:8080";
  const Case cases[] = {
      {"http://example.com/", {}, ""},
      {"http://example.com/", {{"http_proxy", P}}, "http://proxy.test:3128"},
      {"http://example.com/", {{"HTTP_PROXY", P}}, "http://proxy.test:3128"},
      {"http://example.com/", {{"http_proxy", P}, {"HTTP_PROXY", Q}}, "http://proxy.test:3128"},
      {"http://example.com/", {{"https_proxy", P}}, ""},
      {"https://example.com/", {{"https_proxy", P}, {"http_proxy", Q}}, "http://proxy.test:3128"},
      {"https://example.com/", {{"HTTPS_PROXY", P}}, "http://proxy.test:3128"},
      {"https://example.com/", {{"http_proxy", P}}, ""},
      {"https://example.com/", {{"ALL_PROXY", P}}, "http://proxy.test:3128"},
      {"http://example.com/", {{"all_proxy", P}, {"ALL_PROXY", Q}}, "http://proxy.test:3128"},
      {"https://example.com/", {{"all_proxy", Q}, {"https_proxy", P}}, "http://proxy.test:3128"},
      // An empty variable counts as unset.
      {"https://example.com/", {{"https_proxy", ""}, {"HTTPS_PROXY", P}}, "http://proxy.test:3128"},
      {"https://example.com/", {{"https_proxy", ""}, {"all_proxy", P}}, "http://proxy.test:3128"},
      // Loopback never goes through a proxy.
      {"http://localhost:11434/", {{"http_proxy", P}, {"all_proxy", P}}, ""},
      {"http://127.0.0.1:5011/", {{"http_proxy", P}}, ""},
      {"http://127.8.9.10/", {{"http_proxy", P}}, ""},
      {"http://[::1]:80/", {{"http_proxy", P}}, ""},
      {"https://LOCALHOST/", {{"https_proxy", P}}, ""},
      {"http://0x7f.1/", {{"http_proxy", P}}, ""},  // the parser writes 127.0.0.1
      {"http://128.0.0.1/", {{"http_proxy", P}}, "http://proxy.test:3128"},
      // no_proxy.
      {"https://example.com/", {{"https_proxy", P}, {"no_proxy", "example.com"}}, ""},
      {"https://api.example.com/", {{"https_proxy", P}, {"no_proxy", "example.com"}}, ""},
      {"https://api.example.com/", {{"https_proxy", P}, {"no_proxy", ".example.com"}}, ""},
      {"https://badexample.com/", {{"https_proxy", P}, {"no_proxy", "example.com"}}, "http://proxy.test:3128"},
      {"https://example.com/", {{"https_proxy", P}, {"NO_PROXY", "other.org, EXAMPLE.com"}}, ""},
      {"https://example.com/",
       {{"https_proxy", P}, {"no_proxy", "other.org"}, {"NO_PROXY", "example.com"}},
       "http://proxy.test:3128"},
      {"https://example.com/", {{"https_proxy", P}, {"no_proxy", "*"}}, ""},
      {"https://example.com/", {{"https_proxy", P}, {"no_proxy", "example.com:443"}}, ""},
      {"https://example.com:8443/", {{"https_proxy", P}, {"no_proxy", "example.com:443"}}, "http://proxy.test:3128"},
      {"https://10.1.2.3/", {{"https_proxy", P}, {"no_proxy", "10.0.0.0/8"}}, ""},
      {"https://11.1.2.3/", {{"https_proxy", P}, {"no_proxy", "10.0.0.0/8"}}, "http://proxy.test:3128"},
      {"https://10.1.2.3/", {{"https_proxy", P}, {"no_proxy", "10.1.2.3"}}, ""},
      {"https://[2001:db8::1]/", {{"https_proxy", P}, {"no_proxy", "2001:db8::/32"}}, ""},
      {"https://[2001:db8::1]/", {{"https_proxy", P}, {"no_proxy", "[2001:db8::1]"}}, ""},
      {"https://10.1.2.3/", {{"https_proxy", P}, {"no_proxy", "1.2.3"}}, "http://proxy.test:3128"},
  };
  for (const auto& c : cases) {
    std::string trace = c.url;
    for (const auto& [k, v] : c.env) trace += " " + k + "=" + v;
    SCOPED_TRACE(trace);
    auto u = url::parse(c.url);
    ASSERT_TRUE(u.has_value());
    // Looks names up in the case's own map instead of the process environment, and returns nullopt
    // for any name that is absent.
    net::Environment env = [&](const char* name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(net::proxy_for(*u, env), c.proxy);
  }
}

}  // namespace
