#pragma once
// The process's environment, read as text.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lib {

// One variable: its value exactly as given (an empty value too), or nothing
// when it is unset or its value is not valid UTF-8.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;

Environment process_environment();

}  // namespace lib
