/*
 * Grows by copying into a fresh block, then zeroes the old block's whole capacity before freeing
 * it, so no earlier copy of the bytes stays in memory.
 */
#include "http/wiped_buffer.h"

#include <sodium.h>

#include <cstring>
#include <new>

namespace http {

void WipedBuffer::reserve(std::size_t capacity) {
  if (capacity <= capacity_) return;
  char* grown = new char[capacity];
  if (size_ > 0) std::memcpy(grown, data_, size_);
  if (data_ != nullptr) {
    sodium_memzero(data_, capacity_);
    delete[] data_;
  }
  data_ = grown;
  capacity_ = capacity;
}

void WipedBuffer::append(const char* bytes, std::size_t size) {
  if (size == 0) return;
  if (size_ + size > capacity_) {
    // From empty, appending 10 bytes reserves 4096; holding 4000 of 4096, appending 10000 wants
    // 8192, which is too little, so 14000.
    std::size_t want = capacity_ < 4096 ? 4096 : capacity_ * 2;
    if (want < size_ + size) want = size_ + size;
    reserve(want);
  }
  std::memcpy(data_ + size_, bytes, size);
  size_ += size;
}

void WipedBuffer::clear() {
  if (data_ != nullptr) {
    sodium_memzero(data_, capacity_);
    delete[] data_;
  }
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

}  // namespace http
