#include "commands/arg.h"

#include <limits>

namespace commands {

std::string invalid_argument(std::string_view key) {
  std::string message = "参数 ";
  message += key;
  message += " 无效";
  return message;
}

const json::Value* member(const json::Value& args, std::string_view key) { return args.find(key); }

template <>
core::Outcome<std::string> arg<std::string>(const json::Value& args, std::string_view key) {
  const json::Value* value = member(args, key);
  if (value == nullptr || !value->is_string()) return core::fail(invalid_argument(key));
  return value->as_string();
}

template <>
core::Outcome<bool> arg<bool>(const json::Value& args, std::string_view key) {
  const json::Value* value = member(args, key);
  if (value == nullptr || !value->is_bool()) return core::fail(invalid_argument(key));
  return value->as_bool();
}

template <>
core::Outcome<std::uint32_t> arg<std::uint32_t>(const json::Value& args, std::string_view key) {
  const json::Value* value = member(args, key);
  // Negative integers are held as Signed and doubles (15.0 too) as Double,
  // so only the Unsigned kind can qualify.
  if (value == nullptr || !value->is_unsigned() ||
      value->as_unsigned() > std::numeric_limits<std::uint32_t>::max()) {
    return core::fail(invalid_argument(key));
  }
  return static_cast<std::uint32_t>(value->as_unsigned());
}

}  // namespace commands
