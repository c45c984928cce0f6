#include "url/url.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

url::Url must_parse(std::string_view input, const url::Url* base = nullptr) {
  auto parsed = url::parse(input, base);
  EXPECT_TRUE(parsed) << input;
  return parsed ? *parsed : url::Url{};
}

TEST(UrlRecord, HoldsTheParsedComponents) {
  const url::Url u = must_parse("HTTPS://us%65r:p%40ss@Example.COM:8443/a/./b/../c?x=1#frag");
  EXPECT_EQ(u.scheme, "https");
  EXPECT_EQ(u.username, "us%65r");
  EXPECT_EQ(u.password, "p%40ss");
  ASSERT_TRUE(u.host);
  EXPECT_EQ(u.host->kind, url::HostKind::Domain);
  EXPECT_EQ(u.host->name, "example.com");
  EXPECT_EQ(u.port, 8443);
  EXPECT_EQ(u.path, (std::vector<std::string>{"a", "c"}));
  EXPECT_FALSE(u.has_opaque_path());
  EXPECT_EQ(u.query, "x=1");
  EXPECT_EQ(u.fragment, "frag");
  EXPECT_TRUE(u.is_special());
  EXPECT_TRUE(u.has_credentials());
  EXPECT_EQ(u.host_and_port(), "example.com:8443");
  EXPECT_EQ(u.origin(), "https://example.com:8443");
}

TEST(UrlRecord, EmptyQueryAndFragmentArePresentAndKeptInHref) {
  const url::Url u = must_parse("http://a/?#");
  EXPECT_EQ(u.query, "");
  EXPECT_EQ(u.fragment, "");
  EXPECT_EQ(u.href(), "http://a/?#");
  const url::Url none = must_parse("http://a/");
  EXPECT_FALSE(none.query);
  EXPECT_FALSE(none.fragment);
}

TEST(UrlRecord, DefaultPortsAreDroppedAndReportedByPortOrDefault) {
  struct Case {
    const char* input;
    std::optional<std::uint16_t> port, port_or_default;
  };
  const Case cases[] = {
      {"http://a:80/", std::nullopt, 80},
      {"https://a:443/", std::nullopt, 443},
      {"ws://a:80/", std::nullopt, 80},
      {"wss://a/", std::nullopt, 443},
      {"ftp://a:21/", std::nullopt, 21},
      {"http://a:443/", 443, 443},
      {"http://a:0/", 0, 0},
      {"foo://a:80/", 80, 80},
      {"foo://a/", std::nullopt, std::nullopt},
      {"file:///x", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const url::Url u = must_parse(c.input);
    EXPECT_EQ(u.port, c.port) << c.input;
    EXPECT_EQ(u.port_or_default(), c.port_or_default) << c.input;
  }
  EXPECT_FALSE(url::parse("http://a:65536/"));
  EXPECT_TRUE(url::parse("http://a:65535/"));
}

TEST(UrlHost, KindsAndTheirSerialisation) {
  struct Case {
    const char* input;
    url::HostKind kind;
    const char* text;
  };
  const Case cases[] = {
      {"http://0x7f.1/", url::HostKind::Ipv4, "127.0.0.1"},
      {"http://[0:0::FFFF:1.2.3.4]/", url::HostKind::Ipv6, "[::ffff:102:304]"},
      {"http://[1:0:0:2:0:0:0:3]/", url::HostKind::Ipv6, "[1:0:0:2::3]"},
      {"http://[1:0:0:2:0:0:3:4]/", url::HostKind::Ipv6, "[1::2:0:0:3:4]"},
      {"http://m\u00FCnchen.de/", url::HostKind::Domain, "xn--mnchen-3ya.de"},
      {"foo://M\u00FCnchen/", url::HostKind::Opaque, "M%C3%BCnchen"},
      {"file:///x", url::HostKind::Empty, ""},
      {"file://localhost/x", url::HostKind::Empty, ""},
      {"foo:///x", url::HostKind::Empty, ""},
  };
  for (const Case& c : cases) {
    const url::Url u = must_parse(c.input);
    ASSERT_TRUE(u.host) << c.input;
    EXPECT_EQ(u.host->kind, c.kind) << c.input;
    EXPECT_EQ(u.host_text(), c.text) << c.input;
  }
  const url::Url v4 = must_parse("http://1.2.3.4/");
  EXPECT_EQ(v4.host->ipv4, 0x01020304u);
  const url::Url v6 = must_parse("http://[1::8]/");
  EXPECT_EQ(v6.host->ipv6, (std::array<std::uint16_t, 8>{1, 0, 0, 0, 0, 0, 0, 8}));
  EXPECT_FALSE(must_parse("mailto:x@y").host);
}

TEST(UrlHost, RightToLeftDomainsFollowTheBidiRule) {
  // Labels of a domain with right-to-left text must start with a letter of
  // their direction; ICU's UTS #46 processing refuses the others.
  EXPECT_FALSE(url::parse("http://\u0661\u0662.com/"));
  EXPECT_FALSE(url::parse("http://1.\u0645\u062B\u0627\u0644/"));
  EXPECT_FALSE(url::parse("http://a\u0645/"));
  EXPECT_EQ(must_parse("http://\u0645\u062B\u0627\u0644.\u0625\u062E\u062A\u0628\u0627\u0631/").host_text(),
            "xn--mgbh0fb.xn--kgbechtv");
}

TEST(UrlHost, PunycodeLabelsMustDecodeToNonAscii) {
  EXPECT_FALSE(url::parse("http://xn--xn--/"));
  EXPECT_FALSE(url::parse("http://xn--80a-/"));
  EXPECT_EQ(must_parse("http://XN--MNCHEN-3YA.de/").host_text(), "xn--mnchen-3ya.de");
}

TEST(UrlPath, DotSegmentsOfNonSpecialUrlsLeaveAnEmptySegment) {
  EXPECT_EQ(must_parse("foo:/..").href(), "foo:/");
  EXPECT_EQ(must_parse("foo:///..").href(), "foo:///");
  EXPECT_EQ(must_parse("file:C:]\\..").href(), "file:///");
  EXPECT_EQ(must_parse("file:///C:/..").href(), "file:///C:/");
  EXPECT_EQ(must_parse("foo://a/..").href(), "foo://a/");
  EXPECT_EQ(must_parse("foo://a/b/..").href(), "foo://a/");
  EXPECT_EQ(must_parse("foo://a/%2E%2e").path, std::vector<std::string>{""});
}

TEST(UrlPath, OpaquePathsAndTheNullHostPathGuard) {
  const url::Url mail = must_parse("mailto:Joe%20X@y.com?subject=a b");
  ASSERT_TRUE(mail.has_opaque_path());
  EXPECT_EQ(mail.pathname(), "Joe%20X@y.com");
  EXPECT_EQ(mail.query, "subject=a%20b");
  EXPECT_EQ(mail.origin(), "null");
  // A path that starts with an empty segment and no host is written with
  // "/." so that it does not read back as a host.
  const url::Url guarded = must_parse("web+demo:/.//not-a-host/");
  EXPECT_FALSE(guarded.host);
  EXPECT_EQ(guarded.href(), "web+demo:/.//not-a-host/");
  EXPECT_EQ(must_parse(guarded.href()).path, guarded.path);
}

TEST(UrlParse, RelativeReferencesAgainstABase) {
  const url::Url base = must_parse("http://h/a/b/c?q#f");
  struct Case {
    const char* input;
    const char* href;
  };
  const Case cases[] = {
      {"d", "http://h/a/b/d"},      {"../d", "http://h/a/d"},        {"/d", "http://h/d"},
      {"?x", "http://h/a/b/c?x"},   {"#g", "http://h/a/b/c?q#g"},    {"", "http://h/a/b/c?q"},
      {"//o/p", "http://o/p"},      {"../../../../d", "http://h/d"}, {"https:d", "https://d/"},
      {"http:d", "http://h/a/b/d"},
  };
  for (const Case& c : cases) EXPECT_EQ(must_parse(c.input, &base).href(), c.href) << c.input;
  EXPECT_FALSE(url::parse("d"));
  const url::Url opaque = must_parse("mailto:x");
  EXPECT_FALSE(url::parse("d", &opaque));
  EXPECT_FALSE(url::parse("d#f", &opaque));
  EXPECT_EQ(must_parse("#f", &opaque).href(), "mailto:x#f");
}

TEST(UrlParse, IllFormedUtf8IsReadAsReplacementCharacters) {
  EXPECT_EQ(must_parse("http://a/\xFF?\xC3#\x80").href(), "http://a/%EF%BF%BD?%EF%BF%BD#%EF%BF%BD");
  EXPECT_FALSE(
      url::parse("http://a\xFF"
                 "b/"));
}

TEST(UrlRecord, CredentialAndOriginPredicates) {
  EXPECT_TRUE(must_parse("file://host/x").cannot_have_username_password_port());
  EXPECT_TRUE(must_parse("foo:///x").cannot_have_username_password_port());
  EXPECT_TRUE(must_parse("mailto:x").cannot_have_username_password_port());
  EXPECT_FALSE(must_parse("foo://h/x").cannot_have_username_password_port());
  EXPECT_FALSE(must_parse("http://:@h/").has_credentials());
  EXPECT_EQ(must_parse("http://u:@h/").href(), "http://u@h/");
  EXPECT_EQ(must_parse("blob:https://a.com:8080/x").origin(), "https://a.com:8080");
  EXPECT_EQ(must_parse("blob:file:///x").origin(), "null");
  EXPECT_EQ(must_parse("file:///x").origin(), "null");
  EXPECT_EQ(must_parse("http://[::1]:80/").origin(), "http://[::1]");
}

TEST(FormUrlencoded, SplitsDecodesAndNeverFails) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* input;
    Pairs pairs;
  };
  const Case cases[] = {
      {"", {}},
      {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      {"&&a&&", {{"a", ""}}},
      {"a=b=c", {{"a", "b=c"}}},
      {"=v", {{"", "v"}}},
      {"a+b=c+d%2B", {{"a b", "c d+"}}},
      {"access%5Ftoken=x", {{"access_token", "x"}}},
      {"%E4%B8%AD=%zz%4", {{"\u4E2D", "%zz%4"}}},
      {"bad%FF=%C3", {{"bad\uFFFD", "\uFFFD"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(url::form_urlencoded_parse(c.input), c.pairs) << c.input;
  EXPECT_EQ(url::percent_decode("%41%4a%4G%"), "AJ%4G%");
}

}  // namespace
