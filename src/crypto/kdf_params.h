#pragma once
// The Argon2id costs kept in the vault header, and their JSON form:
// {"memoryKib":65536,"iterations":3,"lanes":4}, or the array of the three
// numbers on reading. Each number is an integer from 0 to 4294967295; the
// narrower ranges that a derivation accepts are checked by
// `CryptoProvider::derive_key`, not here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/reader.h"
#include "json/writer.h"

namespace crypto {

struct KdfParams {
  std::uint32_t memoryKib = 0;
  std::uint32_t iterations = 0;
  std::uint32_t lanes = 0;

  friend bool operator==(const KdfParams&, const KdfParams&) = default;
};

// The costs of a new vault: 64 MiB, three passes, four lanes.
inline constexpr KdfParams new_vault_kdf_params{65536, 3, 4};

// Reads one `KdfParams` (object or array form); throws json::Error.
KdfParams read_kdf_params(json::Reader& reader);
void write_json(json::Writer& writer, const KdfParams& params);
// Compact JSON text.
std::string to_json(const KdfParams& params);
// A whole JSON text holding one `KdfParams`, white space around it allowed.
std::optional<KdfParams> parse_kdf_params(std::string_view text);

}  // namespace crypto
