// Checks the parser against expected.json, which scripts/url-fixture.mjs
// makes from inputs.txt with an independent WHATWG URL implementation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "json/reader.h"
#include "url/url.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string field(const json::Value& c, const char* key) {
  const json::Value* v = c.find(key);
  return v && v->is_string() ? v->as_string() : std::string("<missing>");
}

// The browser-facing view of a URL: "search" and "hash" leave out an empty
// query or fragment, "port" is "" when absent.
struct View {
  std::string href, protocol, username, password, host, hostname, port, pathname, search, hash, origin;
};

View view_of(const url::Url& u) {
  return View{u.href(),
              u.scheme + ":",
              u.username,
              u.password,
              u.host_and_port(),
              u.host_text(),
              u.port ? std::to_string(*u.port) : "",
              u.pathname(),
              u.query && !u.query->empty() ? "?" + *u.query : "",
              u.fragment && !u.fragment->empty() ? "#" + *u.fragment : "",
              u.origin()};
}

// Inputs (with "\n" and the base when there is one) on which the
// reference implementation departs from the Standard or from current
// UTS #46; url_test.cpp pins down our own results for them.
const std::set<std::string> kKnownDifferences = {
    // Bidi rule (RFC 5893, applied by UTS #46 CheckBidi): in a domain with
    // right-to-left text every label must start with a letter of its
    // direction, and a left-to-right label may hold no right-to-left
    // letter. ICU applies it; the reference lets these labels through.
    "http://\u0661\u0662.com/",
    "http://1.\u0645\u062b\u0627\u0644/",
    "http://a\u0645/",
    // An "xn--" label whose Punycode decodes to plain ASCII is an error in
    // UTS #46 (ICU refuses it); the reference accepts it.
    "http://xn--xn--/",
    "http://xn--80a-/",
    // When ".." empties the path of a non-special URL, the Standard's path
    // state still appends an empty segment ("foo://a/"); the reference
    // drops it.
    "foo://a/..",
    "foo:/..",
    "foo:///..",
    // A relative reference against a base with an opaque path fails unless
    // it is only a fragment; the reference resolves "a#b" to "mailto:x/a#b".
    "a#b\nmailto:x",
    // Shortening a file URL's path keeps only a real drive letter ("C:"),
    // not "C:]", which the reference keeps.
    "file:C:]\\..",
};

TEST(UrlDifferential, MatchesExpectedResults) {
  const char* source = std::getenv("CORVANTA_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::string text = read_file(std::string(source) + "/tests/url/expected.json");
  const auto cases = json::parse(text);
  ASSERT_TRUE(cases && cases->is_array()) << "expected.json unreadable";
  ASSERT_GE(cases->as_array().size(), 300u);

  for (const json::Value& c : cases->as_array()) {
    const std::string input = field(c, "input");
    const json::Value* base_text = c.find("base");
    std::optional<url::Url> base;
    if (base_text) {
      base = url::parse(base_text->as_string());
      ASSERT_TRUE(base) << "base does not parse: " << base_text->as_string();
    }
    if (kKnownDifferences.count(base_text ? input + "\n" + base_text->as_string() : input)) continue;
    const std::string where = "line " + std::to_string(c.find("line")->as_unsigned()) + ": " + input;
    const auto parsed = url::parse(input, base ? &*base : nullptr);
    if (c.find("failure")) {
      EXPECT_FALSE(parsed) << where << " parsed as " << parsed->href();
      continue;
    }
    if (!parsed) {
      ADD_FAILURE() << where << " failed, expected " << field(c, "href");
      continue;
    }
    const View v = view_of(*parsed);
    EXPECT_EQ(v.href, field(c, "href")) << where;
    EXPECT_EQ(v.protocol, field(c, "protocol")) << where;
    EXPECT_EQ(v.username, field(c, "username")) << where;
    EXPECT_EQ(v.password, field(c, "password")) << where;
    EXPECT_EQ(v.host, field(c, "host")) << where;
    EXPECT_EQ(v.hostname, field(c, "hostname")) << where;
    EXPECT_EQ(v.port, field(c, "port")) << where;
    EXPECT_EQ(v.pathname, field(c, "pathname")) << where;
    EXPECT_EQ(v.search, field(c, "search")) << where;
    EXPECT_EQ(v.hash, field(c, "hash")) << where;
    EXPECT_EQ(v.origin, field(c, "origin")) << where;

    // Serialising and parsing again changes nothing.
    const auto again = url::parse(v.href);
    ASSERT_TRUE(again) << where << ": href does not parse: " << v.href;
    EXPECT_EQ(again->href(), v.href) << where;
  }
}

}  // namespace
