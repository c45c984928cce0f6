// Reads arbitrary bytes as a sealed side file, through the vault service of
// an unlocked vault in a scratch folder. Reading never faults; a content
// that reads as a sealed record is sealed again as a side file and must read
// back unchanged.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

#include "crypto/encrypted_record.h"
#include "vault/vault_service.h"

namespace {

struct Scratch {
  std::filesystem::path dir;
  std::unique_ptr<vault::VaultService> vault;

  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvanta-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    dir = pattern;
    vault::VaultOptions options;
    options.new_vault_kdf = {8192, 1, 1};
    vault = std::make_unique<vault::VaultService>(dir / "varnel.sqlite", options);
    if (vault->initialize("fuzzing password")) std::abort();
  }
  ~Scratch() {
    vault.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Scratch& scratch() {
  static Scratch s;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Scratch& s = scratch();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(vault::side_file_path(s.vault->database_path(), "sync"), std::ios::binary | std::ios::trunc);
    out.write(input.data(), static_cast<std::streamsize>(input.size()));
  }
  auto read = s.vault->read_local("sync");
  if (read.ok() && !read->has_value()) std::abort();  // the file is there

  auto record = crypto::parse_encrypted_record(input);
  if (!record) return 0;
  if (s.vault->seal_local("lock-policy", record->ciphertext)) std::abort();
  auto back = s.vault->read_local("lock-policy");
  if (!back.ok() || !back->has_value()) std::abort();
  const crypto::SecretBytes& plain = **back;
  if (plain.size() != record->ciphertext.size() ||
      !std::equal(plain.span().begin(), plain.span().end(), record->ciphertext.begin()))
    std::abort();
  return 0;
}
