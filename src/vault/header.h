#pragma once
// The vault header: its JSON form, the associated data that binds the
// wrapped data key to the header, and unwrapping the data key with the
// master password.
//
// JSON form (inside the backup file): {"vaultId":…,"formatVersion":…,
// "kdfName":…,"kdfParams":{…},"salt":[…],"cipherSuite":…,"wrappedKey":{…}},
// or the array of the seven values on reading; unknown, missing and repeated
// keys are refused.

#include <string>
#include <string_view>

#include "core/outcome.h"
#include "crypto/kdf_params.h"
#include "crypto/secret.h"
#include "json/reader.h"
#include "json/writer.h"
#include "store/vault_meta.h"

namespace vault {

inline constexpr std::uint32_t format_version = 1;
inline constexpr std::string_view kdf_name = "Argon2id";
inline constexpr std::string_view cipher_suite = "XChaCha20-Poly1305";
// The id under which the data key is sealed; never consulted on reading.
inline constexpr std::string_view wrapped_key_id = "key";

// Reads one header (object or array form); throws json::Error.
store::VaultMeta read_vault_meta(json::Reader& reader);
void write_json(json::Writer& writer, const store::VaultMeta& meta);

// Whether the text is a UUID in one of its accepted forms: 32 hexadecimal
// digits of either case, bare or hyphenated 8-4-4-4-12, the hyphenated form
// also in braces or after "urn:uuid:". Any version.
bool valid_vault_id(std::string_view id);

// The associated data of the wrapped data key: the compact JSON array
// ["tovik-varnel:wrap:v1", vaultId, formatVersion, kdfName, kdfParams,
// salt, cipherSuite]. The wrapped key itself is not part of it.
core::Outcome<std::string> wrap_aad(const store::VaultMeta& meta);

// Checks the header's fixed parts, derives the key-encryption key from the
// password and opens the wrapped data key, which must be 32 bytes. Every
// intermediate key is wiped on every path.
core::Outcome<crypto::Key> unlock_key(const store::VaultMeta& meta, std::string_view password);

}  // namespace vault
