/*
 * Converts the vault header between store::VaultMeta and JSON, and opens the vault key with a
 * password. read_vault_meta and write_json use the seven keys in the order of meta_keys. wrap_aad
 * serialises every header field except wrappedKey, behind a fixed label, as the associated data
 * for the wrapped key. unlock_key checks the header's identifiers, derives a key-encryption key
 * from the password, salt and KDF parameters, decrypts wrappedKey with that data and builds the
 * vault Key from the plaintext.
 */
#include "vault/header.h"

#include <array>
#include <stdexcept>

#include "crypto/crypto_provider.h"
#include "domain/records/ids.h"
#include "json/record_form.h"

namespace vault {
namespace {

constexpr std::array<std::string_view, 7> meta_keys{"vaultId", "formatVersion", "kdfName",   "kdfParams",
                                                    "salt",    "cipherSuite",   "wrappedKey"};

constexpr std::string_view wrap_label = "tovik-varnel:wrap:v1";

}  // namespace

store::VaultMeta read_vault_meta(json::Reader& reader) {
  store::VaultMeta meta;
  json::form::read(reader, meta_keys, json::form::Met<7>().set(), meta_keys.size(), [&](std::size_t index) {
    switch (index) {
      case 0: meta.vaultId = reader.string(); break;
      case 1: meta.formatVersion = json::form::u32(reader); break;
      case 2: meta.kdfName = reader.string(); break;
      case 3: meta.kdfParams = crypto::read_kdf_params(reader); break;
      case 4: meta.salt = reader.bytes(); break;
      case 5: meta.cipherSuite = reader.string(); break;
      // Cases are positions in meta_keys, so default is index 6, "wrappedKey".
      default: meta.wrappedKey = crypto::read_encrypted_record(reader); break;
    }
  });
  return meta;
}

void write_json(json::Writer& writer, const store::VaultMeta& meta) {
  writer.begin_object();
  writer.key("vaultId");
  writer.string(meta.vaultId);
  writer.key("formatVersion");
  writer.u64(meta.formatVersion);
  writer.key("kdfName");
  writer.string(meta.kdfName);
  writer.key("kdfParams");
  crypto::write_json(writer, meta.kdfParams);
  writer.key("salt");
  writer.bytes(meta.salt);
  writer.key("cipherSuite");
  writer.string(meta.cipherSuite);
  writer.key("wrappedKey");
  crypto::write_json(writer, meta.wrappedKey);
  writer.end_object();
}

// True only when parse_uuid accepts the id.
bool valid_vault_id(std::string_view id) { return domain::parse_uuid(id).has_value(); }

core::Outcome<std::string> wrap_aad(const store::VaultMeta& meta) {
  std::string out;
  try {
    json::Writer w(out);
    // The array order and the label fix the exact bytes; any change would no longer match the data
    // existing keys were wrapped with.
    w.begin_array();
    w.string(wrap_label);
    w.string(meta.vaultId);
    w.u64(meta.formatVersion);
    w.string(meta.kdfName);
    crypto::write_json(w, meta.kdfParams);
    w.bytes(meta.salt);
    w.string(meta.cipherSuite);
    w.end_array();
  } catch (const std::logic_error&) {
    // A std::logic_error thrown while writing becomes a failure outcome rather than propagating.
    return core::fail("库头编码失败");
  }
  return out;
}

core::Outcome<crypto::Key> unlock_key(const store::VaultMeta& meta, std::string_view password) {
  // These checks run before key derivation, so a header with another format, cipher suite or KDF
  // fails without running the KDF.
  if (!valid_vault_id(meta.vaultId) || meta.formatVersion != format_version || meta.cipherSuite != cipher_suite ||
      meta.kdfName != kdf_name)
    return core::fail("不支持或损坏的 Vault 格式");

  // The key-encryption key and the opened plaintext wipe themselves when
  // they go out of scope, on every path.
  auto kek = crypto::CryptoProvider::derive_key(password, meta.salt, meta.kdfParams);
  if (!kek) return kek.failure();
  auto aad = wrap_aad(meta);
  if (!aad) return aad.failure();
  auto opened = crypto::CryptoProvider::decrypt(*kek, meta.wrappedKey, crypto::bytes_of(*aad));
  if (!opened) return opened.failure();
  auto key = crypto::Key::from(opened->span());
  // Decryption succeeding is not enough: plaintext that Key::from rejects is reported as a damaged
  // vault key.
  if (!key) return core::fail("Vault Key 损坏");
  return std::move(*key);
}

}  // namespace vault
