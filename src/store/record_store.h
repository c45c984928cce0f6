#pragma once
// Where a vault's sealed content is kept: the header and every sealed record,
// read back whole and replaced whole.

#include <optional>
#include <span>
#include <vector>

#include "core/outcome.h"
#include "crypto/encrypted_record.h"
#include "store/vault_meta.h"

namespace store {

struct StoredVault {
  VaultMeta meta;
  // Ascending by id (byte order).
  std::vector<crypto::EncryptedRecord> records;
};

// A read compared with content read before.
struct Reread {
  // The stored header and records are byte for byte those of the content
  // read before.
  bool same = false;
  // Otherwise what `read` answers.
  std::optional<StoredVault> content;
};

class RecordStore {
 public:
  virtual ~RecordStore() = default;

  // Nothing when no vault header has been written yet.
  virtual core::Outcome<std::optional<StoredVault>> read() = 0;
  // Reads like `read`, with the same messages, comparing what it reads with
  // `known` as it goes: when the header and every record are byte for byte
  // those of `known`, nothing is copied and the answer says so.
  virtual core::Outcome<Reread> reread(const StoredVault& known) = 0;
  // Replaces the whole content by this header and these records, all or
  // nothing.
  virtual core::Check write(const VaultMeta& meta, std::span<const crypto::EncryptedRecord> records) = 0;
};

}  // namespace store
