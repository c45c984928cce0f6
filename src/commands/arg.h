#pragma once
// Reading one command argument.
//
// The arguments are a node of the parsed request (see json::Document). Every
// argument read here is required: the member of that key in the arguments
// (null when the arguments are no object or lack it; of a repeated key, the
// value given last), read as the wanted type. Any failure, a missing member
// and an explicit null included, answers "参数 {key} 无效"; a reader's own
// error text is never shown.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/outcome.h"
#include "json/document.h"
#include "json/reader.h"

namespace commands {

// "参数 " + key + " 无效".
std::string invalid_argument(std::string_view key);

// The member `key` of `args` (the value given last), or nullopt when `args`
// is no object or has no such member.
std::optional<json::Node> member(json::Node args, std::string_view key);

// Texts: only a JSON string. Booleans: only true or false. Unsigned 32-bit:
// only a JSON integer from 0 to 4294967295 (no fraction, no string).
template <class T>
core::Outcome<T> arg(json::Node args, std::string_view key);

template <>
core::Outcome<std::string> arg<std::string>(json::Node args, std::string_view key);
template <>
core::Outcome<bool> arg<bool>(json::Node args, std::string_view key);
template <>
core::Outcome<std::uint32_t> arg<std::uint32_t>(json::Node args, std::string_view key);

// A record argument read by its JSON reader `read` (a function of
// json::Reader& answering the record).
template <class Read>
auto arg_record(json::Node args, std::string_view key, Read&& read)
    -> core::Outcome<std::decay_t<decltype(read(std::declval<json::Reader&>()))>> {
  std::optional<json::Node> value = member(args, key);
  if (!value || value->is_null()) return core::fail(invalid_argument(key));
  auto record = json::read_node(*value, std::forward<Read>(read));
  if (!record) return core::fail(invalid_argument(key));
  return std::move(*record);
}

}  // namespace commands
