/*
 * Implements the required-argument readers. Each specialization looks the key up with member and
 * accepts only the exact JSON type it expects. On any mismatch it answers the same
 * invalid_argument message naming the key.
 */
#include "commands/arg.h"

#include <limits>

namespace commands {

std::string invalid_argument(std::string_view key) {
  std::string message = "参数 ";
  message += key;
  message += " 无效";
  return message;
}

std::optional<json::Node> member(json::Node args, std::string_view key) { return args.find(key); }

template <>
core::Outcome<std::string> arg<std::string>(json::Node args, std::string_view key) {
  std::optional<json::Node> value = member(args, key);
  // A missing member, an explicit null and a value of another type all give the same message.
  if (!value || !value->is_string()) return core::fail(invalid_argument(key));
  return std::string(value->as_string());
}

template <>
core::Outcome<bool> arg<bool>(json::Node args, std::string_view key) {
  std::optional<json::Node> value = member(args, key);
  if (!value || !value->is_bool()) return core::fail(invalid_argument(key));
  return value->as_bool();
}

template <>
core::Outcome<std::uint32_t> arg<std::uint32_t>(json::Node args, std::string_view key) {
  std::optional<json::Node> value = member(args, key);
  if (!value || !value->is_number()) return core::fail(invalid_argument(key));
  // Negative integers have the Signed kind and doubles (15.0 too) the Double
  // kind, so only the Unsigned kind can qualify.
  json::Number n = value->number();
  // The range is checked after the kind, so 4294967295 passes and 4294967296 fails.
  if (n.kind != json::Value::Kind::Unsigned || n.u > std::numeric_limits<std::uint32_t>::max()) {
    return core::fail(invalid_argument(key));
  }
  return static_cast<std::uint32_t>(n.u);
}

}  // namespace commands
