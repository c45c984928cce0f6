#pragma once
// The start-up settings: data directory, listen address, origin and access
// token, each taken from the environment and fixed for the process's life.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/outcome.h"
#include "lib/environment.h"

namespace lib {

// The folder appended to XDG_DATA_HOME or to HOME/.local/share.
inline constexpr const char* application_folder = "corvanta";
inline constexpr const char* database_file = "varnel.sqlite";
inline constexpr const char* default_listen_address = "127.0.0.1:5011";
inline constexpr const char* default_origin = "http://localhost:5011";

// CORVANTA_DATA_DIR as given; else XDG_DATA_HOME joined with the
// application folder; else HOME joined with ".local/share" and the
// application folder. A relative path counts from the working directory.
// Fails when none of the three is set.
core::Outcome<std::filesystem::path> data_directory(const Environment& env);

// Creates the directory and every missing parent, each with mode 0700 (the
// folder holds the vault); an existing directory is fine. "无法创建数据目录".
core::Check create_data_directory(const std::filesystem::path& directory);

// CORVANTA_BIND, else "127.0.0.1:5011"; not checked here.
std::string listen_address(const Environment& env);

// CORVANTA_ORIGIN, else "http://localhost:5011", kept as given once it
// passes `check_origin`.
core::Outcome<std::string> site_origin(const Environment& env);

// An absolute URL ("CORVANTA_ORIGIN 无效") of the scheme http or https with a
// host, the path "/" and neither query nor fragment, empty ones included
// ("CORVANTA_ORIGIN 必须是网站来源地址").
core::Check check_origin(std::string_view origin);

// Whether the listen address text begins with the bytes "127.0.0.1:". Other
// spellings of a loopback address count as remote.
bool loopback_listen(std::string_view listen);

// CORVANTA_ACCESS_TOKEN as given (its length is checked by the HTTP
// server); unset with a loopback listen address: a new `hex_token`;
// unset otherwise: "远程网页必须配置 CORVANTA_ACCESS_TOKEN".
core::Outcome<std::string> access_token(const Environment& env, std::string_view listen);

// 32 random bytes as 64 lower-case hexadecimal digits.
std::string hex_token();

// The one start line, without its line break: for a loopback listen address
// the origin as configured, "/#access=" and the token (every byte outside
// the URL-unreserved characters percent-encoded, so that the front-end reads
// the token back unchanged from the fragment); otherwise "Corvanta listening
// on " and the listen address.
std::string start_line(std::string_view listen, std::string_view origin, std::string_view token);

}  // namespace lib
