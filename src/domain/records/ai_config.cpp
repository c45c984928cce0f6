// Model settings: JSON form and rules.

#include "domain/records/ai_config.h"

#include "json/record_form.h"
#include "text/unicode.h"
#include "url/url.h"

namespace ai {

namespace {

using json::form::member;

constexpr auto config_form = json::form::table<AiConfig>(
    5,  // every element
    member("kind", &AiConfig::kind), member("baseUrl", &AiConfig::baseUrl), member("model", &AiConfig::model),
    member("apiKey", &AiConfig::apiKey), member("responseFormat", &AiConfig::responseFormat));

constexpr const char* kInvalid = "模型配置无效";
constexpr const char* kCloud = "官网云服务使用固定地址，不接受自定义 Key";
constexpr const char* kAddress = "模型地址无效";
constexpr const char* kHttps = "远程模型需使用 HTTPS；本机模型可使用 HTTP";
constexpr const char* kLocal = "Varnel Local 使用固定本机地址和已支持的小模型";

// Matching is exact, so a value such as "Cloud" or "OLLAMA" fails with kInvalid.
bool is_kind(std::string_view k) { return k == "local" || k == "cloud" || k == "openai-compatible" || k == "ollama"; }

bool is_response_format(std::string_view f) { return f == "prompt" || f == "json_schema" || f == "json_object"; }

bool is_loopback_host(std::string_view host) {
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]" || host == "::1";
}

bool is_local_model(std::string_view model) {
  for (std::string_view m : local_models)
    if (m == model) return true;
  return false;
}

}  // namespace

core::Check AiConfig::validate(const AiConfig& c) {
  if (!is_kind(c.kind)) return kInvalid;
  // Both limits count bytes, not characters.
  if (text::is_blank(c.model) || c.model.size() > 200) return kInvalid;
  if (c.apiKey.size() > 8192) return kInvalid;
  if (!is_response_format(c.responseFormat)) return kInvalid;

  // A cloud configuration that passes here still goes through every address rule below.
  if (c.kind == "cloud") {
    if (c.baseUrl != cloud_base_url || c.model != cloud_model || !c.apiKey.empty()) return kCloud;
  }

  auto parsed = url::parse(c.baseUrl);
  if (!parsed) return kAddress;

  // A host must be there and not be empty ("http:///x" has none after parsing
  // for special schemes, but an opaque scheme may leave an empty host).
  if (!parsed->host || parsed->host->kind == url::HostKind::Empty) return kHttps;
  if (!parsed->username.empty() || !parsed->password.empty()) return kHttps;
  if (parsed->query || parsed->fragment) return kHttps;
  const std::string host = parsed->host_text();
  const bool https = parsed->scheme == "https";
  const bool local_http = parsed->scheme == "http" && is_loopback_host(host);
  if (!https && !local_http) return kHttps;

  if (c.kind == "local") {
    // Trailing slashes are dropped only for this comparison, so "…/" and "…//" match as well; the
    // stored `baseUrl` keeps them.
    std::string_view base = c.baseUrl;
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    if (base != local_base_url || !is_local_model(c.model) || !c.apiKey.empty()) return kLocal;
  }
  return std::nullopt;
}

AiConfig read_ai_config(json::Reader& r) { return json::form::read<config_form>(r); }

void write(json::Writer& w, const AiConfig& c) { json::form::write<config_form>(w, c); }
json::Value to_value(const AiConfig& c) { return json::form::to_value<config_form>(c); }
void write_sorted(json::Writer& w, const AiConfig& c) { json::form::write_sorted<config_form>(w, c); }

std::string write_compact(const AiConfig& c) {
  std::string out;
  json::Writer w(out);
  write(w, c);
  return out;
}

// The reader from text and the reader from a `json::Value` both call the same
// `read_ai_config(json::Reader&)`, so they apply the same form rules.
std::optional<AiConfig> read_ai_config(std::string_view bytes) {
  return json::read_document(bytes, [](json::Reader& r) { return read_ai_config(r); });
}

std::optional<AiConfig> read_ai_config(const json::Value& v) {
  return json::read_value(v, [](json::Reader& r) { return read_ai_config(r); });
}

}  // namespace ai
