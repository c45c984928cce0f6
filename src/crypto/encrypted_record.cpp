/*
 * Reads and writes an `EncryptedRecord` as JSON. `read_encrypted_record` passes the three key
 * names to `json::form::read`, which calls back with a key's position in `keys`; `read_field`
 * turns that position into the member it fills. Writing always uses the object form, and
 * `parse_encrypted_record` reads a whole document through the same reader function.
 */
#include "crypto/encrypted_record.h"

#include <array>

#include "json/record_form.h"

namespace crypto {
namespace {

constexpr std::array<std::string_view, 3> keys{"id", "nonce", "ciphertext"};

// `index` is a position in `keys`, so this switch must follow that order: 0 is id, 1 nonce, and 2,
// the default, ciphertext. Reordering `keys` alone would put bytes into the wrong member.
void read_field(json::Reader& reader, EncryptedRecord& record, std::size_t index) {
  switch (index) {
    case 0: record.id = reader.string(); break;
    case 1: record.nonce = reader.bytes(); break;
    default: record.ciphertext = reader.bytes(); break;
  }
}

}  // namespace

EncryptedRecord read_encrypted_record(json::Reader& reader) {
  EncryptedRecord record;
  // Every member is required, in both the object and the array form.
  json::form::read(reader, keys, json::form::Met<3>().set(), keys.size(),
                   [&](std::size_t i) { read_field(reader, record, i); });
  return record;
}

// Only the object form is written, with members in the order of `keys`. The array form is accepted
// only on reading.
void write_json(json::Writer& writer, const EncryptedRecord& record) {
  writer.begin_object();
  writer.key("id");
  writer.string(record.id);
  writer.key("nonce");
  writer.bytes(record.nonce);
  writer.key("ciphertext");
  writer.bytes(record.ciphertext);
  writer.end_object();
}

std::string to_json(const EncryptedRecord& record) {
  std::string out;
  json::Writer writer(out);
  write_json(writer, record);
  return out;
}

std::optional<EncryptedRecord> parse_encrypted_record(std::string_view bytes) {
  return json::read_document(bytes, [](json::Reader& r) { return read_encrypted_record(r); });
}

}  // namespace crypto
