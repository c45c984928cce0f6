#pragma once
// The model settings: which language-model server to talk to and how, with
// their rules and JSON form.

#include <optional>
#include <string>
#include <string_view>

#include "core/outcome.h"
#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"

namespace ai {

// The hosted model service's fixed address and model (kind "cloud").
inline constexpr std::string_view cloud_base_url = "https://models.corvanta.app";
inline constexpr std::string_view cloud_model = "qwen3.7-flash-2026-07-15";
// The bundled local model server (kind "local") and the models it serves.
inline constexpr std::string_view local_base_url = "http://127.0.0.1:11435";
inline constexpr std::string_view local_models[] = {"qwen3.5:2b-q4_K_M", "qwen3.5:4b-q4_K_M"};

struct AiConfig {
  std::string kind;  // "local", "cloud", "openai-compatible", "ollama"
  std::string baseUrl;
  std::string model;
  std::string apiKey;          // empty: no key
  std::string responseFormat;  // "prompt", "json_schema", "json_object"

  // Nothing, or the message of the first failing rule.
  static core::Check validate(const AiConfig& config);

  friend bool operator==(const AiConfig&, const AiConfig&) = default;
};

// Object form or an array of exactly five texts; throws json::Error.
AiConfig read_ai_config(json::Reader& r);
void write(json::Writer& w, const AiConfig& c);
json::Value to_value(const AiConfig& c);
// Compact text in sorted key order (the text of the generic value).
void write_sorted(json::Writer& w, const AiConfig& c);
std::string write_compact(const AiConfig& c);

std::optional<AiConfig> read_ai_config(std::string_view bytes);
std::optional<AiConfig> read_ai_config(const json::Value& v);
inline std::optional<AiConfig> read_ai_config(const std::string& bytes) {
  return read_ai_config(std::string_view(bytes));
}

}  // namespace ai
