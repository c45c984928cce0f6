#pragma once
// A growable byte buffer that overwrites its bytes with zeros whenever it
// lets go of memory (growth, clear, destruction). Command bodies may carry
// master passwords.

#include <cstddef>
#include <string_view>

namespace http {

class WipedBuffer {
 public:
  WipedBuffer() = default;
  WipedBuffer(const WipedBuffer&) = delete;
  WipedBuffer& operator=(const WipedBuffer&) = delete;
  ~WipedBuffer() { clear(); }

  // Makes room for `capacity` bytes in all.
  void reserve(std::size_t capacity);
  void append(const char* bytes, std::size_t size);
  // Zeroes and frees the bytes.
  void clear();

  std::size_t size() const { return size_; }
  std::string_view view() const { return {data_, size_}; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace http
