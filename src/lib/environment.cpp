/*
 * Builds an Environment that calls getenv at each lookup, dropping values that are unset or not
 * valid UTF-8.
 */
#include "lib/environment.h"

#include <cstdlib>

#include "text/utf8.h"

namespace lib {

Environment process_environment() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr || !text::valid_utf8(value)) return std::nullopt;
    return std::string(value);
  };
}

}  // namespace lib
