// The device login record: JSON form and rules.

#include "domain/records/cloud_session.h"

#include "json/record_form.h"
#include "text/utf8.h"

namespace cloud {

namespace {
using json::form::member;

constexpr auto session_form =
    json::form::table<CloudSession>(3,  // every element
                                    member("token", &CloudSession::token), member("email", &CloudSession::email),
                                    member("expiresAt", &CloudSession::expiresAt));

constexpr const char* kDamaged = "云会话损坏，请重新登录";
}  // namespace

// Lengths are in bytes: the token must be 20 to 8192 bytes, and the email at most 320 bytes, which
// may be empty.
core::Check CloudSession::validate(const CloudSession& s) {
  if (s.token.size() < 20 || s.token.size() > 8192) return kDamaged;
  // Steps by decoded scalar and rejects C0 controls and 0x7F-0x9F (DEL and C1); a tab (0x09) in
  // the token fails, a space (0x20) passes.
  for (std::size_t i = 0; i < s.token.size();) {
    text::Scalar c = text::decode_at(s.token, i);
    if (c.code_point <= 0x1F || (c.code_point >= 0x7F && c.code_point <= 0x9F)) return kDamaged;
    i += c.length;
  }
  if (s.email.size() > 320) return kDamaged;
  // Any positive expiry passes; it is not compared with the current time here.
  if (s.expiresAt <= 0) return kDamaged;
  return std::nullopt;
}

CloudSession read_cloud_session(json::Reader& r) { return json::form::read<session_form>(r); }

void write(json::Writer& w, const CloudSession& s) { json::form::write<session_form>(w, s); }

std::string write_compact(const CloudSession& s) {
  std::string out;
  json::Writer w(out);
  write(w, s);
  return out;
}

std::optional<CloudSession> read_cloud_session(std::string_view bytes) {
  return json::read_document(bytes, [](json::Reader& r) { return read_cloud_session(r); });
}

}  // namespace cloud
