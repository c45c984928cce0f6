#pragma once
// The encrypted backup file, also the file of the sync remote: the vault
// header and every sealed record row exactly as the database keeps them.
//
// Written as compact JSON {"format":…,"version":…,"meta":{…},"records":[…]};
// read from the object form with each of the four keys exactly once in any
// order and no other key, or from the array of the four values; only white
// space may follow.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/encrypted_record.h"
#include "store/vault_meta.h"

namespace vault {

inline constexpr std::string_view backup_format = "tovik-varnel-backup";
inline constexpr std::uint32_t backup_version = 1;
// The largest backup or sync text that is read or made (128 MiB).
inline constexpr std::size_t max_backup_bytes = 134217728;

struct Backup {
  std::string format;
  std::uint32_t version = 0;
  store::VaultMeta meta;
  std::vector<crypto::EncryptedRecord> records;

  // Nothing when the text is not a backup file; the reason is not kept.
  static std::optional<Backup> deserialize(std::string_view text);

  friend bool operator==(const Backup&, const Backup&) = default;
};

// The compact JSON text of a backup with the current format tag and version.
std::string write_backup(const store::VaultMeta& meta, std::span<const crypto::EncryptedRecord> records);

}  // namespace vault
