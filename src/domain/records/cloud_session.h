#pragma once
// The device-local hosted-account login record. It is only carried: read
// from and sealed into the vault, checked, never synced or exported.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/outcome.h"
#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"

namespace cloud {

struct CloudSession {
  std::string token;
  std::string email;
  std::int64_t expiresAt = 0;

  // Nothing, or "云会话损坏，请重新登录".
  static core::Check validate(const CloudSession& session);

  friend bool operator==(const CloudSession&, const CloudSession&) = default;
};

// Object form or [token, email, expiresAt]; throws json::Error.
CloudSession read_cloud_session(json::Reader& r);
void write(json::Writer& w, const CloudSession& s);
std::string write_compact(const CloudSession& s);

std::optional<CloudSession> read_cloud_session(std::string_view bytes);
inline std::optional<CloudSession> read_cloud_session(const std::string& bytes) {
  return read_cloud_session(std::string_view(bytes));
}

}  // namespace cloud
