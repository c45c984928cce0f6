#include "vault/snapshot_codec.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "crypto/crypto_provider.h"
#include "domain/ids.h"
#include "json/reader.h"
#include "json/writer.h"
#include "vault/manifest.h"
#include "vault/record_envelope.h"

namespace vault {
namespace {

constexpr std::string_view record_aad_prefix = "tovik-varnel:record:v1:";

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
  Encoder(const crypto::Key& key, std::string_view vault_id) : key_(key), vault_id_(vault_id) {}

  template <class T>
  core::Check seal(const T& record) {
    std::string id = domain::id();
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
    std::string aad = record_aad(vault_id_, id);
    auto sealed = crypto::CryptoProvider::encrypt(key_, std::move(id), crypto::bytes_of(text), crypto::bytes_of(aad));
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
    Manifest manifest;
    manifest.revision = revision;
    manifest.recordHashes.reserve(records_.size());
    for (const auto& r : records_) manifest.recordHashes.emplace_back(r.id, record_hash(r));
    std::sort(manifest.recordHashes.begin(), manifest.recordHashes.end());

    std::string text;
    crypto::ScopedWipe<std::string> wipe_text(text);
    text.reserve(compact_size(manifest));
    try {
      json::Writer w(text);
      write(w, manifest);
    } catch (const std::logic_error&) {
      return "完整性清单生成失败";
    }
    std::string aad = record_aad(vault_id_, manifest_id);
    auto sealed = crypto::CryptoProvider::encrypt(key_, std::string(manifest_id), crypto::bytes_of(text),
                                                  crypto::bytes_of(aad));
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
  std::string_view vault_id_;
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
  if (record_count(snapshot) > max_records) return core::fail("记录容量超过限制，未修改数据库");

  Encoder encoder(data_key, vault_id);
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

  Manifest manifest;
  {
    auto opened = crypto::CryptoProvider::decrypt(data_key, *manifest_record,
                                                  crypto::bytes_of(record_aad(vault_id, manifest_id)));
    if (!opened) return opened.failure();
    auto read = read_manifest(opened->view());
    if (!read) return core::fail("完整性清单损坏");
    manifest = std::move(*read);
  }

  {
    std::vector<RecordHash> pairs;
    pairs.reserve(records.size());
    for (const auto& r : records)
      if (&r != manifest_record) pairs.emplace_back(r.id, record_hash(r));
    std::sort(pairs.begin(), pairs.end());
    if (pairs != manifest.recordHashes) return core::fail("完整性校验失败：记录缺失或被篡改");
  }

  domain::Snapshot snapshot;
  snapshot.revision = manifest.revision;
  manifest = Manifest();
  for (const auto& r : records) {
    if (&r == manifest_record) continue;
    auto opened = crypto::CryptoProvider::decrypt(data_key, r, crypto::bytes_of(record_aad(vault_id, r.id)));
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
