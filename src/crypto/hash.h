#pragma once
// SHA-256 and lower-case hexadecimal text.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include <sodium.h>

namespace crypto {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Incremental SHA-256 over several pieces, as if they were one run of bytes.
class Sha256 {
 public:
  Sha256();
  Sha256& update(std::span<const std::uint8_t> bytes);
  Sha256Digest finish();

 private:
  crypto_hash_sha256_state state_;
};

Sha256Digest sha256(std::span<const std::uint8_t> bytes);

// Two lower-case hexadecimal digits per byte.
std::string to_hex(std::span<const std::uint8_t> bytes);

}  // namespace crypto
