// The chat request: its reader, its limits, the bodies it sends and how
// each kind of answer is reported.

#include "ai/chat.h"

#include <gtest/gtest.h>

#include <string>

#include "json/reader.h"
#include "json/writer.h"
#include "support/fake_server.h"

namespace {

// A text that does not parse fails the test but yields a null value, so the remaining checks still
// run and report.
json::Value parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v.value_or(json::Value());
}

// The arguments are in a different order from the AiConfig fields: kind, base, model, key, format.
ai::AiConfig config(const std::string& kind, const std::string& base, const std::string& format,
                    const std::string& model = "qwen3:8b", const std::string& key = "") {
  return ai::AiConfig{kind, base, model, key, format};
}

// Every request carries the same two messages, a system message "rules" and a user message "中文
// text"; the schema defaults to an empty object.
ai::ChatRequest request(ai::AiConfig c, json::Value schema = json::Object()) {
  return ai::ChatRequest{std::move(c), {{"system", "rules"}, {"user", "中文 text"}}, std::move(schema)};
}

// One scripted response with `body`.
json::Value entry(const std::string& body, int status = 200) {
  // The fake server reads "status" and "body" from each scripted entry; other cases use keys such
  // as "headers", "raw", "content_length" and the delays.
  json::Object r;
  r.set("status", status);
  r.set("body", body);
  return r;
}

// A script that answers once with `body`.
std::string answer(const std::string& body, int status = 200) {
  return json::write_compact(json::Array{entry(body, status)});
}

// A script of the given responses, one per request in order.
std::string script(const std::vector<json::Value>& entries) { return json::write_compact(json::Array(entries)); }

// Builds the local-model reply shape {"message":{"content":…}}, which differs from the
// openai-compatible "choices" shape.
std::string local_reply(const std::string& content) {
  json::Object message;
  message.set("content", content);
  json::Object reply;
  reply.set("message", std::move(message));
  return json::write_compact(reply);
}

// The sent bodies are written with keys in sorted order, so kSchema is expected back in the body
// as kSortedSchema, with "properties" before "type" and "a" before "b".
const std::string kSchema = R"({"type":"object","properties":{"b":{"type":"string"},"a":{"type":"integer"}}})";
const std::string kSortedSchema = R"({"properties":{"a":{"type":"integer"},"b":{"type":"string"}},"type":"object"})";
// Each message is sent as an object with "content" before "role" because of that sorted key order.
const std::string kMessages = R"([{"content":"rules","role":"system"},{"content":"中文 text","role":"user"}])";

// The reader takes either an object {config, messages, schema} or an array [config, messages,
// schema]; a message can be an object or a two-element [role, content] array.
TEST(AiChatRequest, ReadsObjectAndArrayForms) {
  const std::string cfg = R"({"kind":"ollama","baseUrl":"http://localhost:11434","model":"m","apiKey":"",
                              "responseFormat":"prompt"})";
  auto object = ai::read_chat_request(parse(
      R"({"config":)" + cfg + R"(,"messages":[{"role":"user","content":"hi"},["system","s"]],"schema":{"x":1}})"));
  ASSERT_TRUE(object.has_value());
  EXPECT_EQ(object->config.kind, "ollama");
  ASSERT_EQ(object->messages.size(), 2u);
  EXPECT_EQ(object->messages[0].role, "user");
  EXPECT_EQ(object->messages[0].content, "hi");
  EXPECT_EQ(object->messages[1].role, "system");
  EXPECT_EQ(object->schema, parse(R"({"x":1})"));

  // The array form accepts an empty message list and a null schema; the reader does not enforce
  // the message count.
  auto array = ai::read_chat_request(parse("[" + cfg + R"(,[],null])"));
  ASSERT_TRUE(array.has_value());
  EXPECT_TRUE(array->messages.empty());  // counted by chat, not by the reader
  EXPECT_TRUE(array->schema.is_null());

  // Refused texts include: a missing schema, an unknown key, wrong field types, an array of the
  // wrong length (two or four elements), a config without its required keys, and a bare string.
  const std::string refused[] = {
      R"({"config":)" + cfg + R"(,"messages":[]})",                            // schema missing
      R"({"config":)" + cfg + R"(,"messages":[],"schema":1,"extra":1})",       // unknown key
      R"({"config":)" + cfg + R"(,"messages":[{"role":"user"}],"schema":1})",  // content missing
      R"({"config":)" + cfg + R"(,"messages":[{"role":"user","content":1}],"schema":1})",
      R"({"config":)" + cfg + R"(,"messages":[["user","a","b"]],"schema":1})",  // array form too long
      R"({"config":)" + cfg + R"(,"messages":[{"role":"user","content":"a","x":0}],"schema":1})",
      R"({"config":)" + cfg + R"(,"messages":{},"schema":1})",
      "[" + cfg + R"(,[]])",
      "[" + cfg + R"(,[],1,2])",
      R"({"config":{"kind":"ollama"},"messages":[],"schema":1})",
      R"("request")",
  };
  for (const auto& text : refused) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ai::read_chat_request(parse(text)).has_value());
  }
  // A repeated key, met only when reading text.
  auto repeated = json::read_document(R"({"role":"user","content":"a","role":"system"})",
                                      [](json::Reader& r) { return ai::read_message(r); });
  EXPECT_FALSE(repeated.has_value());
}

TEST(AiChatRequest, ThreadOption) {
  // No value or 0 gives 4 threads, and anything above 8 is capped at 8; values from 1 to 8 pass
  // through unchanged.
  EXPECT_EQ(ai::capped_threads(std::nullopt), 4u);
  EXPECT_EQ(ai::capped_threads(0u), 4u);
  EXPECT_EQ(ai::capped_threads(1u), 1u);
  EXPECT_EQ(ai::capped_threads(8u), 8u);
  EXPECT_EQ(ai::capped_threads(16u), 8u);
  EXPECT_GE(ai::cpu_threads(), 1u);
  EXPECT_LE(ai::cpu_threads(), 8u);
}

TEST(AiChat, SendsTheBodyOfEachKindAndFormat) {
  // The num_thread sent depends on this host, so the expected local options are built from
  // cpu_threads.
  const std::string threads = std::to_string(ai::cpu_threads());
  const std::string local_options = R"("options":{"num_ctx":4096,"num_predict":1536,"num_thread":)" + threads +
                                    R"(,"presence_penalty":0,"repeat_penalty":1.0,"seed":42,"temperature":0})";
  struct Case {
    const char* kind;
    const char* format;
    const char* path;  // below the server, with the base path "/v1" for openai-compatible
    std::string body;
  };
  // openai-compatible puts the schema under response_format.json_schema with the name
  // "varnel_proposal" and strict false. json_object sets only the type, and prompt sends no
  // response_format. ollama uses "format" ("json" or the schema itself) and always adds
  // keep_alive, options and think false.
  const Case cases[] = {
      {"openai-compatible", "json_schema", "/v1/chat/completions",
       R"({"max_tokens":3072,"messages":)" + kMessages +
           R"(,"model":"qwen3:8b","response_format":{"json_schema":{"name":"varnel_proposal","schema":)" +
           kSortedSchema + R"(,"strict":false},"type":"json_schema"},"stream":false,"temperature":0.1})"},
      {"openai-compatible", "json_object", "/v1/chat/completions",
       R"({"max_tokens":3072,"messages":)" + kMessages +
           R"(,"model":"qwen3:8b","response_format":{"type":"json_object"},"stream":false,"temperature":0.1})"},
      {"openai-compatible", "prompt", "/v1/chat/completions",
       R"({"max_tokens":3072,"messages":)" + kMessages + R"(,"model":"qwen3:8b","stream":false,"temperature":0.1})"},
      {"ollama", "prompt", "/api/chat",
       R"({"keep_alive":"10m","messages":)" + kMessages + R"(,"model":"qwen3:8b",)" + local_options +
           R"(,"stream":false,"think":false})"},
      {"ollama", "json_object", "/api/chat",
       R"({"format":"json","keep_alive":"10m","messages":)" + kMessages + R"(,"model":"qwen3:8b",)" + local_options +
           R"(,"stream":false,"think":false})"},
      {"ollama", "json_schema", "/api/chat",
       R"({"format":)" + kSortedSchema + R"(,"keep_alive":"10m","messages":)" + kMessages + R"(,"model":"qwen3:8b",)" +
           local_options + R"(,"stream":false,"think":false})"},
  };
  // One scripted response per case, in case order, each in the reply shape its kind expects.
  std::vector<json::Value> responses;
  for (const auto& c : cases) {
    responses.push_back(entry(std::string(c.kind) == "openai-compatible"
                                  ? R"({"choices":[{"message":{"content":"{\"ok\":true}"}}]})"
                                  : local_reply("{\"ok\":true}")));
  }
  fake::FakeServer server(script(responses));
  std::size_t count = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.format);
    const bool openai = std::string(c.kind) == "openai-compatible";
    // The base path is "/v1" for openai-compatible and "/" for ollama; the chat path is joined
    // under it, as in the case paths.
    auto reply = ai::chat(request(config(c.kind, server.url(openai ? "/v1" : "/"), c.format), parse(kSchema)));
    ASSERT_TRUE(reply.ok()) << reply.message();
    EXPECT_EQ(*reply, "{\"ok\":true}");

    auto seen = server.requests();
    // The server keeps every request, so the count grows by one per case and the last request is
    // this case's.
    ASSERT_EQ(seen.size(), ++count);
    const auto& sent = seen.back();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, c.path);
    EXPECT_EQ(sent.body, c.body);
    ASSERT_NE(sent.header("Content-Type"), nullptr);
    EXPECT_EQ(*sent.header("Content-Type"), "application/json");
    // With an empty API key, no Authorization header is sent.
    EXPECT_EQ(sent.header("Authorization"), nullptr);
  }
}

TEST(AiChat, LocalKindAlwaysAsksForJson) {
  // The fixed local address is not ours to listen on; the body is what
  // differs from "ollama", so it is checked directly.
  auto r = request(config("local", "http://127.0.0.1:11435", "json_schema", "qwen3.5:2b-q4_K_M"), parse(kSchema));
  // The kind "local" sends "format":"json" even when json_schema is asked for. The second argument
  // of chat_body becomes num_thread, so 3 appears in the options.
  const std::string body = json::write_compact(ai::chat_body(r, 3));
  EXPECT_EQ(body, R"({"format":"json","keep_alive":"10m","messages":)" + kMessages +
                      R"(,"model":"qwen3.5:2b-q4_K_M","options":{"num_ctx":4096,"num_predict":1536,"num_thread":3,)"
                      R"("presence_penalty":0,"repeat_penalty":1.0,"seed":42,"temperature":0},"stream":false,)"
                      R"("think":false})");
}

TEST(AiChat, JoinsThePathToTheBaseAddress) {
  struct Case {
    const char* kind;
    const char* base_path;
    const char* target;
  };
  // Repeated or trailing slashes in the base path collapse: "///" and "" both reach /api/chat, and
  // "/v1/" gives /v1/chat/completions, not //chat.
  const Case cases[] = {
      {"ollama", "///", "/api/chat"},
      {"ollama", "", "/api/chat"},
      {"openai-compatible", "/v1", "/v1/chat/completions"},
      {"openai-compatible", "/v1/", "/v1/chat/completions"},
  };
  // Four responses for four cases; each reply is ignored because only the request target is
  // checked.
  fake::FakeServer server(script({entry("{}"), entry("{}"), entry("{}"), entry("{}")}));
  std::size_t count = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + c.base_path);
    std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + c.base_path;
    (void)ai::chat(request(config(c.kind, base, "prompt")));
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), ++count);
    EXPECT_EQ(seen.back().target, c.target);
  }
}

TEST(AiChat, SendsTheKeyAsBearerExactly) {
  fake::FakeServer server(answer(local_reply("x")));
  // The key is sent unchanged after "Bearer ", so its leading space makes two spaces and its
  // trailing space is kept.
  auto r = request(config("openai-compatible", server.url("/v1"), "prompt", "gpt", " sk-key with spaces "));
  (void)ai::chat(r);
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_NE(seen[0].header("Authorization"), nullptr);
  EXPECT_EQ(*seen[0].header("Authorization"), "Bearer  sk-key with spaces ");
}

TEST(AiChat, ChecksTheRequestBeforeAnyNetworkUse) {
  fake::FakeServer server(answer(local_reply("never")));
  const std::string base = server.url();
  auto with_messages = [&](std::vector<ai::Message> messages) {
    auto r = request(config("ollama", base, "prompt"));
    r.messages = std::move(messages);
    return r;
  };
  const ai::Message user{"user", "hi"};
  struct Case {
    const char* name;
    ai::ChatRequest request;
    const char* message;
  };
  // A 100000-byte description already exceeds the schema limit once the key and quotes around it
  // are counted.
  json::Object big_schema;
  big_schema.set("description", std::string(100000, 'd'));
  // Together with the next test, these cases bound the checks: 1 to 4 messages, only the lowercase
  // roles "system" and "user", content up to 100000 bytes, and a serialized schema up to 100000
  // bytes. Plain HTTP is refused for an address off this machine, and the kind is matched
  // case-sensitively.
  const Case cases[] = {
      {"no messages", with_messages({}), "模型请求无效或过长"},
      {"five messages", with_messages({user, user, user, user, user}), "模型请求无效或过长"},
      {"assistant role", with_messages({{"assistant", "x"}}), "模型请求无效或过长"},
      {"role in upper case", with_messages({{"User", "x"}}), "模型请求无效或过长"},
      {"content over the limit", with_messages({{"user", std::string(100001, 'a')}}), "模型请求无效或过长"},
      {"schema over the limit", request(config("ollama", base, "prompt"), big_schema), "模型请求无效或过长"},
      {"remote http", request(config("ollama", "http://192.0.2.1:11434", "prompt")),
       "远程模型需使用 HTTPS；本机模型可使用 HTTP"},
      {"bad settings", request(config("Ollama", base, "prompt")), "模型配置无效"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = ai::chat(c.request);
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.message(), c.message);
  }
  // Every refusal happens before connecting, so the server never receives a request.
  EXPECT_TRUE(server.requests().empty());
}

TEST(AiChat, AcceptsContentAndSchemaAtTheirLimits) {
  fake::FakeServer server(answer(local_reply("ok")));
  auto r = request(config("ollama", server.url(), "prompt"));
  // Four messages, the most allowed, with the system content exactly at the 100000-byte limit.
  r.messages = {{"system", std::string(100000, 's')}, {"user", "a"}, {"user", "b"}, {"user", "c"}};
  // {"d":"…"} is 8 bytes around the text.
  json::Object schema;
  // 99992 bytes of text plus the 8 bytes around it make the compact schema exactly 100000 bytes,
  // at the limit.
  schema.set("d", std::string(100000 - 8, 'd'));
  r.schema = schema;
  auto reply = ai::chat(r);
  ASSERT_TRUE(reply.ok()) << reply.message();
  EXPECT_EQ(*reply, "ok");
}

TEST(AiChat, ClassifiesTheAnswer) {
  struct Case {
    const char* name;
    const char* kind;
    json::Value response;
    std::optional<std::string> text;  // the reply text, or
    std::string message;              // the failure
  };
  // The reply is padded with spaces to exactly 1048576 bytes; trailing whitespace still parses as
  // one JSON value. `over` adds a byte to make 1048577.
  std::string exact = local_reply("fits");
  exact.resize(1048576, ' ');
  std::string over = exact + " ";
  const std::string long_ok(100000, 'z');
  // The reply text is kept as sent, spaces and code fence included, and only the first choice is
  // used. A declared Content-Length over 1 MiB is refused like an oversized body, and a redirect
  // is reported as its HTTP status instead of being followed.
  const Case cases[] = {
      {"text with spaces and a code fence", "openai-compatible",
       entry(R"({"choices":[{"message":{"content":" ```json\n{}\n``` "}},{"message":{"content":"2nd"}}]})"),
       " ```json\n{}\n``` ", ""},
      {"local text", "ollama", entry(local_reply("{\"a\":1}")), "{\"a\":1}", ""},
      {"100000 bytes of text", "ollama", entry(local_reply(long_ok)), long_ok, ""},
      {"body of exactly 1 MiB", "ollama", entry(exact), "fits", ""},
      {"body one byte over 1 MiB", "ollama", entry(over), std::nullopt, "模型响应超过大小限制"},
      {"declared length over 1 MiB", "ollama", parse(R"({"body": "{}", "content_length": 1048577})"), std::nullopt,
       "模型响应超过大小限制"},
      {"not JSON", "ollama", entry("{\"message\":"), std::nullopt, "模型响应不是有效 JSON"},
      {"two JSON values", "ollama", entry("{} {}"), std::nullopt, "模型响应不是有效 JSON"},
      {"empty choices", "openai-compatible", entry(R"({"choices":[]})"), std::nullopt, "模型没有返回文本提案"},
      {"choices not an array", "openai-compatible", entry(R"({"choices":{"message":{"content":"x"}}})"), std::nullopt,
       "模型没有返回文本提案"},
      {"empty content", "openai-compatible", entry(R"({"choices":[{"message":{"content":""}}]})"), std::nullopt,
       "模型输出为空或过长，请缩短输入"},
      {"text over 100000 bytes", "ollama", entry(local_reply(long_ok + "z")), std::nullopt,
       "模型输出为空或过长，请缩短输入"},
      {"content a number", "ollama", entry(R"({"message":{"content":42}})"), std::nullopt, "模型没有返回文本提案"},
      {"answer an array", "ollama", entry(R"([{"message":{"content":"x"}}])"), std::nullopt, "模型没有返回文本提案"},
      {"message a text", "ollama", entry(R"({"message":"x"})"), std::nullopt, "模型没有返回文本提案"},
      {"openai shape to a local kind", "ollama", entry(R"({"choices":[{"message":{"content":"x"}}]})"), std::nullopt,
       "模型没有返回文本提案"},
      {"HTTP error", "ollama", entry(local_reply("x"), 404), std::nullopt,
       "模型返回 HTTP 404；请检查地址、模型名称和兼容格式"},
      {"redirect", "ollama", parse(R"({"status": 302, "headers": [["Location", "/api/other"]]})"), std::nullopt,
       "模型返回 HTTP 302；请检查地址、模型名称和兼容格式"},
      {"closed without answer", "ollama", parse(R"({"close_without_answer": true})"), std::nullopt,
       "无法连接模型；请在设置中准备模型或检查连接"},
      {"closed inside the body", "ollama",
       parse(R"({"raw": "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"message\""})"), std::nullopt,
       "模型响应读取失败"},
  };
  // One server answers the cases in turn; each case must use exactly one
  // response (a followed redirect or a retry would take the next case's).
  std::vector<json::Value> responses;
  // The responses are scripted in case order, so the cases must run in this order.
  for (const auto& c : cases) responses.push_back(c.response);
  fake::FakeServer server(script(responses));
  std::size_t requests = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool openai = std::string(c.kind) == "openai-compatible";
    auto reply = ai::chat(request(config(c.kind, server.url(openai ? "/v1" : "/"), "prompt")));
    if (c.text) {
      ASSERT_TRUE(reply.ok()) << reply.message();
      EXPECT_EQ(*reply, *c.text);
    } else {
      ASSERT_FALSE(reply.ok());
      EXPECT_EQ(reply.message(), c.message);
    }
    // Each case adds exactly one request, which shows no retry and no followed redirect.
    EXPECT_EQ(server.requests().size(), ++requests);
  }
}

TEST(AiChat, ReportsTimeOutsAndUnreachableServers) {
  {
    // The second argument of chat is the time limit; a server silent for longer than it before the
    // head gives the timeout message.
    fake::FakeServer stalled(R"([{"delay_before_head": 10}])");
    auto reply = ai::chat(request(config("ollama", stalled.url(), "prompt")), 1);
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.message(), "模型响应超时，原文已保留");
  }
  {
    // A delay after the head gives a read failure instead of the timeout message.
    fake::FakeServer slow_body(R"([{"delay_before_body": 10, "body": "{}"}])");
    auto reply = ai::chat(request(config("ollama", slow_body.url(), "prompt")), 1);
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.message(), "模型响应读取失败");
  }
  int port = 0;
  {
    // The server is destroyed at the end of this scope, so the connection to its port is expected
    // to fail.
    fake::FakeServer gone("[]");
    port = gone.port();
  }
  auto reply = ai::chat(request(config("ollama", "http://127.0.0.1:" + std::to_string(port), "prompt")));
  ASSERT_FALSE(reply.ok());
  EXPECT_EQ(reply.message(), "无法连接模型；请在设置中准备模型或检查连接");
}

TEST(AiChat, KeyThatCouldSplitTheRequestIsNeverSent) {
  fake::FakeServer server(answer(local_reply("x")));
  // Keys holding CR LF, a lone LF or a NUL byte are refused with the connection message, and no
  // request is sent.
  for (const std::string& key : {std::string("sk\r\nX-Injected: 1"), std::string("sk\nx"), std::string("sk\0x", 4)}) {
    auto reply = ai::chat(request(config("openai-compatible", server.url("/v1"), "prompt", "gpt", key)));
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.message(), "无法连接模型；请在设置中准备模型或检查连接");
  }
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
