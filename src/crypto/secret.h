#pragma once
// Buffers for key material and plaintexts that overwrite their bytes with
// zeros when they are released.
//
// `Key` holds exactly one 32-byte key inline; `SecretBytes` owns a heap buffer
// of fixed size. Both are move-only, so a secret is never copied by accident;
// a moved-from buffer is empty (and already zeroed). `wipe` clears the whole
// capacity of an ordinary string or byte vector that held a secret.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace crypto {

// Views text as bytes (no copy).
inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class Key {
 public:
  static constexpr std::size_t size = 32;

  // All zeros.
  Key() = default;
  explicit Key(std::span<const std::uint8_t, size> bytes);
  // A key drawn from the operating system's random source.
  static Key random();
  // Nothing unless `bytes` holds exactly 32 bytes.
  static std::optional<Key> from(std::span<const std::uint8_t> bytes);

  Key(Key&& other) noexcept;
  Key& operator=(Key&& other) noexcept;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key();

  // An explicit second copy (for example to keep a key while handing one on).
  Key clone() const;

  const std::uint8_t* data() const { return bytes_.data(); }
  std::uint8_t* data() { return bytes_.data(); }
  std::span<const std::uint8_t, size> bytes() const { return bytes_; }

  // Constant-time comparison.
  friend bool operator==(const Key& a, const Key& b);

 private:
  std::array<std::uint8_t, size> bytes_{};
};

class SecretBytes {
 public:
  SecretBytes() = default;
  // `size` zero bytes.
  explicit SecretBytes(std::size_t size);
  explicit SecretBytes(std::span<const std::uint8_t> bytes);
  static SecretBytes from_text(std::string_view text) { return SecretBytes(bytes_of(text)); }

  SecretBytes(SecretBytes&& other) noexcept;
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes();

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::span<const std::uint8_t> span() const { return {data_, size_}; }
  std::span<std::uint8_t> span() { return {data_, size_}; }
  // The bytes as text (for handing plaintext JSON to a reader).
  std::string_view view() const { return {reinterpret_cast<const char*>(data_), size_}; }

  // Zeroes and frees the buffer; the object is empty afterwards.
  void reset();

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// Overwrites the whole allocated capacity with zeros and empties the value.
void wipe(std::string& text);
void wipe(std::vector<std::uint8_t>& bytes);

// Wipes a string or byte vector when the scope ends, on every path.
template <class Buffer>
class ScopedWipe {
 public:
  explicit ScopedWipe(Buffer& buffer) : buffer_(buffer) {}
  ScopedWipe(const ScopedWipe&) = delete;
  ScopedWipe& operator=(const ScopedWipe&) = delete;
  ~ScopedWipe() { wipe(buffer_); }

 private:
  Buffer& buffer_;
};

}  // namespace crypto
