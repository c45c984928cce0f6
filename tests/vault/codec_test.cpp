// The vault header and key wrapping, the record envelope, the manifest and
// the sealed snapshot encoding.

#include <algorithm>
#include <cstdio>
#include <set>

#include "crypto/crypto_provider.h"
#include "crypto/hash.h"
#include "domain/records/records_json.h"
#include "json/reader.h"
#include "json/writer.h"
#include "support/scratch_vault.h"
#include "vault/header.h"
#include "vault/manifest.h"
#include "vault/record_envelope.h"
#include "vault/snapshot_codec.h"

namespace vault_test {

using namespace collection;
using namespace scratch;
namespace {

using crypto::CryptoProvider;
using crypto::EncryptedRecord;

// The canonical lower-case, hyphenated UUID text; other tests write the same UUID in different
// forms and compare them against this one.
constexpr const char* vault_id = "0f8fad5b-d9cb-469f-a165-70867728950e";

// A header whose wrapped key is `key_bytes` sealed under the password.
store::VaultMeta wrapped_meta(std::string id, std::vector<std::uint8_t> key_bytes, std::string_view pw = password) {
  // The header fields are filled in before wrap_aad is called because the associated data covers
  // them. Any field changed afterwards makes unlocking fail authentication, except wrappedKey,
  // which the associated data leaves out.
  store::VaultMeta meta;
  meta.vaultId = std::move(id);
  meta.formatVersion = 1;
  meta.kdfName = "Argon2id";
  meta.kdfParams = cheap_kdf;
  meta.salt = std::vector<std::uint8_t>(16, 0x11);
  meta.cipherSuite = "XChaCha20-Poly1305";
  // The key-encryption key comes from the password, the 0x11-filled salt and cheap_kdf. A
  // different password or salt gives a different key, and unwrapping then fails authentication.
  auto kek = CryptoProvider::derive_key(pw, meta.salt, meta.kdfParams);
  EXPECT_TRUE(kek.ok());
  auto aad = vault::wrap_aad(meta);
  // The data key is sealed under that derived key and bound to the header's associated data. The
  // record id "key" is arbitrary, because unlock_key never reads it.
  auto sealed = CryptoProvider::encrypt(*kek, "key", key_bytes, crypto::bytes_of(*aad));
  meta.wrappedKey = std::move(*sealed);
  return meta;
}

// The associated data is compact JSON with no spaces. It is one array of seven items: a fixed tag,
// the vault id, the format version, the KDF name, the cost object, the salt as decimal byte values
// (so the last byte prints as 255), and the cipher suite.
TEST(WrapAad, IsTheCompactSevenElementArray) {
  store::VaultMeta meta;
  meta.vaultId = vault_id;
  meta.formatVersion = 1;
  meta.kdfName = "Argon2id";
  meta.kdfParams = {65536, 3, 4};
  meta.salt = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 255};
  meta.cipherSuite = "XChaCha20-Poly1305";
  meta.wrappedKey = {"key", std::vector<std::uint8_t>(24, 9), std::vector<std::uint8_t>(48, 9)};
  auto aad = vault::wrap_aad(meta);
  ASSERT_TRUE(aad.ok());
  EXPECT_EQ(*aad,
            "[\"tovik-varnel:wrap:v1\",\"0f8fad5b-d9cb-469f-a165-70867728950e\",1,\"Argon2id\","
            "{\"memoryKib\":65536,\"iterations\":3,\"lanes\":4},[0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,255],"
            "\"XChaCha20-Poly1305\"]");
  // The wrapped key is not part of it.
  meta.wrappedKey = {"other", {1}, {2}};
  // Replacing the wrapped key with unrelated content gives exactly the same text, so the data key
  // can be sealed again without changing what it is bound to.
  EXPECT_EQ(*vault::wrap_aad(meta), *aad);
}

TEST(UnlockKey, OpensTheDataKeyAndChecksTheHeaderFirst) {
  std::vector<std::uint8_t> data_key(32, 0x5a);
  store::VaultMeta good = wrapped_meta(vault_id, data_key);
  auto key = vault::unlock_key(good, password);
  ASSERT_TRUE(key.ok()) << key.message();
  // The opened key must equal the 32 bytes that were sealed, byte for byte.
  EXPECT_TRUE(std::equal(key->bytes().begin(), key->bytes().end(), data_key.begin()));

  struct Case {
    const char* name;
    void (*change)(store::VaultMeta&);
    const char* message;
  };
  // The cases cover three groups of checks. Malformed structure gives the format message: an id
  // that is not a UUID, version 2, or names in the wrong letter case. Costs out of range, such as
  // 9 lanes or a 15-byte salt, give the KDF message. Values that are well formed but different
  // give the authentication message, because the derived key or the associated data changes. An
  // empty expected message means unlocking succeeds.
  const Case cases[] = {
      {"vault id not a UUID", [](store::VaultMeta& m) { m.vaultId = "not-a-uuid"; }, "不支持或损坏的 Vault 格式"},
      {"format version 2", [](store::VaultMeta& m) { m.formatVersion = 2; }, "不支持或损坏的 Vault 格式"},
      {"cipher suite case", [](store::VaultMeta& m) { m.cipherSuite = "xchacha20-poly1305"; },
       "不支持或损坏的 Vault 格式"},
      {"kdf name case", [](store::VaultMeta& m) { m.kdfName = "argon2id"; }, "不支持或损坏的 Vault 格式"},
      {"kdf cost out of range", [](store::VaultMeta& m) { m.kdfParams.lanes = 9; }, "KDF 参数或密码格式无效"},
      {"salt of 15 bytes", [](store::VaultMeta& m) { m.salt.pop_back(); }, "KDF 参数或密码格式无效"},
      {"other salt", [](store::VaultMeta& m) { m.salt[0] ^= 1; }, "认证失败：密码错误或数据被篡改"},
      // The vault id is part of the wrap associated data.
      {"other vault id", [](store::VaultMeta& m) { m.vaultId = "1f8fad5b-d9cb-469f-a165-70867728950e"; },
       "认证失败：密码错误或数据被篡改"},
      {"other costs", [](store::VaultMeta& m) { m.kdfParams.iterations = 2; }, "认证失败：密码错误或数据被篡改"},
      // The id of the wrapped key is never consulted.
      {"wrapped key id", [](store::VaultMeta& m) { m.wrappedKey.id = "something else"; }, ""},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy of the valid header, so only one field differs at a time.
    store::VaultMeta meta = good;
    c.change(meta);
    EXPECT_EQ(message_of(vault::unlock_key(meta, password)), c.message) << c.name;
  }
  // A wrong password derives a different key, so the tag check fails, just as it does for tampered
  // data.
  EXPECT_EQ(message_of(vault::unlock_key(good, "wrong password!")), "认证失败：密码错误或数据被篡改");
  // A 31-byte key unwraps and authenticates correctly, but it is rejected after opening because
  // its length is not the 32 bytes a data key needs.
  EXPECT_EQ(message_of(vault::unlock_key(wrapped_meta(vault_id, std::vector<std::uint8_t>(31, 1)), password)),
            "Vault Key 损坏");
}

// Upper-case without hyphens, braced, and urn-prefixed UUID forms all pass the format check.
TEST(UnlockKey, AcceptsEveryUuidFormAndBindsTheFormAsStored) {
  for (const char* id : {"0F8FAD5BD9CB469FA16570867728950E", "{0f8fad5b-d9cb-469f-a165-70867728950e}",
                         "urn:uuid:0f8fad5b-d9cb-469f-a165-70867728950e"}) {
    store::VaultMeta meta = wrapped_meta(id, std::vector<std::uint8_t>(32, 1));
    EXPECT_TRUE(vault::unlock_key(meta, password).ok()) << id;
    // The associated data binds the id string exactly as it was stored. Rewriting it into the
    // canonical form therefore fails authentication, even though the UUID value is the same.
    meta.vaultId = vault_id;  // the same UUID in another form
    EXPECT_EQ(message_of(vault::unlock_key(meta, password)), "认证失败：密码错误或数据被篡改") << id;
  }
}

// The header is written as a JSON object and must read back equal. A positional array with the
// same values in a fixed order must read back equal too.
TEST(VaultMetaJson, ReadsBothFormsAndRefusesStrayKeys) {
  store::VaultMeta meta = wrapped_meta(vault_id, std::vector<std::uint8_t>(32, 1));
  std::string text;
  {
    json::Writer w(text);
    vault::write_json(w, meta);
  }
  // read_document runs read_vault_meta over the whole text. A read fails on malformed or trailing
  // input as well as on bad fields.
  auto read = [](std::string_view t) {
    return json::read_document(t, [](json::Reader& r) { return vault::read_vault_meta(r); });
  };
  ASSERT_EQ(read(text), meta);

  json::Value v = *json::parse(text);
  const json::Object& o = v.as_object();
  // The array form takes its values in this exact key order. Any other order would put values in
  // the wrong positions.
  json::Array as_array;
  for (const char* k : {"vaultId", "formatVersion", "kdfName", "kdfParams", "salt", "cipherSuite", "wrappedKey"})
    as_array.push_back(*o.find(k));
  EXPECT_EQ(read(json::write_compact(json::Value(as_array))), meta);

  // The body is the object text with its outer braces removed, so keys can be added or removed by
  // splicing strings.
  std::string body = text.substr(1, text.size() - 2);
  // An unknown key is refused.
  EXPECT_FALSE(read("{" + body + ",\"extra\":1}"));
  // A duplicate of a key that is already present is refused, even though the repeated value is the
  // same.
  EXPECT_FALSE(read("{" + body + ",\"kdfName\":\"Argon2id\"}"));
  // Every key before formatVersion is dropped, so a required field is missing and the read must
  // fail.
  EXPECT_FALSE(read("{" + body.substr(body.find(",\"formatVersion\"") + 1) + "}"));
}

// ---------------------------------------------------------------------------
// The record envelope

std::string compact_entity(const domain::Entity& e) { return domain::write_compact(e); }

// Accepted envelopes include kind and data in either order, and extra envelope keys with any
// value, which are skipped. Kind may be a one-key object whose value is null. The envelope may
// also be a two-item array. Refused envelopes include wrong letter case, unknown kind names, a
// non-null or multi-key kind object, a missing key, duplicate keys, wrong array length, and
// trailing text. Data is checked by the rules of its kind.
TEST(RecordEnvelope, ReadsEveryAcceptedShape) {
  domain::Entity e = entity("e-1", "Name");
  const std::string E = compact_entity(e);
  const std::string R = domain::write_compact(relation("r-1", "a", "USES", "b"));
  // A minimal Capture record. Its array case expects index 3, so Capture is the fourth alternative
  // of the record variant.
  const std::string C = R"({"id":"c-1","rawText":"x","inputType":"text","timestamp":"2026-01-01","status":"PENDING"})";

  struct Case {
    std::string text;
    int kind;  // index of the alternative, -1 when refused
  };
  const Case cases[] = {
      {R"({"kind":"Entity","data":)" + E + "}", 0},
      {R"({"data":)" + E + R"(,"kind":"Entity"})", 0},
      {R"({"x":[1,{"y":2}],"data":)" + R + R"(,"note":1,"kind":"Relation","z":null})", 1},
      {R"({"kind":{"Entity":null},"data":)" + E + "}", 0},
      {R"(["Capture",)" + C + "]", 3},
      {" \t\r\n[\"Entity\"," + E + "] \n", 0},
      {R"({"kind":"entity","data":)" + E + "}", -1},
      {R"({"kind":"ProposalRecord","data":)" + E + "}", -1},
      {R"({"kind":1,"data":)" + E + "}", -1},
      {R"({"kind":{"Entity":1},"data":)" + E + "}", -1},
      {R"({"kind":{},"data":)" + E + "}", -1},
      {R"({"kind":{"Entity":null,"Event":null},"data":)" + E + "}", -1},
      {R"({"data":)" + E + "}", -1},
      {R"({"kind":"Entity"})", -1},
      {R"({"kind":"Entity","kind":"Entity","data":)" + E + "}", -1},
      {R"({"data":)" + E + R"(,"data":)" + E + R"(,"kind":"Entity"})", -1},
      {R"({"kind":"Entity","data":)" + E + R"(,"data":)" + E + "}", -1},
      // The kind's own rules hold in both orders.
      {R"({"data":{"id":"c-1","id":"c-2","rawText":"x","inputType":"text","timestamp":"t","status":"PENDING"},"kind":"Capture"})",
       -1},
      {R"({"data":{"id":"c-1","rawText":"x","inputType":"text","timestamp":"t","status":"PENDING","more":1},"kind":"Capture"})",
       -1},
      {R"({"kind":"Capture","data":)" + E + "}", -1},
      {R"({"data":)" + E + R"(,"kind":"Capture"})", -1},
      {R"(["Entity",)" + E + ",1]", -1},
      {R"(["Entity"])", -1},
      {R"({"kind":"Entity","data":)" + E + "} x", -1},
      {R"({"kind":"Entity","data":)" + E + "}{}", -1},
  };
  for (const Case& c : cases) {
    auto record = vault::read_record(c.text);
    if (c.kind < 0) {
      EXPECT_FALSE(record) << c.text;
    } else {
      ASSERT_TRUE(record) << c.text;
      // The variant index tells which kind was read: 0 for Entity, 1 for Relation, 3 for Capture.
      EXPECT_EQ(static_cast<int>(record->index()), c.kind) << c.text;
    }
  }
  // When data comes first, it still has to decode into an Entity equal to the one that was
  // written.
  auto read = vault::read_record(R"({"data":)" + E + R"(,"kind":"Entity"})");
  EXPECT_EQ(std::get<domain::Entity>(*read), e);
}

// An entity whose envelope nests exactly `depth` levels: envelope, entity,
// field list, field, then nested lists in the field's value.
domain::Entity nested_entity(int depth) {
  // Five levels already exist before the loop: the envelope, the entity, the field list, the
  // field, and this innermost array. Each pass adds one level. For depth 127 the loop runs 122
  // times, so the innermost array ends up at level 127. For a depth of 5 or less the loop does not
  // run.
  json::Value v = json::Array{};
  for (int i = 5; i < depth; ++i) v = json::Array{v};
  domain::Entity e = entity("e-deep", "Deep");
  e.fields.push_back(field("f-deep", "e-deep", "Deep", v));
  return e;
}

// When data comes before kind, the reader has to take in data before it knows the kind. The depth
// count must still start at the envelope so that both orders give the same cutoff.
TEST(RecordEnvelope, NestingLimitIsTheSameWhicheverKeyComesFirst) {
  for (int depth : {127, 128}) {
    std::string E = compact_entity(nested_entity(depth));
    // Depth 127 passes and depth 128 is refused exactly when json::max_depth lies between them.
    bool accepted = depth <= json::max_depth;
    EXPECT_EQ(vault::read_record(R"({"kind":"Entity","data":)" + E + "}").has_value(), accepted) << depth;
    EXPECT_EQ(vault::read_record(R"({"data":)" + E + R"(,"kind":"Entity"})").has_value(), accepted) << depth;
  }
}

// The writer always puts kind first and data second, with no whitespace. Data is written as an
// object with named keys, even though reading also accepts the array form.
TEST(RecordEnvelope, WritesKindFirstCompactly) {
  std::string text;
  json::Writer w(text);
  vault::write_envelope(w, vault::Record(ai_config()));
  EXPECT_EQ(text, R"({"kind":"AiConfig","data":{"kind":"ollama","baseUrl":"http://localhost:11434",)"
                  R"("model":"qwen3.5:4b-q4_K_M","apiKey":"","responseFormat":"json_object"}})");
}

// Both the object form and the two-item array form read back to the same manifest. Refused cases
// include pairs with one or three items, a hash that is not text, a negative or fractional
// revision, a missing list, an unknown key, and a duplicate key.
TEST(Manifest, ReadsPairsOfExactlyTwoTexts) {
  EXPECT_EQ(vault::read_manifest(R"({"revision":3,"recordHashes":[["a","b"]]})"), (vault::Manifest{3, {{"a", "b"}}}));
  EXPECT_EQ(vault::read_manifest(R"([3,[["a","b"]]])"), (vault::Manifest{3, {{"a", "b"}}}));
  for (const char* bad :
       {R"({"revision":3,"recordHashes":[["a"]]})", R"({"revision":3,"recordHashes":[["a","b","c"]]})",
        R"({"revision":3,"recordHashes":[["a",1]]})", R"({"revision":-1,"recordHashes":[]})",
        R"({"revision":3.0,"recordHashes":[]})", R"({"revision":3})", R"({"revision":3,"recordHashes":[],"x":1})",
        R"({"revision":3,"revision":3,"recordHashes":[]})"})
    EXPECT_FALSE(vault::read_manifest(bad)) << bad;
}

TEST(RecordHash, IsSha256OfNonceThenCiphertext) {
  // The hash covers the nonce bytes followed by the ciphertext, which here gives the five bytes 1
  // to 5. The id is left out, so the manifest pairs are what tie each id to its hash.
  EncryptedRecord r{"id-not-hashed", {1, 2, 3}, {4, 5}};
  std::vector<std::uint8_t> joined{1, 2, 3, 4, 5};
  EXPECT_EQ(vault::record_hash(r), crypto::to_hex(crypto::sha256(joined)));
  r.id = "other";
  EXPECT_EQ(vault::record_hash(r), crypto::to_hex(crypto::sha256(joined)));
}

// ---------------------------------------------------------------------------
// The sealed snapshot

class Codec : public testing::Test {
 protected:
  // Each test gets a new random data key, so records sealed in one test never open in another.
  crypto::Key key_ = crypto::Key::random();

  std::string open(const EncryptedRecord& r, std::string_view vid = vault_id) {
    // The associated data is derived from both the vault id and the record id. A record renamed to
    // another id, or opened under another vault, fails authentication.
    auto opened = CryptoProvider::decrypt(key_, r, crypto::bytes_of(vault::record_aad(vid, r.id)));
    EXPECT_TRUE(opened.ok()) << opened.message();
    // On failure an expectation is reported, and an empty string is returned so the caller can
    // carry on.
    return opened.ok() ? std::string(opened->view()) : std::string();
  }

  EncryptedRecord seal(std::string id, std::string_view plaintext, std::string_view vid = vault_id) {
    // The associated data is built before id is moved into encrypt. Building it after the move
    // would use a moved-from string.
    std::string aad = vault::record_aad(vid, id);
    return *CryptoProvider::encrypt(key_, std::move(id), crypto::bytes_of(plaintext), crypto::bytes_of(aad));
  }

  // Seals a manifest that lists `records` (all but an existing manifest) in
  // the given order of pairs, replacing any manifest in the list.
  void reseal_manifest(std::vector<EncryptedRecord>& records, std::uint64_t revision, bool sorted = true) {
    // Any previous manifest is removed first, so it is neither hashed into the new manifest nor
    // kept as a second manifest.
    std::erase_if(records, [](const EncryptedRecord& r) { return r.id == "manifest"; });
    vault::Manifest m{revision, {}};
    for (const auto& r : records) m.recordHashes.emplace_back(r.id, vault::record_hash(r));
    // Pairs are sorted by id and then by hash. decode_snapshot refuses a manifest whose pairs are
    // out of order, which the reversed form is used to show.
    std::sort(m.recordHashes.begin(), m.recordHashes.end());
    if (!sorted) std::reverse(m.recordHashes.begin(), m.recordHashes.end());
    std::string text;
    json::Writer w(text);
    write(w, m);
    // The manifest is sealed like any other record, under the id "manifest", and appended last.
    records.push_back(seal("manifest", text));
  }

  std::vector<EncryptedRecord> encode(const domain::Snapshot& s) {
    auto sealed = vault::encode_snapshot(key_, vault_id, s);
    EXPECT_TRUE(sealed.ok()) << sealed.message();
    // A failed encoding gives an empty list, so the remaining checks see a missing manifest
    // instead of crashing.
    return sealed.ok() ? *sealed : std::vector<EncryptedRecord>{};
  }

  std::string decode_message(const std::vector<EncryptedRecord>& records, std::string_view vid = vault_id) {
    return message_of(vault::decode_snapshot(key_, vid, records));
  }
};

// An empty snapshot still gets a manifest that carries its revision and an empty pair list.
TEST_F(Codec, EmptySnapshotIsOnlyTheManifest) {
  domain::Snapshot s;
  s.revision = 5;
  auto records = encode(s);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].id, "manifest");
  EXPECT_EQ(open(records[0]), R"({"revision":5,"recordHashes":[]})");
  auto back = vault::decode_snapshot(key_, vault_id, records);
  ASSERT_TRUE(back.ok()) << back.message();
  EXPECT_EQ(*back, s);
}

// Records are emitted in kind order: entities in snapshot order, then relations, then the model
// settings, with the manifest last. Storage ids are 36-character UUID texts, and nonces are 24
// bytes.
TEST_F(Codec, SealsRecordsInKindOrderWithASortedManifest) {
  domain::Snapshot s;
  s.revision = 9;
  s.entities = {entity("e-1", "One"), entity("e-2", "Two")};
  s.relations = {relation("r-1", "e-1", "USES", "e-2")};
  s.aiConfig = ai_config();
  auto records = encode(s);
  ASSERT_EQ(records.size(), 5u);
  const char* kinds[] = {"Entity", "Entity", "Relation", "AiConfig"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(records[i].id.size(), 36u);
    EXPECT_EQ(records[i].nonce.size(), 24u);
    EXPECT_TRUE(open(records[i]).starts_with(std::string(R"({"kind":")") + kinds[i] + "\",\"data\":{"));
  }
  EXPECT_EQ(records[4].id, "manifest");
  auto manifest = vault::read_manifest(open(records[4]));
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->revision, 9u);
  std::vector<vault::RecordHash> expected;
  // The expected manifest lists every non-manifest record, sorted the same way the encoder sorts.
  for (int i = 0; i < 4; ++i) expected.emplace_back(records[i].id, vault::record_hash(records[i]));
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(manifest->recordHashes, expected);

  // A second encoding draws new ids and nonces and decodes to the same
  // records.
  auto again = encode(s);
  std::set<std::string> ids;
  for (const auto& r : records) ids.insert(r.id);
  // The last record is skipped because the manifest always keeps the fixed id "manifest". All
  // other ids must be newly drawn.
  for (std::size_t i = 0; i + 1 < again.size(); ++i) EXPECT_FALSE(ids.contains(again[i].id));
  auto a = vault::decode_snapshot(key_, vault_id, records);
  auto b = vault::decode_snapshot(key_, vault_id, again);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(entity_ids(*a), entity_ids(*b));
  EXPECT_EQ(a->relations, s.relations);
  EXPECT_EQ(a->aiConfig, s.aiConfig);
}

// Every kind of record survives a full encode and decode, including the captures, the model
// settings and the cloud session.
TEST_F(Codec, CloudSessionAndEveryKindRoundTrip) {
  domain::Snapshot s = small_snapshot(3);
  s.captures = {capture::Capture{"c-1", "text", "text", "2026-03-01T08:05:09+00:00", "PENDING"}};
  s.aiConfig = ai_config();
  s.cloudSession = cloud_session();
  auto back = vault::decode_snapshot(key_, vault_id, encode(s));
  ASSERT_TRUE(back.ok()) << back.message();
  EXPECT_EQ(back->cloudSession, s.cloudSession);
  EXPECT_EQ(back->captures, s.captures);
  EXPECT_EQ(entity_ids(*back), entity_ids(s));
  EXPECT_EQ(back->revision, 3u);
}

// The manifest is compared before any record is opened. Adding, removing or renaming a record,
// swapping ciphertexts, or flipping a byte is therefore reported as an integrity failure. Only
// when the manifest is resealed to match the flipped byte does the check reach the cipher's tag,
// which gives the authentication message.
TEST_F(Codec, RefusesEveryTamperedList) {
  const auto good = encode(small_snapshot(4));
  ASSERT_EQ(good.size(), 6u);  // 3 entities, 1 relation, 1 event, manifest
  ASSERT_EQ(decode_message(good), "");

  struct Case {
    const char* name;
    std::function<void(std::vector<EncryptedRecord>&)> change;
    const char* message;
  };
  // The id is copied before any case runs, so the duplicate case can give a second record an id
  // that is already listed.
  const std::string duplicate_id = good[0].id;
  const Case cases[] = {
      {"record removed", [](auto& r) { r.erase(r.begin()); }, "完整性校验失败：记录缺失或被篡改"},
      {"record added",
       [&](auto& r) { r.insert(r.begin(), seal("00000000-0000-4000-8000-000000000000", open(good[0]))); },
       "完整性校验失败：记录缺失或被篡改"},
      {"ciphertexts exchanged", [](auto& r) { std::swap(r[0].ciphertext, r[1].ciphertext); },
       "完整性校验失败：记录缺失或被篡改"},
      {"storage id renamed", [](auto& r) { r[0].id[0] = r[0].id[0] == 'a' ? 'b' : 'a'; },
       "完整性校验失败：记录缺失或被篡改"},
      {"flipped byte", [](auto& r) { r[2].ciphertext[3] ^= 0x01; }, "完整性校验失败：记录缺失或被篡改"},
      {"flipped byte with a matching manifest",
       [&](auto& r) {
         // The flipped byte changes the record hash. Resealing the manifest afterwards makes the
         // hashes agree, so only decryption can catch the change.
         r[2].ciphertext[3] ^= 0x01;
         reseal_manifest(r, 4);
       },
       "认证失败：密码错误或数据被篡改"},
      {"manifest unsorted", [&](auto& r) { reseal_manifest(r, 4, false); }, "完整性校验失败：记录缺失或被篡改"},
      {"duplicate id", [&](auto& r) { r[1].id = duplicate_id; }, "重复或无效存储 ID"},
      {"id of 101 bytes", [](auto& r) { r[0].id = std::string(101, 'a'); }, "重复或无效存储 ID"},
      {"manifest missing", [](auto& r) { r.pop_back(); }, "完整性清单缺失，数据已损坏"},
      {"empty list", [](auto& r) { r.clear(); }, "完整性清单缺失，数据已损坏"},
      {"manifest not a manifest", [&](auto& r) { r.back() = seal("manifest", "[]"); }, "完整性清单损坏"},
      {"manifest nonce short", [](auto& r) { r.back().nonce.pop_back(); }, "加密记录损坏"},
  };
  // Each case works on its own copy of the valid list.
  for (const Case& c : cases) {
    auto records = good;
    c.change(records);
    EXPECT_EQ(decode_message(records), c.message) << c.name;
  }
  // Sealed under one vault id, opened under another: the manifest fails
  // first.
  EXPECT_EQ(decode_message(good, "1f8fad5b-d9cb-469f-a165-70867728950e"), "认证失败：密码错误或数据被篡改");
}

// The manifest text is read in full by its own rules before its pairs are compared with the
// records. For that reason the manifest-corrupt message beats a pair mismatch that appears earlier
// in the text.
TEST_F(Codec, ManifestIsReadByItsOwnRulesBeforeItIsCompared) {
  auto records = encode(small_snapshot(4));
  // The encoder's manifest is removed so that each case can append its own.
  records.pop_back();
  std::vector<vault::RecordHash> pairs;
  for (const auto& r : records) pairs.emplace_back(r.id, vault::record_hash(r));
  std::sort(pairs.begin(), pairs.end());
  // Pairs are written without escaping. This works because the ids and hex hashes contain no
  // quotes or backslashes.
  auto pair_text = [](const vault::RecordHash& p) { return "[\"" + p.first + "\",\"" + p.second + "\"]"; };
  std::string listed;
  for (const auto& p : pairs) listed += (listed.empty() ? "" : ",") + pair_text(p);
  // The first id with its first character escaped.
  std::string escaped = listed;
  escaped.replace(2, 1, "\\u00" + crypto::to_hex(crypto::bytes_of(pairs[0].first.substr(0, 1))));

  struct Case {
    const char* name;
    std::string manifest;
    const char* message;
  };
  const Case cases[] = {
      {"object form", R"({"revision":4,"recordHashes":[)" + listed + "]}", ""},
      {"array form", "[4,[" + listed + "]]", ""},
      {"keys in other order", R"({"recordHashes":[)" + listed + R"(],"revision":4})", ""},
      {"escaped text", R"({"revision":4,"recordHashes":[)" + escaped + "]}", ""},
      {"one pair more", R"({"revision":4,"recordHashes":[)" + listed + "," + pair_text({"x", "y"}) + "]}",
       "完整性校验失败：记录缺失或被篡改"},
      {"a wrong pair, then an unreadable one", R"({"revision":4,"recordHashes":[["x","y"],)" + listed + R"(,["z"]]})",
       "完整性清单损坏"},
      {"a wrong pair, then an unknown key", R"({"revision":4,"recordHashes":[["x","y"]],"extra":1})", "完整性清单损坏"},
      {"revision missing", R"({"recordHashes":[)" + listed + "]}", "完整性清单损坏"},
      {"text after the manifest", R"({"revision":4,"recordHashes":[)" + listed + "]} 1", "完整性清单损坏"},
      {"hash as a number", R"({"revision":4,"recordHashes":[["x",1]]})", "完整性清单损坏"},
  };
  for (const Case& c : cases) {
    auto list = records;
    list.push_back(seal("manifest", c.manifest));
    EXPECT_EQ(decode_message(list), c.message) << c.name;
  }
  auto list = records;
  list.push_back(seal("manifest", "[9,[" + listed + "]]"));
  // The revision is taken from the manifest, not the records, so changing it to 9 alone changes
  // the decoded revision.
  EXPECT_EQ(vault::decode_snapshot(key_, vault_id, list)->revision, 9u);
}

// Storage ids need not be UUIDs. Any text of up to 100 bytes is accepted.
TEST_F(Codec, AcceptsAnyStorageIdUpToOneHundredBytes) {
  std::vector<EncryptedRecord> records{
      seal(std::string(100, 'z'), R"({"kind":"Entity","data":)" + compact_entity(entity("e-1", "One")) + "}")};
  // The manifest is resealed so that the id check is the only thing under test.
  reseal_manifest(records, 0);
  auto back = vault::decode_snapshot(key_, vault_id, records);
  ASSERT_TRUE(back.ok()) << back.message();
  EXPECT_EQ(back->entities.size(), 1u);
}

// The contents are checked after opening. Refused contents include a malformed envelope, bytes
// that are not JSON, a second model settings record, a second cloud session, and a relation whose
// endpoints name no entity. An envelope with data first and an extra key decodes correctly.
TEST_F(Codec, RefusesBadRecordContent) {
  // Both data payloads use the positional array form, which decoding accepts in place of named
  // keys.
  const std::string ai = R"({"kind":"AiConfig","data":["ollama","http://localhost:11434","m","","json_object"]})";
  const std::string session = R"({"kind":"CloudSession","data":["token-0123456789abcdef","a@b.c",5]})";
  struct Case {
    const char* name;
    std::vector<std::string> plaintexts;
    const char* message;
  };
  const Case cases[] = {
      {"not an envelope", {"{\"kind\":\"Entity\"}"}, "加密记录结构损坏"},
      {"not JSON", {"\xff"}, "加密记录结构损坏"},
      {"two model settings", {ai, ai}, "重复模型配置"},
      {"two login records", {session, session}, "重复云会话"},
      {"dangling relation",
       {R"({"kind":"Relation","data":)" + domain::write_compact(relation("r", "a", "USES", "b")) + "}"},
       "关系引用了不存在的实体"},
      {"data first with an extra key",
       {R"({"data":["ollama","http://localhost:11434","m","","json_object"],"kind":"AiConfig","note":1})"},
       ""},
  };
  for (const Case& c : cases) {
    std::vector<EncryptedRecord> records;
    int n = 0;
    // Arbitrary ids such as "id-0" work because the manifest is built from whatever ids the
    // records carry.
    for (const auto& p : c.plaintexts) records.push_back(seal("id-" + std::to_string(n++), p));
    reseal_manifest(records, 0);
    EXPECT_EQ(decode_message(records), c.message) << c.name;
  }
}

// Lists long enough to be opened on several threads: the answer is still
// that of opening the records one after another, in order.
TEST_F(Codec, ALongListReportsItsFirstFailureInOrder) {
  const std::string ai = R"({"kind":"AiConfig","data":["ollama","http://localhost:11434","m","","json_object"]})";
  // With 2000 records, the list is long enough to be opened on several threads. The expected
  // message is still the first failure in list order.
  constexpr std::size_t count = 2000;
  // The record at each place: "ai" a model settings record, "bad" one that
  // is no envelope, "alien" one sealed under another id; an entity
  // elsewhere.
  struct Case {
    std::vector<std::pair<std::size_t, const char*>> places;
    const char* message;
  };
  // Examples of list order deciding the result: with model settings at positions 100 and 1700 and
  // a bad envelope at 1800, the duplicate at 1700 comes first and wins. Moving the bad envelope to
  // 1200 makes it win instead. With a foreign record at 1900 and a bad envelope at 1950,
  // authentication fails first. With a bad envelope at 30 and a foreign record at 1990, the bad
  // envelope is reported.
  const Case cases[] = {
      {{}, ""},
      {{{100, "ai"}, {1700, "ai"}, {1800, "bad"}}, "重复模型配置"},
      {{{100, "ai"}, {1700, "ai"}, {1200, "bad"}}, "加密记录结构损坏"},
      {{{1600, "ai"}, {1650, "bad"}, {1700, "ai"}}, "加密记录结构损坏"},
      {{{1900, "alien"}, {1950, "bad"}}, "认证失败：密码错误或数据被篡改"},
      {{{30, "bad"}, {1990, "alien"}}, "加密记录结构损坏"},
  };
  for (const Case& c : cases) {
    std::vector<EncryptedRecord> records;
    for (std::size_t i = 0; i < count; ++i) {
      char id[16];
      // The zero padding makes "id-00000" through "id-01999" sort as text in numeric order. The
      // sorted manifest and the list therefore agree on order, and the buffer holds the eight
      // characters plus the terminator.
      std::snprintf(id, sizeof id, "id-%05zu", i);
      std::string kind = "entity";
      for (const auto& [at, what] : c.places)
        if (at == i) kind = what;
      if (kind == "ai") {
        records.push_back(seal(id, ai));
      } else if (kind == "bad") {
        records.push_back(seal(id, "{\"kind\":\"Entity\"}"));
      } else if (kind == "alien") {
        // The record is sealed under the id "elsewhere" and then renamed. The manifest sealed
        // later lists its hash, but its associated data no longer matches.
        EncryptedRecord r = seal("elsewhere", "{}");
        r.id = id;
        records.push_back(std::move(r));
      } else {
        std::string e = domain::write_compact(entity("e-" + std::to_string(i), "N"));
        records.push_back(seal(id, R"({"kind":"Entity","data":)" + e + "}"));
      }
    }
    // The manifest is sealed after every record is in place, so only record contents decide each
    // case.
    reseal_manifest(records, 3);
    auto decoded = vault::decode_snapshot(key_, vault_id, records);
    EXPECT_EQ(message_of(decoded), c.message) << testing::PrintToString(c.places);
    if (!decoded.ok()) continue;
    ASSERT_EQ(decoded->entities.size(), count);
    // Entities come back in list order, so the entity at position i must have the id "e-i".
    for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(decoded->entities[i].id, "e-" + std::to_string(i));
  }
}

// A sealed list counts as known to decode only when every record read back
// as it was sealed. A text that is not UTF-8 is written as it is but can
// never be read.
TEST_F(Codec, SealingTellsWhetherEveryRecordReadsBack) {
  domain::Snapshot s;
  for (int i = 0; i < 600; ++i) s.entities.push_back(entity("e-" + std::to_string(i), "N"));
  // seal_validated both seals the snapshot and tries to read each record back. The result tells
  // whether the sealed list will decode.
  auto sealed = vault::seal_validated(key_, vault_id, s);
  ASSERT_TRUE(sealed.ok()) << sealed.message();
  EXPECT_TRUE(sealed->reads_back);
  // The manifest can only be last in an id-sorted list if every record id sorts before "manifest".
  // Lower-case hex UUID text does, because 'm' comes after 'f'.
  EXPECT_TRUE(std::is_sorted(sealed->records.begin(), sealed->records.end(),
                             [](const EncryptedRecord& a, const EncryptedRecord& b) { return a.id < b.id; }));
  EXPECT_EQ(sealed->records.back().id, "manifest");

  // Only one name out of 600 is changed. Sealing still succeeds, but the read-back check catches
  // that record.
  s.entities[450].name = "broken \xe6\x97";
  sealed = vault::seal_validated(key_, vault_id, s);
  ASSERT_TRUE(sealed.ok()) << sealed.message();
  EXPECT_FALSE(sealed->reads_back);
  EXPECT_EQ(decode_message(sealed->records), "加密记录结构损坏");
}

TEST_F(Codec, LimitsOfTheList) {
  // 260002 records pass the count check and fail later; one more does not.
  std::vector<EncryptedRecord> many(vault::max_records);
  // The distinct decimal ids pass the id check. Decoding then stops at the missing manifest, which
  // shows the count limit allows exactly max_records.
  for (std::size_t i = 0; i < many.size(); ++i) many[i].id = std::to_string(i);
  EXPECT_EQ(decode_message(many), "完整性清单缺失，数据已损坏");
  // One record over the limit is refused before the manifest is even looked for.
  many.push_back({"x", {}, {}});
  EXPECT_EQ(decode_message(many), "记录容量超过限制");

  // The limit applies to the total ciphertext across all records, and it is inclusive. Here (max −
  // 1) + 1 bytes equals the limit and passes the check, while (max − 1) + 2 bytes is refused.
  std::vector<EncryptedRecord> big{{"a", {}, std::vector<std::uint8_t>(vault::max_ciphertext_bytes - 1)},
                                   {"b", {}, {0}}};
  EXPECT_EQ(decode_message(big), "完整性清单缺失，数据已损坏");
  big[1].ciphertext.push_back(0);
  EXPECT_EQ(decode_message(big), "记录容量超过限制");
}

TEST_F(Codec, EncodingRefusesWhatCannotBeStored) {
  domain::Snapshot s;
  // An entity nested 127 deep encodes and decodes. One at 128 is refused at encoding time, so a
  // list that cannot be read back is never written.
  s.entities = {nested_entity(127)};
  auto records = encode(s);
  EXPECT_TRUE(vault::decode_snapshot(key_, vault_id, records).ok());
  s.entities = {nested_entity(128)};
  EXPECT_EQ(message_of(vault::encode_snapshot(key_, vault_id, s)), "记录编码失败");

  // The snapshot is validated first.
  s.entities = {entity("e-1", "   ")};
  EXPECT_EQ(message_of(vault::encode_snapshot(key_, vault_id, s)), "文本缺失或超过长度限制");

  // More than 64 MiB of ciphertext.
  s.entities.clear();
  // The blob fields alone come to 700 × 99,000 = 69,300,000 bytes. That is more than the
  // 67,108,864 bytes in 64 MiB, even before envelope and tag overhead are added.
  for (int i = 0; i < 700; ++i) {
    domain::Entity e = entity("e-" + std::to_string(i), "Big");
    e.fields.push_back(field("f-" + std::to_string(i), e.id, "Blob", std::string(99000, 'x')));
    s.entities.push_back(e);
  }
  EXPECT_EQ(message_of(vault::encode_snapshot(key_, vault_id, s)), "记录容量超过限制，未修改数据库");
}

}  // namespace
}  // namespace vault_test
