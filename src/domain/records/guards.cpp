#include "domain/records/guards.h"

#include <array>
#include <string>

#include "text/unicode.h"
#include "url/url.h"

namespace domain {

namespace {

// The end of a PEM private-key header line ("-----BEGIN ... PRIVATE
// KEY-----"), the scheme of one-time-password provisioning URIs, OpenAI
// project keys, GitHub classic and fine-grained personal access tokens.
constexpr std::array<std::string_view, 5> kCredentialMarkers = {"PRIVATE KEY-----", "otpauth://", "sk-proj-", "ghp_",
                                                                "github_pat_"};

constexpr std::array<std::string_view, 8> kCredentialQueryNames = {"key",     "auth",     "token",     "secret",
                                                                   "api_key", "password", "signature", "access_token"};

}  // namespace

core::Check reject_credential(std::string_view text) {
  for (std::string_view marker : kCredentialMarkers)
    if (text.find(marker) != std::string_view::npos) return std::string(kCredentialMessage);
  return std::nullopt;
}

core::Check valid_url(std::string_view text) {
  const auto parsed = url::parse(text);
  if (!parsed) return std::string(kUrlInvalidMessage);
  if ((parsed->scheme != "http" && parsed->scheme != "https") || parsed->has_credentials())
    return std::string(kUrlSchemeMessage);
  if (parsed->query) {
    for (const auto& [name, value] : url::form_urlencoded_parse(*parsed->query)) {
      const std::string lowered = text::to_lower(name);
      for (std::string_view listed : kCredentialQueryNames)
        if (lowered == listed) return std::string(kUrlQueryMessage);
    }
  }
  return std::nullopt;
}

}  // namespace domain
