/*
 * Unit tests for the startup helpers in lib: finding and creating the data directory, checking the
 * site origin, choosing the listen address and access token, and building the start line. Each
 * helper reads variables through a lib::Environment callable, so the tests build one from a map
 * with env_of and leave the process environment untouched. Results are checked either through ok()
 * and the value, or as the exact message text that the program prints on standard error when it
 * fails.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "lib/startup.h"

namespace {

using Vars = std::map<std::string, std::string>;

// Copies vars into a lookup callable. An absent name yields nullopt, so a variable set to "" stays
// distinct from an unset one, and several cases depend on that.
lib::Environment env_of(const Vars& vars) {
  return [vars](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(Startup, DataDirectory) {
  // The cases show the order of precedence: CORVANTA_DATA_DIR, then XDG_DATA_HOME plus
  // "/corvanta", then HOME plus "/.local/share/corvanta". An empty value is taken as given.
  // HOME="" gives the relative ".local/share/corvanta", and CORVANTA_DATA_DIR="" gives "".
  const std::vector<std::pair<Vars, std::string>> cases = {
      {{{"HOME", "/home/u"}}, "/home/u/.local/share/corvanta"},
      {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/xdg"}}, "/xdg/corvanta"},
      {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/xdg"}, {"CORVANTA_DATA_DIR", "/data/v"}}, "/data/v"},
      {{{"CORVANTA_DATA_DIR", "rel/dir"}}, "rel/dir"},
      // Set but empty is used as given: relative to the working directory.
      {{{"HOME", "/home/u"}, {"XDG_DATA_HOME", ""}}, "corvanta"},
      {{{"HOME", ""}}, ".local/share/corvanta"},
      {{{"CORVANTA_DATA_DIR", ""}, {"HOME", "/home/u"}}, ""},
  };
  for (const auto& [vars, path] : cases) {
    SCOPED_TRACE(path);
    auto got = lib::data_directory(env_of(vars));
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got->string(), path);
  }
  // With none of the three variables set, no directory can be derived, so the result is an error.
  EXPECT_FALSE(lib::data_directory(env_of({})).ok());
}

TEST(Startup, CreateDataDirectory) {
  std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("corvanta-startup-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);

  std::filesystem::path nested = root / "a" / "b" / "c";
  // nullopt means success. The loop checks that every missing level (a, a/b and a/b/c) was created
  // with mode 0700, not just the last one.
  EXPECT_EQ(lib::create_data_directory(nested), std::nullopt);
  for (const auto& dir : {root / "a", root / "a" / "b", nested}) {
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0) << dir;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << dir;
  }
  EXPECT_EQ(lib::create_data_directory(nested), std::nullopt) << "an existing directory is fine";
  // A trailing separator and an empty path both count as success, as does calling again on an
  // existing directory.
  EXPECT_EQ(lib::create_data_directory(root / "a" / "b" / "c" / ""), std::nullopt);
  EXPECT_EQ(lib::create_data_directory(""), std::nullopt);

  std::ofstream(root / "file") << "x";
  // An existing regular file, or any path below one, cannot become a directory, so the call
  // returns the message.
  EXPECT_EQ(lib::create_data_directory(root / "file"), "无法创建数据目录");
  EXPECT_EQ(lib::create_data_directory(root / "file" / "sub"), "无法创建数据目录");
  std::filesystem::remove_all(root);
}

TEST(Startup, Origin) {
  // Accepted: http or https with a host, an optional port and user info, in any case, and at most
  // a single trailing "/". Anything with a further path, a query or a fragment (even an empty
  // one), another scheme, or no scheme gets the site-origin message. Text that does not parse gets
  // the invalid message: no host, an empty host, a port above 65535, empty text, or a relative
  // path.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"http://localhost:5011", std::nullopt},
      {"http://localhost:5011/", std::nullopt},
      {"HTTP://LOCALHOST:5011", std::nullopt},
      {"https://records.example", std::nullopt},
      {"http://user:pw@localhost:5011", std::nullopt},
      {"http://localhost:80", std::nullopt},
      {"ftp://localhost/", "CORVANTA_ORIGIN 必须是网站来源地址"},
      {"ws://localhost/", "CORVANTA_ORIGIN 必须是网站来源地址"},
      {"http://localhost:5011/app", "CORVANTA_ORIGIN 必须是网站来源地址"},
      {"http://localhost:5011//", "CORVANTA_ORIGIN 必须是网站来源地址"},
      {"http://localhost:5011/?q=1", "CORVANTA_ORIGIN 必须是网站来源地址"},
      {"http://localhost:5011/?", "CORVANTA_ORIGIN 必须是网站来源地址"},
      {"http://localhost:5011#x", "CORVANTA_ORIGIN 必须是网站来源地址"},
      {"http://localhost:5011#", "CORVANTA_ORIGIN 必须是网站来源地址"},
      {"localhost:5011", "CORVANTA_ORIGIN 必须是网站来源地址"},
      {"mailto:me@example.com", "CORVANTA_ORIGIN 必须是网站来源地址"},
      {"http://", "CORVANTA_ORIGIN 无效"},
      {"http://:5011", "CORVANTA_ORIGIN 无效"},
      {"http://localhost:99999", "CORVANTA_ORIGIN 无效"},
      {"", "CORVANTA_ORIGIN 无效"},
      {"/relative", "CORVANTA_ORIGIN 无效"},
  };
  for (const auto& [origin, message] : cases) {
    SCOPED_TRACE(origin);
    EXPECT_EQ(lib::check_origin(origin), message);
  }
  // The text is kept as given.
  EXPECT_EQ(lib::site_origin(env_of({{"CORVANTA_ORIGIN", "HTTP://LOCALHOST:5011/"}})).value(),
            "HTTP://LOCALHOST:5011/");
  EXPECT_EQ(lib::site_origin(env_of({})).value(), "http://localhost:5011");
  EXPECT_EQ(lib::listen_address(env_of({})), "127.0.0.1:5011");
  EXPECT_EQ(lib::listen_address(env_of({{"CORVANTA_BIND", ""}})), "");
}

TEST(Startup, AccessToken) {
  const std::regex hex64("[0-9a-f]{64}");
  struct Case {
    std::string listen;
    std::optional<std::string> token;
    std::string expect;  // "hex", a token, or a message
  };
  const std::vector<Case> cases = {
      {"127.0.0.1:5011", std::nullopt, "hex"},
      {"127.0.0.1:0", std::nullopt, "hex"},
      {"127.0.0.1:5011", "given-token", "given-token"},
      {"127.0.0.1:5011", "", ""},
      {"0.0.0.0:5011", "given-token", "given-token"},
      {"0.0.0.0:5011", std::nullopt, "远程网页必须配置 CORVANTA_ACCESS_TOKEN"},
      {"localhost:5011", std::nullopt, "远程网页必须配置 CORVANTA_ACCESS_TOKEN"},
      {"[::1]:5011", std::nullopt, "远程网页必须配置 CORVANTA_ACCESS_TOKEN"},
      {"127.0.0.1", std::nullopt, "远程网页必须配置 CORVANTA_ACCESS_TOKEN"},
      {"127.0.0.10:5011", std::nullopt, "远程网页必须配置 CORVANTA_ACCESS_TOKEN"},
      {" 127.0.0.1:5011", std::nullopt, "远程网页必须配置 CORVANTA_ACCESS_TOKEN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listen);
    Vars vars;
    if (c.token) vars["CORVANTA_ACCESS_TOKEN"] = *c.token;
    auto got = lib::access_token(env_of(vars), c.listen);
    // "hex" cases must match 64 hex digits. Other cases that set a token expect that token back,
    // and cases without one expect the failure message.
    if (c.expect == "hex") {
      ASSERT_TRUE(got.ok());
      EXPECT_TRUE(std::regex_match(*got, hex64)) << *got;
    } else if (c.token) {
      ASSERT_TRUE(got.ok());
      EXPECT_EQ(*got, c.expect);
    } else {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.message(), c.expect);
    }
  }
  // Two calls give different tokens, so the generated token is not a fixed value.
  EXPECT_NE(lib::hex_token(), lib::hex_token());
}

TEST(Startup, StartLine) {
  const std::string hex(64, 'a');
  EXPECT_EQ(lib::start_line("127.0.0.1:5011", "http://localhost:5011", hex), "http://localhost:5011/#access=" + hex);
  EXPECT_EQ(lib::start_line("127.0.0.1:5011", "http://localhost:5011/", hex), "http://localhost:5011//#access=" + hex);
  EXPECT_EQ(lib::start_line("0.0.0.0:5011", "http://localhost:5011", hex), "Corvanta listening on 0.0.0.0:5011");
  EXPECT_EQ(lib::start_line("localhost:5011", "http://x", hex), "Corvanta listening on localhost:5011");
  // Characters that the fragment would read differently are encoded.
  EXPECT_EQ(lib::start_line("127.0.0.1:1", "http://x", "a+b c&d=e#f%g~h-i_j.k/\xe5\xaf\x86"),
            "http://x/#access=a%2Bb%20c%26d%3De%23f%25g~h-i_j.k%2F%E5%AF%86");
}

}  // namespace
