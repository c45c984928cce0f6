/*
 * Derives each start-up setting from an Environment lookup and reports refusals as text messages
 * through core::Outcome or core::Check. create_data_directory builds the directory from the root
 * down. hex_token produces the access token, and start_line produces the line printed at start.
 */
#include "lib/startup.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>

#include "crypto/random.h"
#include "url/url.h"

namespace lib {

core::Outcome<std::filesystem::path> data_directory(const Environment& env) {
  // A variable that is set, even to an empty value, wins; only unset ones fall through to the next
  // source.
  if (std::optional<std::string> dir = env("CORVANTA_DATA_DIR")) return std::filesystem::path(*dir);
  if (std::optional<std::string> xdg = env("XDG_DATA_HOME")) {
    return std::filesystem::path(*xdg) / application_folder;
  }
  if (std::optional<std::string> home = env("HOME")) {
    return std::filesystem::path(*home) / ".local/share" / application_folder;
  }
  return core::fail("无法确定数据目录：请设置 CORVANTA_DATA_DIR 或 HOME");
}

core::Check create_data_directory(const std::filesystem::path& directory) {
  static constexpr const char* failed = "无法创建数据目录";
  std::error_code ec;
  // An empty path, or one that is already a directory, needs no work.
  if (directory.empty() || std::filesystem::is_directory(directory, ec)) return std::nullopt;
  std::filesystem::path prefix;
  // Builds the path one component at a time: "/a/b" tries "/a" and then "/a/b", skipping the root
  // and empty parts such as the one after a trailing slash.
  for (const std::filesystem::path& part : directory) {
    prefix /= part;
    if (part.empty() || prefix == prefix.root_path()) continue;
    if (::mkdir(prefix.c_str(), 0700) == 0) continue;
    // An existing entry is accepted only if it is a directory, so a file in the way makes this
    // fail.
    if (errno != EEXIST || !std::filesystem::is_directory(prefix, ec)) return failed;
  }
  return std::nullopt;
}

std::string listen_address(const Environment& env) { return env("CORVANTA_BIND").value_or(default_listen_address); }

core::Check check_origin(std::string_view origin) {
  std::optional<url::Url> parsed = url::parse(origin);
  if (!parsed) return "CORVANTA_ORIGIN 无效";
  bool web_scheme = parsed->scheme == "http" || parsed->scheme == "https";
  if (!web_scheme || !parsed->host || parsed->has_opaque_path() || parsed->pathname() != "/" || parsed->query ||
      parsed->fragment) {
    return "CORVANTA_ORIGIN 必须是网站来源地址";
  }
  return std::nullopt;
}

core::Outcome<std::string> site_origin(const Environment& env) {
  std::string origin = env("CORVANTA_ORIGIN").value_or(default_origin);
  if (core::Check refused = check_origin(origin)) return core::fail(*refused);
  return origin;
}

bool loopback_listen(std::string_view listen) { return listen.substr(0, 10) == "127.0.0.1:"; }

core::Outcome<std::string> access_token(const Environment& env, std::string_view listen) {
  // A set token wins over a generated one, even on a loopback address.
  if (std::optional<std::string> token = env("CORVANTA_ACCESS_TOKEN")) return std::move(*token);
  if (loopback_listen(listen)) return hex_token();
  return core::fail("远程网页必须配置 CORVANTA_ACCESS_TOKEN");
}

std::string hex_token() {
  static constexpr char digits[] = "0123456789abcdef";
  std::array<std::uint8_t, 32> bytes{};
  crypto::random_bytes(bytes);
  std::string token;
  token.reserve(64);
  // High nibble first, so byte 0xa7 gives "a7".
  for (std::uint8_t b : bytes) {
    token += digits[b >> 4];
    token += digits[b & 0x0f];
  }
  return token;
}

std::string start_line(std::string_view listen, std::string_view origin, std::string_view token) {
  // A remote listen address prints no token.
  if (!loopback_listen(listen)) return "Corvanta listening on " + std::string(listen);
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string line(origin);
  line += "/#access=";
  for (char c : token) {
    unsigned char b = static_cast<unsigned char>(c);
    // Token bytes outside this set are percent-encoded in upper-case hex, so '+' gives "%2B".
    bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                      b == '.' || b == '_' || b == '~';
    if (unreserved) {
      line += c;
    } else {
      line += '%';
      line += digits[b >> 4];
      line += digits[b & 0x0f];
    }
  }
  return line;
}

}  // namespace lib
