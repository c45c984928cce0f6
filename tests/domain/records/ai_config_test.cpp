// The model settings: JSON form and rules.

#include <gtest/gtest.h>

#include <string>

#include "domain/records/ai_config.h"
#include "json/reader.h"
#include "support/repeat.h"

namespace {

using ai::AiConfig;

// Expected messages; each row compares the validator's result with one of them by exact text.
constexpr const char* kInvalid = "模型配置无效";
constexpr const char* kCloud = "官网云服务使用固定地址，不接受自定义 Key";
constexpr const char* kAddress = "模型地址无效";
constexpr const char* kHttps = "远程模型需使用 HTTPS；本机模型可使用 HTTP";
constexpr const char* kLocal = "Varnel Local 使用固定本机地址和已支持的小模型";

// The baseline that passes: a model server reached over plain HTTP on localhost, with no key. Rows
// change one field of it.
AiConfig ollama() { return AiConfig{"ollama", "http://localhost:11434", "qwen3.5:4b-q4_K_M", "", "json_object"}; }

using scratch::repeat;

TEST(AiConfigValidate, Rules) {
  struct Row {
    const char* name;
    AiConfig config;
    const char* message;
  };
  // Copies the baseline and applies one change, so each row differs from it in one field only.
  auto with = [](auto change) {
    AiConfig c = ollama();
    change(c);
    return c;
  };
  // The fixed cloud address. A cloud row passes only with this exact text, no trailing slash and
  // an empty key.
  const std::string cloud_url(ai::cloud_base_url);
  const Row rows[] = {
      {"ollama on localhost", ollama(), nullptr},
      {"ollama with a path", with([](AiConfig& c) { c.baseUrl = "http://localhost:11434/v1/"; }), nullptr},
      {"kind in capitals", with([](AiConfig& c) { c.kind = "Ollama"; }), kInvalid},
      {"model of spaces", with([](AiConfig& c) { c.model = "   "; }), kInvalid},
      {"model with outer spaces", with([](AiConfig& c) { c.model = " qwen "; }), nullptr},
      {"model of 200 bytes", with([](AiConfig& c) { c.model = std::string(200, 'm'); }), nullptr},
      {"model of 201 bytes", with([](AiConfig& c) { c.model = std::string(201, 'm'); }), kInvalid},
      {"model of 67 Chinese characters", with([](AiConfig& c) { c.model = repeat("模", 67); }), kInvalid},
      {"key of 8192 bytes", with([](AiConfig& c) { c.apiKey = std::string(8192, 'k'); }), nullptr},
      {"key of 8193 bytes", with([](AiConfig& c) { c.apiKey = std::string(8193, 'k'); }), kInvalid},
      {"format in capitals", with([](AiConfig& c) { c.responseFormat = "JSON_SCHEMA"; }), kInvalid},
      {"cloud with a key and no URL", AiConfig{"cloud", "not a url", "m", "k", "prompt"}, kCloud},
      {"cloud with its address and model", AiConfig{"cloud", cloud_url, std::string(ai::cloud_model), "", "prompt"},
       nullptr},
      {"cloud with a key", AiConfig{"cloud", cloud_url, std::string(ai::cloud_model), "k", "prompt"}, kCloud},
      {"cloud with a trailing slash", AiConfig{"cloud", cloud_url + "/", std::string(ai::cloud_model), "", "prompt"},
       kCloud},
      {"address without scheme", with([](AiConfig& c) { c.baseUrl = "localhost:11434"; }), kHttps},
      {"address that is no URL", with([](AiConfig& c) { c.baseUrl = "http://"; }), kAddress},
      {"empty address", with([](AiConfig& c) { c.baseUrl = ""; }), kAddress},
      {"plain http to a private address", with([](AiConfig& c) { c.baseUrl = "http://192.168.1.2:11434"; }), kHttps},
      {"http to 127.0.0.1", with([](AiConfig& c) { c.baseUrl = "http://127.0.0.1:11434"; }), nullptr},
      {"http to the IPv6 loopback", with([](AiConfig& c) { c.baseUrl = "http://[::1]:11434/"; }), nullptr},
      {"http to LOCALHOST", with([](AiConfig& c) { c.baseUrl = "HTTP://LOCALHOST:11434"; }), nullptr},
      {"https with host, port, path", with([](AiConfig& c) { c.baseUrl = "https://models.example.com:8443/api/"; }),
       nullptr},
      {"empty query", with([](AiConfig& c) { c.baseUrl = "https://models.example.com/?"; }), kHttps},
      {"empty fragment", with([](AiConfig& c) { c.baseUrl = "https://models.example.com/#"; }), kHttps},
      {"user name", with([](AiConfig& c) { c.baseUrl = "https://me@models.example.com/"; }), kHttps},
      {"ftp", with([](AiConfig& c) { c.baseUrl = "ftp://models.example.com/"; }), kHttps},
      {"local", AiConfig{"local", "http://127.0.0.1:11435", "qwen3.5:4b-q4_K_M", "", "json_object"}, nullptr},
      {"local with slashes", AiConfig{"local", "http://127.0.0.1:11435///", "qwen3.5:2b-q4_K_M", "", "prompt"},
       nullptr},
      {"local as localhost", AiConfig{"local", "http://localhost:11435", "qwen3.5:4b-q4_K_M", "", "json_object"},
       kLocal},
      {"local model in capitals", AiConfig{"local", "http://127.0.0.1:11435", "QWEN3.5:4B-Q4_K_M", "", "json_object"},
       kLocal},
      {"local with a key", AiConfig{"local", "http://127.0.0.1:11435", "qwen3.5:4b-q4_K_M", "k", "json_object"},
       kLocal},
      {"local over https elsewhere", AiConfig{"local", "https://example.com", "qwen3.5:4b-q4_K_M", "", "prompt"},
       kLocal},
  };
  // A Check holds a message on failure and is empty on success. value_or prints a placeholder when
  // a row that should fail passes.
  for (const Row& row : rows) {
    core::Check got = AiConfig::validate(row.config);
    if (row.message) {
      EXPECT_EQ(got.value_or("<passed>"), row.message) << row.name;
    } else {
      EXPECT_FALSE(got) << row.name << ": " << *got;
    }
  }
}

TEST(AiConfigJson, FiveRequiredTexts) {
  AiConfig c = ollama();
  // The compact form writes kind, baseUrl, model, apiKey and responseFormat in that order, with an
  // empty key written as an empty string.
  const std::string text = ai::write_compact(c);
  EXPECT_EQ(
      text,
      R"({"kind":"ollama","baseUrl":"http://localhost:11434","model":"qwen3.5:4b-q4_K_M","apiKey":"","responseFormat":"json_object"})");
  // Text, the generic value and the five-element array form all read back to the same config.
  EXPECT_EQ(ai::read_ai_config(text), c);
  EXPECT_EQ(ai::read_ai_config(ai::to_value(c)), c);
  EXPECT_EQ(ai::read_ai_config(
                std::string_view(R"(["ollama","http://localhost:11434","qwen3.5:4b-q4_K_M","","json_object"])")),
            c);
  // A four-element array, a missing or null apiKey, a repeated key and an unknown key are each
  // refused: all five members are required strings and nothing extra is allowed.
  EXPECT_FALSE(ai::read_ai_config(std::string_view(R"(["ollama","http://localhost:11434","qwen3.5:4b-q4_K_M",""])")));
  EXPECT_FALSE(
      ai::read_ai_config(std::string_view(R"({"kind":"ollama","baseUrl":"u","model":"m","responseFormat":"prompt"})")));
  EXPECT_FALSE(ai::read_ai_config(
      std::string_view(R"({"kind":"ollama","baseUrl":"u","model":"m","apiKey":null,"responseFormat":"prompt"})")));
  EXPECT_FALSE(ai::read_ai_config(std::string_view(
      R"({"kind":"ollama","kind":"ollama","baseUrl":"u","model":"m","apiKey":"","responseFormat":"prompt"})")));
  EXPECT_FALSE(ai::read_ai_config(
      std::string_view(R"({"kind":"ollama","baseUrl":"u","model":"m","apiKey":"","responseFormat":"prompt","x":1})")));
}

}  // namespace
