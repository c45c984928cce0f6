#include "json/pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define CORVANTA_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANTA_ASAN 1
#endif
#endif
#ifdef CORVANTA_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace json::detail {

namespace {

// The first block: small enough that a small document costs a page or two
// (untouched pages are not resident), large enough to rarely grow.
constexpr std::size_t first_block = 64 * 1024;

// From this size on a block asks for transparent huge pages.
constexpr std::size_t huge_block = 4 * 1024 * 1024;

std::size_t page_rounded(std::size_t bytes) {
  static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  if (bytes > static_cast<std::size_t>(-1) - page) throw std::bad_alloc();
  return (bytes + page - 1) / page * page;
}

}  // namespace

Pages::Pages(Pages&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)), capacity_(std::exchange(other.capacity_, 0)) {}

Pages& Pages::operator=(Pages&& other) noexcept {
  if (this != &other) {
    release();
    base_ = std::exchange(other.base_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

Pages::~Pages() { release(); }

void Pages::seal(std::size_t used) {
#ifdef CORVANTA_ASAN
  if (used < capacity_) ASAN_POISON_MEMORY_REGION(data() + used, capacity_ - used);
#else
  (void)used;
#endif
}

void Pages::release() {
#ifdef CORVANTA_ASAN
  if (base_ != nullptr) ASAN_UNPOISON_MEMORY_REGION(base_, capacity_);
#endif
  if (base_ != nullptr) ::munmap(base_, capacity_);
  base_ = nullptr;
  capacity_ = 0;
}

void Pages::reserve(std::size_t bytes) {
  if (bytes <= capacity_) return;
  // Doubling keeps the number of remaps logarithmic; the unused part of the
  // last step is address space only.
  std::size_t wanted = capacity_ == 0 ? first_block : capacity_;
  while (wanted < bytes) {
    if (wanted > static_cast<std::size_t>(-1) / 2) {
      wanted = bytes;
      break;
    }
    wanted *= 2;
  }
  wanted = page_rounded(wanted);
  void* grown;
  if (base_ == nullptr) {
    grown = ::mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  } else {
    grown = ::mremap(base_, capacity_, wanted, MREMAP_MAYMOVE);
  }
  if (grown == MAP_FAILED) throw std::bad_alloc();
  base_ = grown;
  capacity_ = wanted;
  // A large block is filled front to back at once: huge pages take one
  // page fault per 2 MiB instead of one per 4 KiB, and only the last one
  // is partly unused. Refused or unsupported, the block works as it is.
  if (capacity_ >= huge_block) ::madvise(base_, capacity_, MADV_HUGEPAGE);
}

}  // namespace json::detail
