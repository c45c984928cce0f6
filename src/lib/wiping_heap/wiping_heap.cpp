// The program's global operator new and delete: every block is zeroed when
// it is released, so that the strings, trees and buffers that held record
// plaintext (request bodies, the parsed arguments, snapshots, encoded
// records, answer bodies) leave no readable copy behind once they are freed.
// Sized forms zero the size the compiler hands over; the others zero the
// block's usable size.
//
// This file is linked into the program as an object, never through an
// archive, so that the linker takes every form from here (an archive member
// is only pulled in for a symbol still unresolved at that point, and a form
// it missed would silently come from the C++ runtime).

#include <cstdlib>
#include <new>

#include "core/wipe.h"

namespace {

// Tries `attempt` until it gives a block, calling the new-handler between
// tries; std::bad_alloc when there is none.
template <class Attempt>
void* until_allocated(Attempt attempt) {
  for (;;) {
    if (void* p = attempt()) return p;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* allocate(std::size_t size) {
  if (size == 0) size = 1;
  return until_allocated([size] { return std::malloc(size); });
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
  std::size_t align = static_cast<std::size_t>(alignment);
  if (align < sizeof(void*)) align = sizeof(void*);
  if (size == 0) size = 1;
  return until_allocated([size, align] {
    void* p = nullptr;
    return ::posix_memalign(&p, align, size) == 0 ? p : nullptr;
  });
}

void release(void* p) noexcept { core::wipe_free(p); }

void release(void* p, std::size_t size) noexcept {
  core::wipe(p, size);
  std::free(p);
}

// A nothrow form: the throwing one's answer, or null where it would throw.
template <class Allocate>
void* or_null(Allocate allocate_block) noexcept {
  try {
    return allocate_block();
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return or_null([size] { return allocate(size); });
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return or_null([size] { return allocate(size); });
}
void* operator new(std::size_t size, std::align_val_t alignment) { return allocate_aligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocate_aligned(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return or_null([size, alignment] { return allocate_aligned(size, alignment); });
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return or_null([size, alignment] { return allocate_aligned(size, alignment); });
}

void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t size) noexcept { release(p, size); }
void operator delete[](void* p, std::size_t size) noexcept { release(p, size); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t size, std::align_val_t) noexcept { release(p, size); }
void operator delete[](void* p, std::size_t size, std::align_val_t) noexcept { release(p, size); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
