#pragma once
// A growable block of memory taken straight from the kernel, for the large
// buffers of a parsed document. It grows by remapping, so the old and the new
// block never exist side by side and nothing is copied; only the pages that
// are written count towards the resident size. Released with munmap, which
// takes its bytes out of the process. Internal to src/json.

#include <cstddef>

namespace json::detail {

class Pages {
 public:
  Pages() = default;
  Pages(const Pages&) = delete;
  Pages& operator=(const Pages&) = delete;
  Pages(Pages&& other) noexcept;
  Pages& operator=(Pages&& other) noexcept;
  ~Pages();

  // Makes room for `bytes` bytes in all; the bytes held so far stay. Throws
  // std::bad_alloc when the kernel refuses.
  void reserve(std::size_t bytes);

  char* data() const { return static_cast<char*>(base_); }
  std::size_t capacity() const { return capacity_; }

  // Declares the bytes from `used` on unused for good. Under
  // AddressSanitizer a read of them is reported, as for heap memory.
  void seal(std::size_t used);

 private:
  void release();
  void* base_ = nullptr;
  std::size_t capacity_ = 0;
};

}  // namespace json::detail
