#pragma once
// One sealed item: the name it is kept under, the 24-byte nonce and the
// ciphertext with the 16-byte Poly1305 tag at its end.
//
// JSON form: {"id":"…","nonce":[…],"ciphertext":[…]}, byte strings as arrays
// of numbers 0 to 255; on reading also the array [id, nonce, ciphertext].
// Unknown, missing and repeated keys are refused.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.h"
#include "json/writer.h"

namespace crypto {

struct EncryptedRecord {
  std::string id;
  std::vector<std::uint8_t> nonce;
  std::vector<std::uint8_t> ciphertext;

  friend bool operator==(const EncryptedRecord&, const EncryptedRecord&) = default;
};

// Reads one record (object or array form); throws json::Error.
EncryptedRecord read_encrypted_record(json::Reader& reader);
void write_json(json::Writer& writer, const EncryptedRecord& record);
// Compact JSON text.
std::string to_json(const EncryptedRecord& record);
// A whole JSON document (text or raw file bytes) holding one record.
std::optional<EncryptedRecord> parse_encrypted_record(std::string_view bytes);

}  // namespace crypto
