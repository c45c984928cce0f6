/*
 * Hashes sealed records for the integrity list and reads and writes that list as JSON. Both
 * readers go through `read_manifest(json::Reader&)`, which leaves the choice between object and
 * array form, and the refusal of unknown or repeated keys, to `json::form::read`. `read_pair`
 * keeps each pair to exactly two texts. `write` always emits the object form.
 */
#include "vault/manifest.h"

#include <array>

#include "crypto/hash.h"
#include "json/record_form.h"

namespace vault {
namespace {

constexpr std::array<std::string_view, 2> keys{"revision", "recordHashes"};

// An empty array, a one-element array or a three-element array each throws, so every pair holds
// exactly two texts.
RecordHash read_pair(json::Reader& r) {
  r.begin_array();
  if (!r.next_element()) throw json::Error("manifest: pair without id");
  std::string id = r.string();
  if (!r.next_element()) throw json::Error("manifest: pair without hash");
  std::string hash = r.string();
  if (r.next_element()) throw json::Error("manifest: pair of more than two");
  return {std::move(id), std::move(hash)};
}

}  // namespace

std::string record_hash(const crypto::EncryptedRecord& record) {
  crypto::Sha256 hash;
  hash.update(record.nonce).update(record.ciphertext);
  crypto::Sha256Digest digest = hash.finish();
  return crypto::to_hex(digest);
}

Manifest read_manifest(json::Reader& r) {
  Manifest m;
  // The callback gets the key's position in `keys`: 0 reads the revision and any other position
  // reads the list of pairs.
  json::form::read(r, keys, json::form::Met<2>().set(), keys.size(), [&](std::size_t index) {
    if (index == 0) {
      m.revision = r.u64();
    } else {
      m.recordHashes = json::form::list(r, read_pair);
    }
  });
  return m;
}

std::optional<Manifest> read_manifest(std::string_view bytes) {
  return json::read_document(bytes, [](json::Reader& r) { return read_manifest(r); });
}

// Pairs are written in the order they are stored; nothing here sorts them.
void write(json::Writer& w, const Manifest& m) {
  w.begin_object();
  w.key("revision");
  w.u64(m.revision);
  w.key("recordHashes");
  w.begin_array();
  for (const auto& [id, hash] : m.recordHashes) {
    w.begin_array();
    w.string(id);
    w.string(hash);
    w.end_array();
  }
  w.end_array();
  w.end_object();
}

}  // namespace vault
