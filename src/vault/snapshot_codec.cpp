#include "vault/snapshot_codec.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <unordered_set>

#include "crypto/crypto_provider.h"
#include "crypto/hash.h"
#include "domain/records/ids.h"
#include "json/reader.h"
#include "json/record_form.h"
#include "json/writer.h"
#include "vault/parallel.h"
#include "vault/record_envelope.h"

namespace vault {
namespace {

constexpr std::string_view record_aad_prefix = "tovik-varnel:record:v1:";
constexpr std::size_t uuid_size = 16;

using HashHex = std::array<char, 64>;

// The hash of the manifest pair: SHA-256 of the nonce followed by the
// ciphertext, as 64 lower-case hexadecimal digits.
HashHex hash_of(crypto::Sha256& sha, const crypto::EncryptedRecord& r) {
  crypto::Sha256Digest digest = sha.update(r.nonce).update(r.ciphertext).finish();
  HashHex hex;
  crypto::to_hex(digest, hex.data());
  return hex;
}

// One (storage id, hash) pair of the manifest, the hash kept as its 64
// hexadecimal digits without a heap allocation per record.
struct HashEntry {
  std::string_view id;
  HashHex hex;

  std::string_view hash() const { return {hex.data(), hex.size()}; }
  friend bool operator<(const HashEntry& a, const HashEntry& b) {
    if (a.id != b.id) return a.id < b.id;
    return a.hash() < b.hash();
  }
};

// The pairs of every record but `skip`, sorted by id and then hash. The
// records are hashed in parallel; a list that comes sorted by id, as the
// store reads it, is not sorted again.
std::vector<HashEntry> sorted_hashes(std::span<const crypto::EncryptedRecord> records,
                                     const crypto::EncryptedRecord* skip) {
  std::vector<const crypto::EncryptedRecord*> hashed;
  hashed.reserve(records.size());
  for (const auto& r : records)
    if (&r != skip) hashed.push_back(&r);
  std::vector<HashEntry> out(hashed.size());
  parallel_for(hashed.size(), [&](std::size_t, std::size_t begin, std::size_t end) {
    crypto::Sha256 sha;
    for (std::size_t i = begin; i < end; ++i) out[i] = HashEntry{hashed[i]->id, hash_of(sha, *hashed[i])};
  });
  if (!std::is_sorted(out.begin(), out.end())) std::sort(out.begin(), out.end());
  return out;
}

// A text of the manifest, compared in place: the quoted bytes when they hold
// no escape, else the decoded text.
bool text_equals(json::TextReader& r, std::string_view expected) {
  std::string_view raw = r.raw();
  if (raw.size() < 2 || raw.front() != '"') throw json::Error("manifest: text expected");
  std::string_view inner = raw.substr(1, raw.size() - 2);
  if (inner.find('\\') == std::string_view::npos) return inner == expected;
  json::TextReader again(raw, r.depth());
  return again.string() == expected;
}

enum class ManifestCheck { unreadable, mismatch, match };

// Reads the manifest's plaintext by the rules of `read_manifest` and
// compares its pairs, as stored and in their order, with `expected`. A
// manifest that cannot be read is reported as such even when an earlier pair
// already differs.
ManifestCheck check_manifest(std::string_view plaintext, const std::vector<HashEntry>& expected,
                             std::uint64_t& revision) {
  static constexpr std::array<std::string_view, 2> keys{"revision", "recordHashes"};
  bool same = true;
  try {
    json::TextReader r(plaintext);
    json::form::read(r, keys, json::form::Met<2>().set(), keys.size(), [&](std::size_t index) {
      if (index == 0) {
        revision = r.u64();
        return;
      }
      std::size_t n = 0;
      r.begin_array();
      while (r.next_element()) {
        const HashEntry* want = n < expected.size() ? &expected[n] : nullptr;
        ++n;
        r.begin_array();
        if (!r.next_element()) throw json::Error("manifest: pair without id");
        bool id_same = text_equals(r, want ? want->id : std::string_view());
        if (!r.next_element()) throw json::Error("manifest: pair without hash");
        bool hash_same = text_equals(r, want ? want->hash() : std::string_view());
        if (r.next_element()) throw json::Error("manifest: pair of more than two");
        same = same && want && id_same && hash_same;
      }
      same = same && n == expected.size();
    });
    r.finish();
  } catch (const json::Error&) {
    return ManifestCheck::unreadable;
  }
  return same ? ManifestCheck::match : ManifestCheck::mismatch;
}

// The associated data of one record, built in a buffer reused for every
// record of a list.
class RecordAad {
 public:
  explicit RecordAad(std::string_view vault_id) {
    text_.append(record_aad_prefix).append(vault_id).append(":");
    base_ = text_.size();
  }
  std::span<const std::uint8_t> of(std::string_view id) {
    text_.resize(base_);
    text_.append(id);
    return crypto::bytes_of(text_);
  }

 private:
  std::string text_;
  std::size_t base_ = 0;
};

// The one buffer that every plaintext of one thread's records is written or
// opened into, reserved once so that it seldom or never grows: for opening at
// the largest plaintext of the list, for sealing at `sealing_reserve` (a
// larger record grows it, and the smaller block goes back to the heap like
// any other freed block that held plaintext). After each record the bytes
// used are zeroed; at the end the whole used part of the buffer is zeroed
// again.
class PlaintextBuffer {
 public:
  explicit PlaintextBuffer(std::size_t reserve) { text_.reserve(reserve); }
  PlaintextBuffer(const PlaintextBuffer&) = delete;
  PlaintextBuffer& operator=(const PlaintextBuffer&) = delete;
  ~PlaintextBuffer() {
    text_.resize(std::max(high_water_, text_.size()));
    if (!text_.empty()) sodium_memzero(text_.data(), text_.size());
    text_.clear();
  }

  std::string& text() { return text_; }
  // `size` bytes to open a record into.
  std::span<std::uint8_t> room(std::size_t size) {
    text_.resize(size);
    return {reinterpret_cast<std::uint8_t*>(text_.data()), size};
  }

  // Zeroes what was written and empties the buffer for the next record.
  void clear() {
    high_water_ = std::max(high_water_, text_.size());
    if (!text_.empty()) sodium_memzero(text_.data(), text_.size());
    text_.clear();
  }

 private:
  std::string text_;
  std::size_t high_water_ = 0;
};

// ---------------------------------------------------------------------------
// Sealing

// Holds every record but unusually large ones (a field value has at most
// 100000 bytes).
constexpr std::size_t sealing_reserve = std::size_t{1} << 20;

// The kinds of record, in the order of the envelope's kind words.
enum Kind : std::size_t { entity, relation, event, capture_kind, proposal, ai_config, cloud_session };

// One record of the collection to seal: its kind and where it is.
struct Item {
  Kind kind;
  const void* record;
};

template <class T>
void add_items(std::vector<Item>& items, Kind kind, const T& list) {
  for (const auto& record : list) items.push_back({kind, &record});
}

// The records in sealing order: entities, relations, events, captures,
// proposal records, model settings, login record.
std::vector<Item> items_of(const domain::Snapshot& s) {
  std::vector<Item> items;
  items.reserve(s.entities.size() + s.relations.size() + s.events.size() + s.captures.size() + s.proposals.size() + 2);
  add_items(items, entity, s.entities);
  add_items(items, relation, s.relations);
  add_items(items, event, s.events);
  add_items(items, capture_kind, s.captures);
  add_items(items, proposal, s.proposals);
  if (s.aiConfig) items.push_back({ai_config, &*s.aiConfig});
  if (s.cloudSession) items.push_back({cloud_session, &*s.cloudSession});
  return items;
}

// Calls `f` with the record of the item as its own type.
template <class F>
bool with_record(const Item& item, F&& f) {
  switch (item.kind) {
    case entity: return f(*static_cast<const domain::Entity*>(item.record));
    case relation: return f(*static_cast<const domain::Relation*>(item.record));
    case event: return f(*static_cast<const domain::Event*>(item.record));
    case capture_kind: return f(*static_cast<const capture::Capture*>(item.record));
    case proposal: return f(*static_cast<const capture::ProposalRecord*>(item.record));
    case ai_config: return f(*static_cast<const ai::AiConfig*>(item.record));
    default: return f(*static_cast<const cloud::CloudSession*>(item.record));
  }
}

// Writes the envelope's plaintext; false when the writer refuses the record
// (a value that JSON cannot hold, or one nested too deep to be read back).
template <class T>
bool write_plaintext(std::string& text, const T& record) {
  try {
    json::Writer w(text);
    write_envelope(w, record);
    return w.max_depth_seen() <= json::max_depth;
  } catch (const std::logic_error&) {
    return false;
  }
}

// Whether the plaintext, read as an envelope, gives back the same record.
template <class T>
bool reads_back_as(std::string_view plaintext, const T& record) {
  std::optional<Record> back = read_record(plaintext);
  return back && std::holds_alternative<T>(*back) && std::get<T>(*back) == record;
}

// The manifest's plaintext {"revision":N,"recordHashes":[["id","hash"],…]}
// of pairs already in order, written at its exact length.
std::string manifest_text(std::uint64_t revision, std::span<const crypto::EncryptedRecord> records,
                          std::span<const HashHex> hashes) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, revision).ptr;
  std::size_t size = 32 + static_cast<std::size_t>(end - digits);
  for (const auto& r : records) size += r.id.size() + 72;
  std::string text;
  text.reserve(size);
  text.append("{\"revision\":").append(digits, end).append(",\"recordHashes\":[");
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i > 0) text.push_back(',');
    text.push_back('[');
    json::append_quoted(text, records[i].id);
    text.append(",\"").append(hashes[i].data(), hashes[i].size()).append("\"]");
  }
  text.append("]}");
  return text;
}

struct Sealing {
  SealedList list;
  // Where each record of the collection, in sealing order, stands in
  // `list.records`.
  std::vector<std::size_t> slot;
};

// Seals every record of the collection under a new storage id and nonce, all
// drawn in one read of the random source, on up to four threads, and then
// the manifest. The records come out ordered by storage id, the manifest
// last. Messages as `encode_snapshot` gives them after its validation: the
// first record in sealing order that fails decides.
core::Outcome<Sealing> seal(const crypto::Key& key, std::string_view vault_id, const domain::Snapshot& snapshot,
                            bool prove_reads_back) {
  const std::vector<Item> items = items_of(snapshot);
  const std::size_t n = items.size();
  if (n + 1 > max_records) return core::fail("记录容量超过限制，未修改数据库");

  std::vector<std::uint8_t> random(n * uuid_size + (n + 1) * crypto::nonce_size);
  domain::random_bytes(random.data(), random.size());
  std::uint8_t* uuids = random.data();
  const std::uint8_t* nonces = random.data() + n * uuid_size;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t* u = uuids + i * uuid_size;
    u[6] = static_cast<std::uint8_t>((u[6] & 0x0f) | 0x40);  // version 4
    u[8] = static_cast<std::uint8_t>((u[8] & 0x3f) | 0x80);  // RFC 9562 variant
  }
  // The hyphenated lower-case text of a UUID sorts as its bytes do, so the
  // order of the storage ids is known before any is written out.
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return std::memcmp(uuids + a * uuid_size, uuids + b * uuid_size, uuid_size) < 0;
  });
  Sealing out;
  out.slot.resize(n);
  for (std::size_t k = 0; k < n; ++k) out.slot[order[k]] = k;

  std::vector<crypto::EncryptedRecord>& records = out.list.records;
  records.resize(n + 1);
  std::vector<HashHex> hashes(n);
  std::vector<core::Check> failures(n);
  std::vector<char> read_back(worker_count(n), 1);
  parallel_for(n, [&](std::size_t worker, std::size_t begin, std::size_t end) {
    PlaintextBuffer buffer(sealing_reserve);
    RecordAad aad(vault_id);
    crypto::Sha256 sha;
    bool all_back = prove_reads_back;
    for (std::size_t i = begin; i < end; ++i) {
      crypto::EncryptedRecord& r = records[out.slot[i]];
      domain::Uuid u;
      std::memcpy(u.data(), uuids + i * uuid_size, uuid_size);
      r.id = domain::format_uuid(u);
      std::string& text = buffer.text();
      bool written = with_record(items[i], [&](const auto& record) {
        if (!write_plaintext(text, record)) return false;
        if (all_back) all_back = reads_back_as(text, record);
        return true;
      });
      if (!written) {
        buffer.clear();
        failures[i] = "记录编码失败";
        continue;
      }
      r.nonce.assign(nonces + i * crypto::nonce_size, nonces + (i + 1) * crypto::nonce_size);
      failures[i] =
          crypto::CryptoProvider::encrypt_into(key, r.nonce, crypto::bytes_of(text), aad.of(r.id), r.ciphertext);
      buffer.clear();
      if (!failures[i]) hashes[out.slot[i]] = hash_of(sha, r);
    }
    read_back[worker] = all_back;
  });
  for (const auto& failure : failures)
    if (failure) return core::fail(*failure);
  out.list.reads_back = prove_reads_back && std::all_of(read_back.begin(), read_back.end(), [](char b) { return b; });

  {
    std::string text = manifest_text(snapshot.revision, std::span(records).first(n), hashes);
    crypto::ScopedWipe<std::string> wipe_text(text);
    crypto::EncryptedRecord& manifest = records[n];
    manifest.id = std::string(manifest_id);
    manifest.nonce.assign(nonces + n * crypto::nonce_size, nonces + (n + 1) * crypto::nonce_size);
    RecordAad aad(vault_id);
    if (auto m = crypto::CryptoProvider::encrypt_into(key, manifest.nonce, crypto::bytes_of(text), aad.of(manifest_id),
                                                      manifest.ciphertext))
      return core::fail(*m);
  }

  std::size_t ciphertext_bytes = 0;
  for (const auto& r : records) ciphertext_bytes += r.ciphertext.size();
  if (ciphertext_bytes > max_ciphertext_bytes) return core::fail("记录容量超过限制，未修改数据库");
  return out;
}

// ---------------------------------------------------------------------------
// Opening

// What one run of an opening found in its records: the records of the lists
// in their order, the model settings and login records with their places,
// and the first record that failed, which ends the run.
struct Part {
  domain::Snapshot lists;
  std::vector<std::pair<std::size_t, ai::AiConfig>> ai_configs;
  std::vector<std::pair<std::size_t, cloud::CloudSession>> cloud_sessions;
  std::size_t failed_at = SIZE_MAX;
  std::string message;
};

template <class T>
void append(std::vector<T>& to, std::vector<T>& from) {
  if (to.empty()) {
    to = std::move(from);
    return;
  }
  to.reserve(to.size() + from.size());
  std::move(from.begin(), from.end(), std::back_inserter(to));
}

// Opens and reads every record but `skip` into a collection, on up to four
// threads; the lists keep the order of the records. The answer is what
// opening them one after another in the given order answers: the first
// record that does not open or read, or a second model settings or login
// record, decides the message.
core::Outcome<domain::Snapshot> open_records(const crypto::Key& key, std::string_view vault_id,
                                             std::span<const crypto::EncryptedRecord> records,
                                             const crypto::EncryptedRecord* skip) {
  std::vector<Part> parts(worker_count(records.size()));
  std::size_t largest = 0;
  for (const auto& r : records) largest = std::max(largest, r.ciphertext.size());
  parallel_for(records.size(), [&](std::size_t worker, std::size_t begin, std::size_t end) {
    Part& part = parts[worker];
    RecordAad aad(vault_id);
    PlaintextBuffer buffer(largest);
    auto fail = [&](std::size_t i, std::string message) {
      part.failed_at = i;
      part.message = std::move(message);
    };
    for (std::size_t i = begin; i < end; ++i) {
      const crypto::EncryptedRecord& r = records[i];
      if (&r == skip) continue;
      std::size_t size = r.ciphertext.size() >= crypto::tag_size ? r.ciphertext.size() - crypto::tag_size : 0;
      core::Check opened = crypto::CryptoProvider::decrypt_into(key, r, aad.of(r.id), buffer.room(size));
      if (opened) {
        buffer.clear();
        return fail(i, std::move(*opened));
      }
      std::optional<Record> record = read_record(buffer.text());
      buffer.clear();
      if (!record) return fail(i, "加密记录结构损坏");
      domain::Snapshot& s = part.lists;
      switch (record->index()) {
        case entity: s.entities.push_back(std::get<entity>(std::move(*record))); break;
        case relation: s.relations.push_back(std::get<relation>(std::move(*record))); break;
        case event: s.events.push_back(std::get<event>(std::move(*record))); break;
        case capture_kind: s.captures.push_back(std::get<capture_kind>(std::move(*record))); break;
        case proposal: s.proposals.push_back(std::get<proposal>(std::move(*record))); break;
        case ai_config: part.ai_configs.emplace_back(i, std::get<ai_config>(std::move(*record))); break;
        default: part.cloud_sessions.emplace_back(i, std::get<cloud_session>(std::move(*record))); break;
      }
    }
  });

  // The runs in order, and within a run its records in order: a second
  // model settings or login record counts where it stands, before a later
  // failure of its run.
  domain::Snapshot snapshot;
  for (Part& part : parts) {
    std::size_t a = 0, c = 0;
    for (;;) {
      std::size_t next_ai = a < part.ai_configs.size() ? part.ai_configs[a].first : SIZE_MAX;
      std::size_t next_cloud = c < part.cloud_sessions.size() ? part.cloud_sessions[c].first : SIZE_MAX;
      std::size_t next = std::min({next_ai, next_cloud, part.failed_at});
      if (next == SIZE_MAX) break;
      if (next == part.failed_at) return core::fail(part.message);
      if (next == next_ai) {
        if (snapshot.aiConfig) return core::fail("重复模型配置");
        snapshot.aiConfig = std::move(part.ai_configs[a++].second);
      } else {
        if (snapshot.cloudSession) return core::fail("重复云会话");
        snapshot.cloudSession = std::move(part.cloud_sessions[c++].second);
      }
    }
    append(snapshot.entities, part.lists.entities);
    append(snapshot.relations, part.lists.relations);
    append(snapshot.events, part.lists.events);
    append(snapshot.captures, part.lists.captures);
    append(snapshot.proposals, part.lists.proposals);
  }
  return snapshot;
}

// Whether no two records share an id and none is over the length limit. A
// list sorted by id, as the store reads it, needs no set.
bool ids_valid(std::span<const crypto::EncryptedRecord> records) {
  for (const auto& r : records)
    if (r.id.size() > max_storage_id_bytes) return false;
  bool ascending = true;
  for (std::size_t i = 1; i < records.size() && ascending; ++i) ascending = records[i - 1].id < records[i].id;
  if (ascending) return true;
  std::unordered_set<std::string_view> seen;
  seen.reserve(records.size());
  for (const auto& r : records)
    if (!seen.insert(r.id).second) return false;
  return true;
}

const crypto::EncryptedRecord* find_manifest(std::span<const crypto::EncryptedRecord> records) {
  for (const auto& r : records)
    if (r.id == manifest_id) return &r;
  return nullptr;
}

}  // namespace

std::string record_aad(std::string_view vault_id, std::string_view id) {
  std::string aad;
  aad.reserve(record_aad_prefix.size() + vault_id.size() + 1 + id.size());
  aad.append(record_aad_prefix).append(vault_id).append(":").append(id);
  return aad;
}

core::Outcome<std::vector<crypto::EncryptedRecord>> encode_snapshot(const crypto::Key& data_key,
                                                                    std::string_view vault_id,
                                                                    const domain::Snapshot& snapshot) {
  if (auto m = domain::Snapshot::validate(snapshot)) return core::fail(*m);
  auto sealed = seal(data_key, vault_id, snapshot, false);
  if (!sealed) return sealed.failure();
  // Back into sealing order, the manifest last.
  std::vector<crypto::EncryptedRecord>& by_id = sealed->list.records;
  std::vector<crypto::EncryptedRecord> out;
  out.reserve(by_id.size());
  for (std::size_t slot : sealed->slot) out.push_back(std::move(by_id[slot]));
  out.push_back(std::move(by_id.back()));
  return out;
}

core::Outcome<SealedList> seal_validated(const crypto::Key& data_key, std::string_view vault_id,
                                         const domain::Snapshot& snapshot) {
  auto sealed = seal(data_key, vault_id, snapshot, true);
  if (!sealed) return sealed.failure();
  return std::move(sealed->list);
}

core::Outcome<domain::Snapshot> decode_snapshot(const crypto::Key& data_key, std::string_view vault_id,
                                                std::span<const crypto::EncryptedRecord> records) {
  if (records.size() > max_records) return core::fail("记录容量超过限制");
  std::size_t ciphertext_bytes = 0;
  for (const auto& r : records) {
    ciphertext_bytes += r.ciphertext.size();
    if (ciphertext_bytes > max_ciphertext_bytes) return core::fail("记录容量超过限制");
  }
  if (!ids_valid(records)) return core::fail("重复或无效存储 ID");
  const crypto::EncryptedRecord* manifest_record = find_manifest(records);
  if (manifest_record == nullptr) return core::fail("完整性清单缺失，数据已损坏");

  RecordAad aad(vault_id);
  std::uint64_t revision = 0;
  {
    auto opened = crypto::CryptoProvider::decrypt(data_key, *manifest_record, aad.of(manifest_id));
    if (!opened) return opened.failure();
    switch (check_manifest(opened->view(), sorted_hashes(records, manifest_record), revision)) {
      case ManifestCheck::unreadable: return core::fail("完整性清单损坏");
      case ManifestCheck::mismatch: return core::fail("完整性校验失败：记录缺失或被篡改");
      case ManifestCheck::match: break;
    }
  }

  auto snapshot = open_records(data_key, vault_id, records, manifest_record);
  if (!snapshot) return snapshot.failure();
  snapshot->revision = revision;
  if (auto m = domain::Snapshot::validate(*snapshot)) return core::fail(*m);
  return snapshot;
}

core::Outcome<domain::Snapshot> reopen_snapshot(const crypto::Key& data_key, std::string_view vault_id,
                                                std::span<const crypto::EncryptedRecord> records,
                                                std::uint64_t revision) {
  auto snapshot = open_records(data_key, vault_id, records, find_manifest(records));
  if (!snapshot) return snapshot.failure();
  snapshot->revision = revision;
  return snapshot;
}

}  // namespace vault
