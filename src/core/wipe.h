#pragma once
// Overwriting memory before it is given back, so that record plaintext does
// not outlive its use in freed blocks.

#include <malloc.h>
#include <string.h>

#include <cstddef>
#include <cstdlib>

namespace core {

// Zeroes `size` bytes at `p`; the stores are kept even right before a free.
inline void wipe(void* p, std::size_t size) noexcept {
  if (p != nullptr && size > 0) ::explicit_bzero(p, size);
}

// Zeroes the whole usable size of a block from malloc, then frees it.
inline void wipe_free(void* p) noexcept {
  if (p == nullptr) return;
  ::explicit_bzero(p, ::malloc_usable_size(p));
  std::free(p);
}

// realloc that never leaves the old bytes behind in a freed block: a block
// that must move is copied, wiped and freed.
inline void* wipe_realloc(void* p, std::size_t size) noexcept {
  if (p == nullptr) return std::malloc(size);
  std::size_t have = ::malloc_usable_size(p);
  if (size <= have && size > 0) return p;
  void* grown = std::malloc(size == 0 ? 1 : size);
  if (grown == nullptr) return nullptr;
  ::memcpy(grown, p, have < size ? have : size);
  wipe_free(p);
  return grown;
}

}  // namespace core
