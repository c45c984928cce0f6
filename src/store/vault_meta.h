#pragma once
// The vault header: what identifies a vault and lets the master password
// unwrap its data key. The store keeps it as one row; the vault checks its
// fixed words and sizes when it unwraps the key.

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/encrypted_record.h"
#include "crypto/kdf_params.h"

namespace store {

struct VaultMeta {
  std::string vaultId;
  std::uint32_t formatVersion = 0;
  std::string kdfName;
  crypto::KdfParams kdfParams;
  std::vector<std::uint8_t> salt;
  std::string cipherSuite;
  // The data key sealed under the key-encryption key; its id is always "key".
  crypto::EncryptedRecord wrappedKey;

  friend bool operator==(const VaultMeta&, const VaultMeta&) = default;
};

}  // namespace store
