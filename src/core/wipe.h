#pragma once
// Overwriting memory before it is given back, so that record plaintext does
// not outlive its use in freed blocks.

#include <malloc.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace core {

// Blocks from this size on are wiped page by page: the pages in memory are
// zeroed, the others (never touched, or swapped out) are dropped with
// madvise MADV_DONTNEED, after which they read as zeros. A large buffer that
// was reserved but touched only in part then costs no page faults to wipe,
// and one that was used whole keeps its pages for the next allocation.
inline constexpr std::size_t wipe_by_pages_from = std::size_t{1} << 20;

// Wipes the whole pages from `first` to `last` (page-aligned).
inline void wipe_pages(std::uintptr_t first, std::uintptr_t last, std::uintptr_t page) noexcept {
  unsigned char resident[256];
  while (first < last) {
    std::size_t pages = (last - first) / page;
    if (pages > sizeof resident) pages = sizeof resident;
    if (::mincore(reinterpret_cast<void*>(first), pages * page, resident) != 0) {
      ::explicit_bzero(reinterpret_cast<void*>(first), pages * page);
    } else {
      for (std::size_t i = 0; i < pages;) {
        std::size_t end = i;
        const bool in_memory = (resident[i] & 1) != 0;
        while (end < pages && ((resident[end] & 1) != 0) == in_memory) ++end;
        void* run = reinterpret_cast<void*>(first + i * page);
        const std::size_t length = (end - i) * page;
        if (in_memory || ::madvise(run, length, MADV_DONTNEED) != 0) ::explicit_bzero(run, length);
        i = end;
      }
    }
    first += pages * page;
  }
}

// Zeroes `size` bytes at `p`; the stores are kept even right before a free.
inline void wipe(void* p, std::size_t size) noexcept {
  if (p == nullptr || size == 0) return;
  if (size >= wipe_by_pages_from) {
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
    const std::uintptr_t last = (begin + size) & ~(page - 1);
    ::explicit_bzero(p, first - begin);
    wipe_pages(first, last, page);
    ::explicit_bzero(reinterpret_cast<void*>(last), begin + size - last);
    return;
  }
  ::explicit_bzero(p, size);
}

// Zeroes the whole usable size of a block from malloc, then frees it.
inline void wipe_free(void* p) noexcept {
  if (p == nullptr) return;
  wipe(p, ::malloc_usable_size(p));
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
