/*
 * Implements the zeroing buffers. `Key` keeps its 32 bytes inline, so a move copies them and then
 * zeroes the source. `SecretBytes` owns a `new[]` buffer, so a move hands the pointer over and
 * leaves the source empty. Every release path goes through `sodium_memzero`, either in `~Key` or
 * in `SecretBytes::reset`. `wipe` zeroes the full capacity of ordinary strings and vectors.
 */
#include "crypto/secret.h"

#include <sodium.h>

#include <cstring>

#include "crypto/random.h"

namespace crypto {

Key::Key(std::span<const std::uint8_t, size> bytes) { std::memcpy(bytes_.data(), bytes.data(), size); }

Key Key::random() {
  Key key;
  random_bytes(key.bytes_);
  return key;
}

// Only exactly 32 bytes make a key; 31 or 33 give nothing.
std::optional<Key> Key::from(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != size) return std::nullopt;
  return Key(std::span<const std::uint8_t, size>(bytes.data(), size));
}

// The array cannot be handed over like a pointer, so its bytes are copied and the source zeroed,
// leaving one live copy of the key.
Key::Key(Key&& other) noexcept : bytes_(other.bytes_) { sodium_memzero(other.bytes_.data(), size); }

Key& Key::operator=(Key&& other) noexcept {
  // Without this guard, a self-move would zero the key's own bytes.
  if (this != &other) {
    bytes_ = other.bytes_;
    sodium_memzero(other.bytes_.data(), size);
  }
  return *this;
}

Key::~Key() { sodium_memzero(bytes_.data(), size); }

Key Key::clone() const { return Key(std::span<const std::uint8_t, size>(bytes_)); }

// `sodium_memcmp` takes the same time wherever the first differing byte is.
bool operator==(const Key& a, const Key& b) { return sodium_memcmp(a.bytes_.data(), b.bytes_.data(), Key::size) == 0; }

// A size of zero allocates nothing and leaves `data_` null. The `()` value-initialises every byte
// to zero.
SecretBytes::SecretBytes(std::size_t size) : data_(size ? new std::uint8_t[size]() : nullptr), size_(size) {}

SecretBytes::SecretBytes(std::span<const std::uint8_t> bytes) : SecretBytes(bytes.size()) {
  // The guard keeps a possibly null pointer out of `memcpy` when the size is zero.
  if (size_) std::memcpy(data_, bytes.data(), size_);
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
  other.size_ = 0;
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    // The current buffer is zeroed and freed before it is replaced, so it neither leaks nor keeps
    // its secret.
    reset();
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

SecretBytes::~SecretBytes() { reset(); }

void SecretBytes::reset() {
  // After a reset `data_` is null, so a second reset or the destructor skips the zeroing and the
  // `delete[]`.
  if (data_) {
    sodium_memzero(data_, size_);
    delete[] data_;
  }
  data_ = nullptr;
  size_ = 0;
}

void wipe(std::string& text) {
  // Bytes past `size()` can still hold earlier, longer contents. A string of size 10 and capacity
  // 47 is grown to 47, all 47 bytes are zeroed, and then it is cleared to size 0 with its capacity
  // kept.
  text.resize(text.capacity());
  if (!text.empty()) sodium_memzero(text.data(), text.size());
  text.clear();
}

void wipe(std::vector<std::uint8_t>& bytes) {
  bytes.resize(bytes.capacity());
  if (!bytes.empty()) sodium_memzero(bytes.data(), bytes.size());
  bytes.clear();
}

}  // namespace crypto
