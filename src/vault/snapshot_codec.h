#pragma once
// Sealing a whole collection into a list of records and opening it again.
//
// Every record of the collection is sealed in its own envelope under a new
// random storage id, with the associated data
// "tovik-varnel:record:v1:" + vault id + ":" + storage id; the manifest is
// sealed last under the id "manifest" and lists the hash of every other
// record. Opening checks the list's limits, its ids and the manifest before
// any record of the collection is opened, then validates the whole result.
// Plaintexts are wiped on every path. Pure functions of their arguments
// (apart from the random ids and nonces), which draw all storage ids and
// nonces of one list in one read of the random source and seal, open and
// hash the records on up to four threads.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/outcome.h"
#include "crypto/encrypted_record.h"
#include "crypto/secret.h"
#include "domain/records/snapshot.h"

namespace vault {

inline constexpr std::string_view manifest_id = "manifest";
inline constexpr std::size_t max_records = 260002;
inline constexpr std::size_t max_ciphertext_bytes = 67108864;  // 64 MiB
inline constexpr std::size_t max_storage_id_bytes = 100;

// "tovik-varnel:record:v1:" + vault id + ":" + id.
std::string record_aad(std::string_view vault_id, std::string_view id);

// The sealed records in the order entities, relations, events, captures,
// proposal records, model settings, login record, then the manifest. The
// revision is sealed as given.
core::Outcome<std::vector<crypto::EncryptedRecord>> encode_snapshot(const crypto::Key& data_key,
                                                                    std::string_view vault_id,
                                                                    const domain::Snapshot& snapshot);

// The checked collection, its lists in the order of the given records and
// its revision that of the manifest.
core::Outcome<domain::Snapshot> decode_snapshot(const crypto::Key& data_key, std::string_view vault_id,
                                                std::span<const crypto::EncryptedRecord> records);

// A sealed list in the order in which the store reads it: ascending by
// storage id, the manifest last.
struct SealedList {
  std::vector<crypto::EncryptedRecord> records;
  // Whether every record's plaintext was read back and gave the record that
  // was sealed. Then decoding the list is known to give the collection back
  // (ordered by storage id) without doing it.
  bool reads_back = false;
};

// Seals a collection that has already passed `Snapshot::validate`, as
// `encode_snapshot` does after its own validation, with the same messages.
core::Outcome<SealedList> seal_validated(const crypto::Key& data_key, std::string_view vault_id,
                                         const domain::Snapshot& snapshot);

// Opens a list that `decode_snapshot` has accepted before, byte for byte,
// under the same key and vault id (or that `seal_validated` made and read
// back): every record is opened and read again, and the checks whose outcome
// is known already (limits, ids, manifest, validation) are not run. The
// revision is the one its manifest holds.
core::Outcome<domain::Snapshot> reopen_snapshot(const crypto::Key& data_key, std::string_view vault_id,
                                                std::span<const crypto::EncryptedRecord> records,
                                                std::uint64_t revision);

}  // namespace vault
