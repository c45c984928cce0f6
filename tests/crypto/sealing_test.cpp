/*
 * Checks record sealing with CryptoProvider::encrypt and decrypt: a fresh 24-byte nonce per seal,
 * a 16-byte tag appended to the ciphertext, and associated data bound into the tag. Failures come
 * in two kinds, one for a record of the wrong shape and one for anything that fails
 * authentication. The file also opens a record sealed by an independent implementation and wraps a
 * derived key. It checks that Key and SecretBytes moves and ScopedWipe leave the moved-from or
 * wiped object empty.
 */
#include <gtest/gtest.h>

#include <string>

#include "crypto/crypto_provider.h"
#include "test_support.h"

namespace {

using crypto::bytes_of;
using crypto::CryptoProvider;
using crypto::EncryptedRecord;
using crypto::Key;

constexpr char damaged[] = "加密记录损坏";
constexpr char unauthentic[] = "认证失败：密码错误或数据被篡改";

// Key bytes run 0 to 31. Key::from takes exactly 32 bytes, so the dereference holds.
Key counting_key() {
  std::vector<std::uint8_t> b(32);
  for (int i = 0; i < 32; ++i) b[i] = static_cast<std::uint8_t>(i);
  return *Key::from(b);
}

TEST(Sealing, RoundTripWithFreshNonces) {
  Key key = Key::random();
  const std::string text = "{\"kind\":\"Entity\",\"data\":{\"name\":\"中国移动\"}}";
  const std::string aad = "tovik-varnel:record:v1:vault:0001";
  auto a = CryptoProvider::encrypt(key, "0001", bytes_of(text), bytes_of(aad));
  auto b = CryptoProvider::encrypt(key, "0001", bytes_of(text), bytes_of(aad));
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->id, "0001");
  EXPECT_EQ(a->nonce.size(), 24u);
  // text.size() counts UTF-8 bytes, so the ciphertext is that byte length plus a 16-byte tag.
  EXPECT_EQ(a->ciphertext.size(), text.size() + 16);
  // Equal inputs seal differently because each call draws its own nonce, and both seals still
  // open.
  EXPECT_NE(a->nonce, b->nonce);
  EXPECT_NE(a->ciphertext, b->ciphertext);
  for (const EncryptedRecord* r : {&*a, &*b}) {
    auto opened = CryptoProvider::decrypt(key, *r, bytes_of(aad));
    ASSERT_TRUE(opened.ok()) << opened.message();
    EXPECT_EQ(opened->view(), text);
  }
}

TEST(Sealing, EmptyPlaintextAndAssociatedData) {
  Key key = Key::random();
  auto sealed = CryptoProvider::encrypt(key, "lock-policy", {}, {});
  ASSERT_TRUE(sealed.ok());
  // Empty plaintext still yields the 16-byte tag on its own.
  EXPECT_EQ(sealed->ciphertext.size(), 16u);
  auto opened = CryptoProvider::decrypt(key, *sealed, {});
  ASSERT_TRUE(opened.ok()) << opened.message();
  EXPECT_TRUE(opened->empty());
}

// Sealed by python3-nacl (crypto_aead_xchacha20poly1305_ietf_encrypt) with
// key 0..31 and nonce 100..123; see scripts/crypto_vectors.py.
TEST(Sealing, OpensIndependentlySealedRecord) {
  EncryptedRecord record;
  record.id = "manifest";
  for (int i = 100; i < 124; ++i) record.nonce.push_back(static_cast<std::uint8_t>(i));
  record.ciphertext = crypto_test::from_hex(
      "07518bd58947faebe85ebf0591439fbb3ed83d038064abc3e43017851105256d5344c110d9f1e6886db6b3681cec2b0d");
  const std::string aad = "tovik-varnel:record:v1:0f8fad5b-d9cb-469f-a165-70867728950e:manifest";
  auto opened = CryptoProvider::decrypt(counting_key(), record, bytes_of(aad));
  ASSERT_TRUE(opened.ok()) << opened.message();
  EXPECT_EQ(opened->view(), "{\"revision\":7,\"recordHashes\":[]}");
}

TEST(Sealing, MalformedRecordIsDamaged) {
  Key key = Key::random();
  // The shape rule: the nonce is exactly 24 bytes and the ciphertext at least 16. Anything else is
  // refused as damaged before any authentication.
  EncryptedRecord short_nonce{"x", std::vector<std::uint8_t>(23), std::vector<std::uint8_t>(32)};
  EncryptedRecord long_nonce{"x", std::vector<std::uint8_t>(25), std::vector<std::uint8_t>(32)};
  EncryptedRecord short_ciphertext{"x", std::vector<std::uint8_t>(24), std::vector<std::uint8_t>(15)};
  for (const EncryptedRecord& r : {short_nonce, long_nonce, short_ciphertext}) {
    auto opened = CryptoProvider::decrypt(key, r, {});
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.message(), damaged);
  }
  // A 16-byte ciphertext is the right shape; it only fails authentication.
  EncryptedRecord tag_only{"x", std::vector<std::uint8_t>(24), std::vector<std::uint8_t>(16)};
  auto opened = CryptoProvider::decrypt(key, tag_only, {});
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.message(), unauthentic);
}

TEST(Sealing, TamperingIsDetected) {
  Key key = Key::random();
  const std::string aad = "tovik-varnel:record:v1:vault:abc";
  auto sealed = CryptoProvider::encrypt(key, "abc", bytes_of(std::string("secret text")), bytes_of(aad));
  ASSERT_TRUE(sealed.ok());
  // This is the plaintext length, 11 here. The tag is the last 16 bytes, so body + 15 is its final
  // byte.
  const std::size_t body = sealed->ciphertext.size() - 16;

  struct Case {
    const char* what;
    EncryptedRecord record;
    std::string aad;
  };
  std::vector<Case> cases;
  // Each case copies the sealed record, changes one thing and keeps the original associated data.
  auto flip = [&](const char* what, auto change) {
    EncryptedRecord r = *sealed;
    change(r);
    cases.push_back({what, std::move(r), aad});
  };
  flip("nonce first byte", [](EncryptedRecord& r) { r.nonce[0] ^= 0x01; });
  flip("nonce last byte", [](EncryptedRecord& r) { r.nonce[23] ^= 0x80; });
  flip("ciphertext body", [](EncryptedRecord& r) { r.ciphertext[0] ^= 0x01; });
  flip("tag", [&](EncryptedRecord& r) { r.ciphertext[body + 15] ^= 0x01; });
  // Dropping one byte leaves 26 bytes, which is still the right shape, so this is an
  // authentication failure, not damage.
  flip("truncated", [](EncryptedRecord& r) { r.ciphertext.pop_back(); });
  cases.push_back({"other associated data", *sealed, "tovik-varnel:record:v1:vault:abd"});
  cases.push_back({"no associated data", *sealed, ""});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto opened = CryptoProvider::decrypt(key, c.record, bytes_of(c.aad));
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.message(), unauthentic);
  }

  // A wrong key gives the same message as tampering, so a caller cannot tell a wrong password from
  // altered data.
  auto wrong_key = CryptoProvider::decrypt(Key::random(), *sealed, bytes_of(aad));
  ASSERT_FALSE(wrong_key.ok());
  EXPECT_EQ(wrong_key.message(), unauthentic);

  // The id is carried, not authenticated.
  EncryptedRecord renamed = *sealed;
  renamed.id = "other";
  // The aad strings here end with the record id, which is how the id gets bound to a seal.
  EXPECT_TRUE(CryptoProvider::decrypt(key, renamed, bytes_of(aad)).ok());
}

TEST(Sealing, WrapsDerivedKey) {
  // The vault's own use: a derived key-encryption key wraps a random data key.
  auto kek = CryptoProvider::derive_key("correct horse battery staple", std::vector<std::uint8_t>(16, 1), {8192, 1, 1});
  ASSERT_TRUE(kek.ok());
  Key data_key = Key::random();
  auto wrapped = CryptoProvider::encrypt(*kek, "key", data_key.bytes(), bytes_of("wrap"));
  ASSERT_TRUE(wrapped.ok());
  // A 32-byte data key plus the 16-byte tag.
  EXPECT_EQ(wrapped->ciphertext.size(), 48u);
  auto opened = CryptoProvider::decrypt(*kek, *wrapped, bytes_of("wrap"));
  ASSERT_TRUE(opened.ok());
  auto unwrapped = Key::from(opened->span());
  ASSERT_TRUE(unwrapped.has_value());
  EXPECT_TRUE(*unwrapped == data_key);
}

TEST(SecretBuffers, MovesLeaveNothingBehind) {
  Key key = Key::random();
  Key copy = key.clone();
  Key moved = std::move(key);
  EXPECT_TRUE(moved == copy);
  EXPECT_TRUE(key == Key());  // zeroed by the move
  EXPECT_FALSE(Key::from(std::vector<std::uint8_t>(31)).has_value());

  // A moved-from SecretBytes is empty, and assigning a new buffer replaces the old one along with
  // its size.
  crypto::SecretBytes a = crypto::SecretBytes::from_text("plain");
  crypto::SecretBytes b = std::move(a);
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(b.view(), "plain");
  b = crypto::SecretBytes(3);
  EXPECT_EQ(b.size(), 3u);

  // The text is long enough to sit on the heap; the test checks only that the string is empty once
  // the wipe goes out of scope.
  std::string text = "a plaintext long enough to live on the heap, not in the string";
  { crypto::ScopedWipe wipe(text); }
  EXPECT_TRUE(text.empty());
}

}  // namespace
