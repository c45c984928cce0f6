/*
 * Byte helpers for the crypto tests: text to bytes, hex to bytes, and bytes to hex through the
 * library's own encoder.
 */
#pragma once
// Small helpers shared by the crypto tests.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/hash.h"

namespace crypto_test {

inline std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

inline std::vector<std::uint8_t> from_hex(std::string_view hex) {
  std::vector<std::uint8_t> out;
  auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  // Reads two lowercase digits per byte; an odd final digit is skipped.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(digit(hex[i]) * 16 + digit(hex[i + 1])));
  return out;
}

inline std::string hex(std::span<const std::uint8_t> b) { return crypto::to_hex(b); }

}  // namespace crypto_test
