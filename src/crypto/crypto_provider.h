#pragma once
// Key derivation and sealing of the vault.
//
// `derive_key` turns the master password into the key-encryption key with
// Argon2id (version 0x13, 32-byte output), computed on the calling thread;
// `encrypt` seals bytes with XChaCha20-Poly1305 under a fresh random 24-byte
// nonce (the 16-byte tag follows the ciphertext); `decrypt` opens them. The
// operations keep no state and may be called from any thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/outcome.h"
#include "crypto/encrypted_record.h"
#include "crypto/kdf_params.h"
#include "crypto/secret.h"

namespace crypto {

inline constexpr std::size_t salt_size = 16;
inline constexpr std::size_t nonce_size = 24;
inline constexpr std::size_t tag_size = 16;
inline constexpr std::size_t max_password_bytes = 4096;

class CryptoProvider {
 public:
  // The password is taken byte for byte (the UTF-8 text as typed). The key is
  // zeroed when released, also when the derivation fails.
  static core::Outcome<Key> derive_key(std::string_view password, std::span<const std::uint8_t> salt,
                                       const KdfParams& params);

  // Seals `plaintext` under `key`, authenticating `associated_data`. The id
  // is carried into the record unchanged and is not authenticated unless the
  // caller puts it into the associated data.
  static core::Outcome<EncryptedRecord> encrypt(const Key& key, std::string id, std::span<const std::uint8_t> plaintext,
                                                std::span<const std::uint8_t> associated_data);

  // Seals like `encrypt`, under a 24-byte nonce that the caller has drawn
  // from the operating system's random source (all nonces of a save are
  // drawn in one read), into `ciphertext` (the plaintext's length plus the
  // tag).
  static core::Check encrypt_into(const Key& key, std::span<const std::uint8_t> nonce,
                                  std::span<const std::uint8_t> plaintext,
                                  std::span<const std::uint8_t> associated_data, std::vector<std::uint8_t>& ciphertext);

  // Opens a record sealed by `encrypt`; the plaintext is zeroed when released.
  static core::Outcome<SecretBytes> decrypt(const Key& key, const EncryptedRecord& record,
                                            std::span<const std::uint8_t> associated_data);
  // Opens like `decrypt` into the caller's buffer, which must hold exactly
  // the plaintext (the ciphertext's length less the tag) when the record's
  // sizes are sound; the same messages, checked in the same order. The
  // caller wipes the buffer.
  static core::Check decrypt_into(const Key& key, const EncryptedRecord& record,
                                  std::span<const std::uint8_t> associated_data, std::span<std::uint8_t> plaintext);
};

}  // namespace crypto
