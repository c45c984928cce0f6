#include "crypto/random.h"

#include <sodium.h>

#include <cstdlib>

namespace crypto {

void ensure_sodium() {
  // sodium_init is thread-safe and idempotent; a failure leaves no usable
  // random source, which is an internal fault.
  static const bool ready = sodium_init() >= 0;
  if (!ready) std::abort();
}

void random_bytes(std::span<std::uint8_t> out) {
  ensure_sodium();
  if (!out.empty()) randombytes_buf(out.data(), out.size());
}

}  // namespace crypto
