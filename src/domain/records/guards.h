#pragma once
// Guards that keep credentials out of the collection: a search for
// well-known credential markers in any text, and the check that a stored URL
// is an http(s) URL without user info or credential-like query names.

#include <string_view>

#include "core/outcome.h"

namespace domain {

inline constexpr const char* kCredentialMessage = "检测到凭据，请改用 Vaultwarden 引用";
inline constexpr const char* kUrlInvalidMessage = "URL 无效";
inline constexpr const char* kUrlSchemeMessage = "仅接受不含凭据的 http/https URL";
inline constexpr const char* kUrlQueryMessage = "URL 含凭据参数，请保存在 Vaultwarden";

// Fails with the credential message when the text contains, byte for byte
// and case-sensitively, a PEM private-key header ending, an otpauth:// URI,
// or an OpenAI project key / GitHub token prefix.
core::Check reject_credential(std::string_view text);

// Parses the text as an absolute URL; it must be http or https, without
// user name or password, and no query name may lower-case to one of "key",
// "auth", "token", "secret", "api_key", "password", "signature",
// "access_token". Host, port, path, query values and fragment are not
// examined.
core::Check valid_url(std::string_view text);

}  // namespace domain
