// Reads arbitrary bytes as a sealed item, as a side file or a backup entry
// would be read, and opens what reads under a fixed key. A readable record
// must write back to text that reads as the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "crypto/crypto_provider.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto record = crypto::parse_encrypted_record(input);
  if (!record) return 0;

  auto again = crypto::parse_encrypted_record(crypto::to_json(*record));
  if (!again || !(*again == *record)) std::abort();

  std::uint8_t raw[crypto::Key::size];
  for (std::size_t i = 0; i < sizeof raw; ++i) raw[i] = static_cast<std::uint8_t>(i);
  const crypto::Key key{std::span<const std::uint8_t, crypto::Key::size>(raw)};
  const std::string_view aad = "tovik-varnel:record:v1:0f8fad5b-d9cb-469f-a165-70867728950e:manifest";
  auto opened = crypto::CryptoProvider::decrypt(key, *record, crypto::bytes_of(aad));
  if (opened.ok() && opened->size() + crypto::tag_size != record->ciphertext.size()) std::abort();
  return 0;
}
