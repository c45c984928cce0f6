#pragma once
// A text made of `n` copies of `unit`: long texts for the length limits,
// counted in units that may be several bytes (Chinese characters, emoji).

#include <cstddef>
#include <string>
#include <string_view>

namespace scratch {

inline std::string repeat(std::string_view unit, std::size_t n) {
  std::string out;
  out.reserve(unit.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

}  // namespace scratch
