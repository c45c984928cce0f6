#pragma once
// The monotonic clock of the idle lock: CLOCK_MONOTONIC, which ignores
// changes of the wall-clock time and does not advance while the machine is
// suspended. Readings are nanoseconds since an unspecified start.

#include <chrono>
#include <functional>

namespace vault {

using MonotonicClock = std::function<std::chrono::nanoseconds()>;

std::chrono::nanoseconds monotonic_now();

}  // namespace vault
