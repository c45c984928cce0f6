/*
 * Reads and writes the backup document: read_backup passes each key's index to a switch that fills
 * the matching Backup field, deserialize runs it over a whole text, and write_backup writes the
 * same four keys in the order of `keys`.
 */
#include "vault/backup.h"

#include <array>

#include "json/reader.h"
#include "json/record_form.h"
#include "json/writer.h"
#include "vault/header.h"

namespace vault {
namespace {

constexpr std::array<std::string_view, 4> keys{"format", "version", "meta", "records"};

Backup read_backup(json::Reader& r) {
  Backup b;
  json::form::read(r, keys, json::form::Met<4>().set(), keys.size(), [&](std::size_t index) {
    switch (index) {
      case 0: b.format = r.string(); break;
      case 1: b.version = json::form::u32(r); break;
      case 2: b.meta = read_vault_meta(r); break;
      // The cases are positions in `keys`, so default is index 3, "records"; reordering `keys`
      // means reordering the cases.
      default: b.records = json::form::list(r, crypto::read_encrypted_record); break;
    }
  });
  return b;
}

// Upper bound of the text's length: every byte of a byte string takes at
// most four characters ("255,").
std::size_t estimate(std::span<const crypto::EncryptedRecord> records) {
  std::size_t n = 1024;
  // For one record with a 36-byte id, 24-byte nonce and 100-byte ciphertext: 1024 + 216 + 496 + 48
  // = 1784; the reserve is only a capacity hint, so a low estimate costs a reallocation.
  for (const auto& r : records) n += r.id.size() * 6 + 4 * (r.nonce.size() + r.ciphertext.size()) + 48;
  return n;
}

}  // namespace

std::optional<Backup> Backup::deserialize(std::string_view text) {
  return json::read_document(text, [](json::Reader& r) { return read_backup(r); });
}

std::string write_backup(const store::VaultMeta& meta, std::span<const crypto::EncryptedRecord> records) {
  std::string out;
  out.reserve(estimate(records));
  json::Writer w(out);
  w.begin_object();
  w.key("format");
  w.string(backup_format);
  w.key("version");
  w.u64(backup_version);
  w.key("meta");
  write_json(w, meta);
  w.key("records");
  w.begin_array();
  for (const auto& r : records) crypto::write_json(w, r);
  w.end_array();
  w.end_object();
  return out;
}

}  // namespace vault
