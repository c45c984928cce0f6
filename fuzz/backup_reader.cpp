// Reads arbitrary bytes as a backup or sync file. A readable backup must
// write back to text that reads as the same backup, and its records go
// through the sealed-list checks under a fixed key without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vault/backup.h"
#include "vault/snapshot_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto backup = vault::Backup::deserialize(input);
  if (!backup) return 0;

  auto again = vault::Backup::deserialize(vault::write_backup(backup->meta, backup->records));
  if (!again || !(again->meta == backup->meta) || !(again->records == backup->records)) std::abort();

  std::uint8_t raw[crypto::Key::size];
  for (std::size_t i = 0; i < sizeof raw; ++i) raw[i] = static_cast<std::uint8_t>(i);
  const crypto::Key key{std::span<const std::uint8_t, crypto::Key::size>(raw)};
  auto snapshot = vault::decode_snapshot(key, backup->meta.vaultId, backup->records);
  (void)snapshot;
  return 0;
}
