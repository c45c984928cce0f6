#pragma once
// The integrity list sealed with every collection: the revision and one
// (storage id, hash) pair for every other sealed record, sorted by id and
// then hash (byte order).
//
// JSON form: {"revision":N,"recordHashes":[["id","hash"],…]}, or the array
// [revision, recordHashes] on reading; each pair is an array of exactly two
// texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "crypto/encrypted_record.h"
#include "json/reader.h"
#include "json/writer.h"

namespace vault {

using RecordHash = std::pair<std::string, std::string>;

struct Manifest {
  std::uint64_t revision = 0;
  std::vector<RecordHash> recordHashes;

  friend bool operator==(const Manifest&, const Manifest&) = default;
};

// Lower-case hexadecimal SHA-256 of the record's nonce followed by its
// ciphertext; the id is not hashed.
std::string record_hash(const crypto::EncryptedRecord& record);

// Reads one manifest; throws json::Error.
Manifest read_manifest(json::Reader& reader);
// A whole plaintext; nothing when refused.
std::optional<Manifest> read_manifest(std::string_view bytes);

void write(json::Writer& writer, const Manifest& manifest);

}  // namespace vault
