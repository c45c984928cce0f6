#include "vault/snapshot_codec.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <unordered_set>

#include "crypto/crypto_provider.h"
#include "crypto/hash.h"
#include "json/record_form.h"
#include "domain/ids.h"
#include "json/reader.h"
#include "json/writer.h"
#include "vault/manifest.h"
#include "vault/record_envelope.h"

namespace vault {
namespace {

constexpr std::string_view record_aad_prefix = "tovik-varnel:record:v1:";

// One (storage id, hash) pair of the manifest, the hash kept as its 64
// hexadecimal digits without a heap allocation per record.
struct HashEntry {
  std::string_view id;
  std::array<char, 64> hex;

  std::string_view hash() const { return {hex.data(), hex.size()}; }
  friend bool operator<(const HashEntry& a, const HashEntry& b) {
    if (a.id != b.id) return a.id < b.id;
    return a.hash() < b.hash();
  }
};

// The pairs of every record but `skip`, sorted by id and then hash.
std::vector<HashEntry> sorted_hashes(std::span<const crypto::EncryptedRecord> records,
                                     const crypto::EncryptedRecord* skip) {
  static constexpr char digits[] = "0123456789abcdef";
  std::vector<HashEntry> out;
  out.reserve(records.size());
  for (const auto& r : records) {
    if (&r == skip) continue;
    crypto::Sha256Digest digest = crypto::Sha256().update(r.nonce).update(r.ciphertext).finish();
    HashEntry e{r.id, {}};
    for (std::size_t i = 0; i < digest.size(); ++i) {
      e.hex[2 * i] = digits[digest[i] >> 4];
      e.hex[2 * i + 1] = digits[digest[i] & 0x0f];
    }
    out.push_back(e);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// `count` new random version-4 UUIDs, drawn from the random source at once.
std::vector<std::string> storage_ids(std::size_t count) {
  std::vector<std::uint8_t> random(count * 16);
  if (!random.empty()) domain::random_bytes(random.data(), random.size());
  std::vector<std::string> ids;
  ids.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    domain::Uuid u;
    std::copy_n(random.begin() + static_cast<std::ptrdiff_t>(i * 16), 16, u.begin());
    u[6] = static_cast<std::uint8_t>((u[6] & 0x0f) | 0x40);  // version 4
    u[8] = static_cast<std::uint8_t>((u[8] & 0x3f) | 0x80);  // RFC 9562 variant
    ids.push_back(domain::format_uuid(u));
  }
  return ids;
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

// The one buffer that every envelope plaintext of an encoding is written
// into. It is reserved once at the largest plaintext that could still be
// stored (a record's ciphertext can never exceed the list's ciphertext
// limit), so the writer never grows it and never leaves part of a plaintext
// in a freed block. Only the pages that the largest record reaches are ever
// touched. After each record the bytes written are zeroed; at the end the
// whole used part of the buffer is zeroed again.
class PlaintextBuffer {
 public:
  PlaintextBuffer() { text_.reserve(max_ciphertext_bytes); }
  PlaintextBuffer(const PlaintextBuffer&) = delete;
  PlaintextBuffer& operator=(const PlaintextBuffer&) = delete;
  ~PlaintextBuffer() {
    text_.resize(std::max(high_water_, text_.size()));
    if (!text_.empty()) sodium_memzero(text_.data(), text_.size());
    text_.clear();
  }

  std::string& text() { return text_; }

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

class Encoder {
 public:
  Encoder(const crypto::Key& key, std::string_view vault_id, std::size_t count)
      : key_(key), aad_(vault_id), ids_(storage_ids(count)) {
    records_.reserve(count + 1);
  }

  template <class T>
  core::Check seal(const T& record) {
    std::string id = std::move(ids_[records_.size()]);
    std::string& text = buffer_.text();
    try {
      json::Writer w(text);
      write_envelope(w, record);
      if (w.max_depth_seen() > json::max_depth) {
        buffer_.clear();
        return "记录编码失败";
      }
    } catch (const std::logic_error&) {
      // The writer refuses values that JSON cannot hold (a non-finite
      // number built in code).
      buffer_.clear();
      return "记录编码失败";
    }
    auto aad = aad_.of(id);
    auto sealed = crypto::CryptoProvider::encrypt(key_, std::move(id), crypto::bytes_of(text), aad);
    buffer_.clear();
    if (!sealed) return sealed.message();
    return append(std::move(*sealed));
  }

  template <class List>
  core::Check seal_all(const List& list) {
    for (const auto& record : list)
      if (auto m = seal(record)) return m;
    return std::nullopt;
  }

  core::Check seal_manifest(std::uint64_t revision) {
    std::vector<HashEntry> pairs = sorted_hashes(records_, nullptr);
    std::string text;
    crypto::ScopedWipe<std::string> wipe_text(text);
    // {"revision":N,"recordHashes":[["id","hash"],…]}: reserved at its full
    // length, so the text is never moved while it is written.
    std::size_t size = 64;
    for (const auto& p : pairs) size += p.id.size() * 6 + p.hex.size() + 8;
    text.reserve(size);
    try {
      json::Writer w(text);
      w.begin_object();
      w.key("revision");
      w.u64(revision);
      w.key("recordHashes");
      w.begin_array();
      for (const auto& p : pairs) {
        w.begin_array();
        w.string(p.id);
        w.string(p.hash());
        w.end_array();
      }
      w.end_array();
      w.end_object();
    } catch (const std::logic_error&) {
      return "完整性清单生成失败";
    }
    auto sealed = crypto::CryptoProvider::encrypt(key_, std::string(manifest_id), crypto::bytes_of(text),
                                                  aad_.of(manifest_id));
    if (!sealed) return sealed.message();
    return append(std::move(*sealed));
  }

  std::vector<crypto::EncryptedRecord> take() { return std::move(records_); }

 private:
  // Stops as soon as the list is over a limit: nothing more could help.
  core::Check append(crypto::EncryptedRecord record) {
    ciphertext_bytes_ += record.ciphertext.size();
    records_.push_back(std::move(record));
    if (records_.size() > max_records || ciphertext_bytes_ > max_ciphertext_bytes)
      return "记录容量超过限制，未修改数据库";
    return std::nullopt;
  }

  const crypto::Key& key_;
  RecordAad aad_;
  std::vector<std::string> ids_;
  PlaintextBuffer buffer_;
  std::vector<crypto::EncryptedRecord> records_;
  std::size_t ciphertext_bytes_ = 0;
};

std::size_t record_count(const domain::Snapshot& s) {
  return s.entities.size() + s.relations.size() + s.events.size() + s.captures.size() + s.proposals.size() +
         (s.aiConfig ? 1 : 0) + (s.cloudSession ? 1 : 0) + 1;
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
  const std::size_t count = record_count(snapshot);
  if (count > max_records) return core::fail("记录容量超过限制，未修改数据库");

  Encoder encoder(data_key, vault_id, count - 1);
  core::Check m;
  if (!m) m = encoder.seal_all(snapshot.entities);
  if (!m) m = encoder.seal_all(snapshot.relations);
  if (!m) m = encoder.seal_all(snapshot.events);
  if (!m) m = encoder.seal_all(snapshot.captures);
  if (!m) m = encoder.seal_all(snapshot.proposals);
  if (!m && snapshot.aiConfig) m = encoder.seal(*snapshot.aiConfig);
  if (!m && snapshot.cloudSession) m = encoder.seal(*snapshot.cloudSession);
  if (!m) m = encoder.seal_manifest(snapshot.revision);
  if (m) return core::fail(*m);
  return encoder.take();
}

core::Outcome<domain::Snapshot> decode_snapshot(const crypto::Key& data_key, std::string_view vault_id,
                                                std::span<const crypto::EncryptedRecord> records) {
  if (records.size() > max_records) return core::fail("记录容量超过限制");
  std::size_t ciphertext_bytes = 0;
  for (const auto& r : records) {
    ciphertext_bytes += r.ciphertext.size();
    if (ciphertext_bytes > max_ciphertext_bytes) return core::fail("记录容量超过限制");
  }

  const crypto::EncryptedRecord* manifest_record = nullptr;
  {
    std::unordered_set<std::string_view> seen;
    seen.reserve(records.size());
    for (const auto& r : records) {
      if (r.id.size() > max_storage_id_bytes || !seen.insert(r.id).second) return core::fail("重复或无效存储 ID");
      if (r.id == manifest_id) manifest_record = &r;
    }
  }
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

  domain::Snapshot snapshot;
  snapshot.revision = revision;
  for (const auto& r : records) {
    if (&r == manifest_record) continue;
    auto opened = crypto::CryptoProvider::decrypt(data_key, r, aad.of(r.id));
    if (!opened) return opened.failure();
    auto record = read_record(opened->view());
    opened->reset();
    if (!record) return core::fail("加密记录结构损坏");
    switch (record->index()) {
      case 0: snapshot.entities.push_back(std::get<0>(std::move(*record))); break;
      case 1: snapshot.relations.push_back(std::get<1>(std::move(*record))); break;
      case 2: snapshot.events.push_back(std::get<2>(std::move(*record))); break;
      case 3: snapshot.captures.push_back(std::get<3>(std::move(*record))); break;
      case 4: snapshot.proposals.push_back(std::get<4>(std::move(*record))); break;
      case 5:
        if (snapshot.aiConfig) return core::fail("重复模型配置");
        snapshot.aiConfig = std::get<5>(std::move(*record));
        break;
      default:
        if (snapshot.cloudSession) return core::fail("重复云会话");
        snapshot.cloudSession = std::get<6>(std::move(*record));
        break;
    }
  }

  if (auto m = domain::Snapshot::validate(snapshot)) return core::fail(*m);
  return snapshot;
}

}  // namespace vault
