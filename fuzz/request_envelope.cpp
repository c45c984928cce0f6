// Command request bodies: the envelope reader, the argument reader on
// whatever arguments it gives, and the reply envelope written back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commands/arg.h"
#include "commands/envelope.h"
#include "json/reader.h"
#include "json/writer.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// A refusal must name the key and nothing else.
template <class T>
void check_refusal(const core::Outcome<T>& got, std::string_view key) {
  if (!got.ok()) require(got.message() == commands::invalid_argument(key));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto envelope = commands::read_envelope(body);
  if (!envelope) {
    require(envelope.message() == "请求格式无效" || envelope.message() == "命令缺失");
    require((envelope.message() == "请求格式无效") == !json::parse(body).has_value());
    return 0;
  }
  const json::Node args = envelope->args;

  // The arguments are the member "args" of the body read as a generic value.
  auto tree = json::parse(body);
  require(tree.has_value());
  const json::Value* tree_args = tree->find("args");
  const json::Value generic = args.to_value();
  require(tree_args != nullptr ? *tree_args == generic : generic.is_null());

  // Every member of the arguments, and a key that is absent.
  std::vector<std::string> keys = {"", "password", "minutes"};
  if (args.is_object()) {
    for (const json::NodeMember m : args.members()) keys.emplace_back(m.key);
  }
  for (const std::string& key : keys) {
    const json::Value* member = generic.find(key);
    auto text = commands::arg<std::string>(args, key);
    check_refusal(text, key);
    require(text.ok() == (member != nullptr && member->is_string()));
    if (text.ok()) require(text.value() == member->as_string());
    auto flag = commands::arg<bool>(args, key);
    check_refusal(flag, key);
    require(flag.ok() == (member != nullptr && member->is_bool()));
    auto minutes = commands::arg<std::uint32_t>(args, key);
    check_refusal(minutes, key);
    if (minutes.ok()) require(member->is_unsigned() && member->as_unsigned() == minutes.value());
    auto strings = [](json::Reader& r) { return r.strings(); };
    auto texts = commands::arg_record(args, key, strings);
    check_refusal(texts, key);
    auto generic_texts = member != nullptr && !member->is_null() ? json::read_value(*member, strings) : std::nullopt;
    require(texts.ok() == generic_texts.has_value());
    if (texts.ok()) require(texts.value() == *generic_texts);
  }

  // The reply envelope reads back as the same value.
  std::string text = commands::reply(commands::Answer(generic));
  json::Object reply;
  reply.set("data", generic);
  reply.set("ok", true);
  auto again = json::parse(text);
  require(again.has_value() && *again == json::Value(reply));
  require(text == json::write_compact(json::Value(reply)));
  return 0;
}
