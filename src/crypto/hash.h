#pragma once
// SHA-256 and lower-case hexadecimal text.
//
// The digest is computed by OpenSSL, which uses the processor's SHA
// instructions where it has them and its own portable code otherwise; the
// digest bytes are the same either way.

#include <array>
#include <cstdint>
#include <span>
#include <string>

struct evp_md_ctx_st;

namespace crypto {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Incremental SHA-256 over several pieces, as if they were one run of bytes.
// After `finish` the object starts a new digest, so one object can hash many
// inputs in turn.
class Sha256 {
 public:
  Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  ~Sha256();

  Sha256& update(std::span<const std::uint8_t> bytes);
  Sha256Digest finish();

 private:
  evp_md_ctx_st* ctx_;
};

Sha256Digest sha256(std::span<const std::uint8_t> bytes);

// Two lower-case hexadecimal digits per byte.
std::string to_hex(std::span<const std::uint8_t> bytes);
// The same into `out`, which holds twice as many characters as `bytes`.
void to_hex(std::span<const std::uint8_t> bytes, char* out);

}  // namespace crypto
