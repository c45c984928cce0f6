#pragma once
// Getting the bearer token of a self-hosted sync server: the device-code
// login in two steps, and the settings taken from the environment after an
// unlock, a vault creation or a backup import.

#include <string>
#include <string_view>

#include "core/outcome.h"
#include "json/value.h"
#include "sync/records.h"
#include "vault/vault_service.h"

namespace corvanta::cloud {

inline constexpr std::string_view client_id = "corvanta-sync";
inline constexpr std::string_view device_code_path = "/api/auth/device/code";
inline constexpr std::string_view device_token_path = "/api/auth/device/token";
inline constexpr std::string_view server_sync_path = "/api/sync";

struct StartReply {
  std::string deviceCode;
  std::string url;  // the server origin that the polls must name
  std::string userCode;
  std::string verificationUrl;

  friend bool operator==(const StartReply&, const StartReply&) = default;
};

struct PollReply {
  bool pending = true;
  std::optional<sync::Status> status;  // present once sync is configured
};

json::Value to_value(const StartReply& reply);
// {"pending": true} or {"pending": false, "status": {...}}.
json::Value to_value(const PollReply& reply);

// The server's origin from a typed address: a bare host is read as https;
// no path but "/", no query, fragment or credentials; plain http only to
// localhost, 127.0.0.1 or [::1].
core::Outcome<std::string> server_origin(std::string_view address);

// Asks the server for a device code and a user code. Does not use the vault.
core::Outcome<StartReply> server_start(std::string_view address);

// Asks once whether the login was approved; once it was, configures sync of
// the server kind with the token. Needs an unlocked vault.
core::Outcome<PollReply> server_poll(vault::VaultService& vault, std::string_view address, std::string_view device_code,
                                     bool automatic);

// Reads CORVANTA_SELF_SYNC_URL and CORVANTA_ACCESS_TOKEN afresh and, when
// the first is set and sync is unconfigured or already a server at exactly
// that address, configures sync there with automatic runs on.
core::Check initialize_server(vault::VaultService& vault);

}  // namespace corvanta::cloud
