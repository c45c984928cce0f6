#include "crypto/encrypted_record.h"

#include <array>

namespace crypto {
namespace {

constexpr std::array<std::string_view, 3> keys{"id", "nonce", "ciphertext"};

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
  if (reader.peek() == json::Token::Array) {
    reader.begin_array();
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (!reader.next_element()) throw json::Error("EncryptedRecord: missing value");
      read_field(reader, record, i);
    }
    if (reader.next_element()) throw json::Error("EncryptedRecord: extra value");
    return record;
  }
  if (reader.peek() != json::Token::Object) throw json::Error("EncryptedRecord: not an object");
  reader.begin_object();
  std::array<bool, 3> seen{};
  std::string key;
  while (reader.next_key(key)) {
    std::size_t i = 0;
    while (i < keys.size() && keys[i] != key) ++i;
    if (i == keys.size()) throw json::Error("EncryptedRecord: unknown key");
    if (seen[i]) throw json::Error("EncryptedRecord: repeated key");
    seen[i] = true;
    read_field(reader, record, i);
  }
  for (bool s : seen)
    if (!s) throw json::Error("EncryptedRecord: missing key");
  return record;
}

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
