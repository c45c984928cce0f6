#pragma once
// The operating system's random source.
//
// A failure of the random source is an internal fault: libsodium aborts the
// process rather than hand out predictable bytes, and nothing here turns it
// into a message.

#include <cstdint>
#include <span>

namespace crypto {

// Makes sure libsodium is initialised; aborts if it cannot be.
void ensure_sodium();

void random_bytes(std::span<std::uint8_t> out);

}  // namespace crypto
