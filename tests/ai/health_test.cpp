// The model health check: the request it sends and how the model list is
// matched.

#include "ai/health.h"

#include <gtest/gtest.h>

#include <string>

#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"
#include "support/fake_server.h"

namespace {

// Builds one response spec for the fake server from a status and a body; the status defaults to
// 200, so most cases only give the body text.
json::Value answer(const std::string& body, int status = 200) {
  json::Object r;
  r.set("status", status);
  r.set("body", body);
  return r;
}

// Parses a response spec that needs members other than status and body; a parse failure is
// reported as a test failure and yields a default Value, so the remaining cases still run.
json::Value parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v.value_or(json::Value());
}

// Fills an AiConfig in member order with kind, base URL, model and key; the key defaults to empty,
// which the key test shows means no Authorization header is sent, and the last member is always
// "json_object".
ai::AiConfig config(const std::string& kind, const std::string& base, const std::string& model,
                    const std::string& key = "") {
  return ai::AiConfig{kind, base, model, key, "json_object"};
}

// Every case must come back as an ok result, and only the listed flag differs. Errors, redirects,
// oversized bodies and bodies that are not JSON all yield false. A model counts as listed only on
// an exact string match in the array that belongs to the kind.
TEST(AiHealth, MatchesTheModelList) {
  struct Case {
    const char* name;
    const char* kind;
    const char* model;
    json::Value response;
    bool listed;
  };
  const char* ollama = "ollama";
  const char* openai = "openai-compatible";
  // Matching is exact: "qwen3" does not match "qwen3:latest", case and blanks are kept, and
  // elements that are not objects or whose members are not strings are skipped. The ollama kind
  // looks at "name" or "model" in "models", and the other kind looks at "id" in "data".
  const Case cases[] = {
      {"name matches", ollama, "qwen3:8b", answer(R"({"models":[{"name":"llama3"},{"name":"qwen3:8b"}]})"), true},
      {"name with an added tag", ollama, "qwen3", answer(R"({"models":[{"name":"qwen3:latest"}]})"), false},
      {"model member matches", ollama, "qwen3", answer(R"({"models":[{"name":"other","model":"qwen3"}]})"), true},
      {"no case folding", ollama, "Qwen3", answer(R"({"models":[{"name":"qwen3"}]})"), false},
      {"no trimming", ollama, " qwen3", answer(R"({"models":[{"name":"qwen3"}]})"), false},
      {"elements of other types", ollama, "qwen3", answer(R"({"models":["qwen3",{"name":1,"model":["qwen3"]}]})"),
       false},
      {"models not an array", ollama, "qwen3", answer(R"({"models":{"name":"qwen3"}})"), false},
      {"local kind judged by models alone", ollama, "qwen3", answer(R"({"data":[{"id":"qwen3"}]})"), false},
      {"id matches", openai, "gpt-4o", answer(R"({"data":[{"id":"gpt-4o-mini"},{"id":"gpt-4o"}]})"), true},
      {"data an object", openai, "gpt-4o", answer(R"({"data":{"id":"gpt-4o"}})"), false},
      {"data empty", openai, "gpt-4o", answer(R"({"data":[]})"), false},
      {"openai judged by data alone", openai, "gpt-4o", answer(R"({"data":[],"models":[{"name":"gpt-4o"}]})"), false},
      {"answer not JSON", ollama, "qwen3", answer("<html>"), false},
      {"wrong key", openai, "gpt-4o", answer(R"({"data":[{"id":"gpt-4o"}]})", 401), false},
      {"redirect", ollama, "qwen3", parse(R"({"status": 301, "headers": [["Location", "/x"]]})"), false},
      {"body over 1 MiB", ollama, "qwen3", parse(R"({"body_size": 1048577})"), false},
      {"closed without answer", ollama, "qwen3", parse(R"({"close_without_answer": true})"), false},
  };
  // One server answers the cases in turn, one response each.
  json::Array responses;
  // Responses are queued in case order, so the i-th health call receives the i-th response.
  for (const auto& c : cases) responses.push_back(c.response);
  fake::FakeServer server(json::write_compact(responses));
  // The request log grows across all cases, so this counts how many requests are expected so far.
  std::size_t count = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool is_openai = std::string(c.kind) == openai;
    // The expected targets show that trailing slashes on the base are not doubled: a base ending
    // in "/v1/" gives "/v1/models", and a base ending in "//" gives "/api/tags".
    auto listed = ai::health(config(c.kind, server.url(is_openai ? "/v1/" : "//"), c.model));
    ASSERT_TRUE(listed.ok()) << listed.message();
    EXPECT_EQ(*listed, c.listed);
    auto seen = server.requests();
    // Exactly one new request per call, so the 301 case proves the redirect is not followed;
    // following it would add a second request to the log.
    ASSERT_EQ(seen.size(), ++count);
    EXPECT_EQ(seen.back().method, "GET");
    EXPECT_EQ(seen.back().target, is_openai ? "/v1/models" : "/api/tags");
    // The probe is a bare GET and carries no request body.
    EXPECT_TRUE(seen.back().body.empty());
  }
}

// A non-empty key is sent as "Bearer <key>", and an empty key leaves the Authorization header out
// entirely rather than sending it blank.
TEST(AiHealth, SendsTheKeyOnlyWhenSet) {
  // Both answers are "{}", which has no "data" array, so each call returns ok(false); only the
  // recorded headers are checked here.
  fake::FakeServer server(R"([{"body": "{}"}, {"body": "{}"}])");
  ASSERT_TRUE(ai::health(config("openai-compatible", server.url(), "m", "sk-1")).ok());
  ASSERT_TRUE(ai::health(config("openai-compatible", server.url(), "m", "")).ok());
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  ASSERT_NE(seen[0].header("Authorization"), nullptr);
  EXPECT_EQ(*seen[0].header("Authorization"), "Bearer sk-1");
  EXPECT_EQ(seen[1].header("Authorization"), nullptr);
}

// Only settings refused before any request are errors: plain HTTP to a host other than the local
// one, and a model that is blank. The server's empty response list is never used.
TEST(AiHealth, RefusedSettingsAreTheOnlyErrors) {
  fake::FakeServer server(R"([])");
  auto remote = ai::health(config("ollama", "http://192.0.2.1:11434", "m"));
  ASSERT_FALSE(remote.ok());
  EXPECT_EQ(remote.message(), "远程模型需使用 HTTPS；本机模型可使用 HTTP");
  // A model made only of spaces counts as blank here, although matching itself never trims.
  auto blank = ai::health(config("ollama", server.url(), "  "));
  ASSERT_FALSE(blank.ok());
  EXPECT_EQ(blank.message(), "模型配置无效");
  // A key that could split the request is never sent: the answer is false.
  auto split = ai::health(config("openai-compatible", server.url(), "m", "k\r\nX: 1"));
  ASSERT_TRUE(split.ok());
  EXPECT_FALSE(*split);
  // None of the three calls reached this server: the first targets another address, and the other
  // two stop before sending.
  EXPECT_TRUE(server.requests().empty());
}

// A server that is gone or too slow gives ok(false), not an error.
TEST(AiHealth, StoppedOrSlowServerIsFalse) {
  int port = 0;
  {
    // The server is destroyed at the end of the block, so the port no longer has this server
    // listening on it.
    fake::FakeServer gone("[]");
    port = gone.port();
  }
  auto stopped = ai::health(config("ollama", "http://127.0.0.1:" + std::to_string(port), "m"));
  ASSERT_TRUE(stopped.ok());
  EXPECT_FALSE(*stopped);

  // Six seconds to answer is past the five-second limit.
  fake::FakeServer slow(R"([{"delay_before_head": 6, "body": "{\"models\":[{\"name\":\"m\"}]}"}])");
  // Had it answered in time, this body would list "m" and the result would be true.
  auto late = ai::health(config("ollama", slow.url(), "m"));
  ASSERT_TRUE(late.ok());
  EXPECT_FALSE(*late);
}

}  // namespace
