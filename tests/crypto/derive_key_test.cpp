/*
 * Pins CryptoProvider::derive_key: the accepted cost, password and salt ranges, with every refusal
 * giving one message. It also checks agreement with independently computed Argon2id keys, and that
 * the key is stable for equal inputs yet changes when any single input changes.
 */
#include <gtest/gtest.h>

#include <string>

#include "crypto/crypto_provider.h"
#include "test_support.h"

namespace {

using crypto::CryptoProvider;
using crypto::KdfParams;
using crypto_test::hex;

const std::vector<std::uint8_t> salt16(16, 0x5a);
// The floor of every accepted cost range, so the length tests run fast.
constexpr KdfParams cheap{8192, 1, 1};
constexpr char invalid[] = "KDF 参数或密码格式无效";

// Builds multibyte passwords. Each 密 is three UTF-8 bytes, so 1365 copies give 4095 bytes and 1366
// copies give 4098.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string s;
  for (std::size_t i = 0; i < times; ++i) s += piece;
  return s;
}

TEST(DeriveKey, CostRanges) {
  struct Case {
    KdfParams params;
    bool accepted;
  };
  // Ranges are inclusive: memory 8192 to 262144 KiB, iterations 1 to 10, lanes 1 to 8. Each bound
  // is tried on the edge and one step past it, and the largest 32-bit memory value is refused
  // rather than attempted.
  const Case cases[] = {
      {{8192, 1, 1}, true},  {{262144, 1, 1}, true}, {{8191, 1, 1}, false},  {{262145, 1, 1}, false},
      {{8192, 10, 1}, true}, {{8192, 0, 1}, false},  {{8192, 11, 1}, false}, {{8192, 1, 8}, true},
      {{8192, 1, 0}, false}, {{8192, 1, 9}, false},  {{0, 0, 0}, false},     {{4294967295u, 1, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.params.memoryKib << "/" << c.params.iterations << "/" << c.params.lanes);
    auto key = CryptoProvider::derive_key("password", salt16, c.params);
    if (c.accepted) {
      EXPECT_TRUE(key.ok()) << key.message();
    } else {
      ASSERT_FALSE(key.ok());
      EXPECT_EQ(key.message(), invalid);
    }
  }
}

TEST(DeriveKey, PasswordAndSaltLengths) {
  struct Case {
    std::string password;
    std::size_t salt_size;
    bool accepted;
  };
  // The password limit is 4096 bytes, not characters, as the 4095-byte and 4098-byte cases show.
  // An empty password is accepted, and the salt must be exactly 16 bytes.
  const Case cases[] = {
      {std::string(4096, 'a'), 16, true},
      {std::string(4097, 'a'), 16, false},
      {repeat("密", 1365), 16, true},   // 4095 bytes
      {repeat("密", 1366), 16, false},  // 4098 bytes
      {"", 16, true},
      {"password", 15, false},
      {"password", 17, false},
      {"password", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.password.size() << " bytes, salt " << c.salt_size);
    // Only the salt length varies; its byte value is fixed.
    std::vector<std::uint8_t> salt(c.salt_size, 7);
    auto key = CryptoProvider::derive_key(c.password, salt, cheap);
    if (c.accepted) {
      EXPECT_TRUE(key.ok()) << key.message();
    } else {
      ASSERT_FALSE(key.ok());
      EXPECT_EQ(key.message(), invalid);
    }
  }
}

// Reference keys computed with python3-argon2 (argon2.low_level.hash_secret_raw,
// type=Type.ID, version=19, hash_len=32, parallelism=lanes); regenerate with
// /usr/bin/python3 scripts/crypto_vectors.py.
TEST(DeriveKey, MatchesIndependentArgon2id) {
  struct Case {
    std::string password;
    std::vector<std::uint8_t> salt;
    KdfParams params;
    const char* key;
  };
  std::vector<std::uint8_t> counting(16);
  for (int i = 0; i < 16; ++i) counting[i] = static_cast<std::uint8_t>(i);
  // The last case runs the default parameters for new vaults, so any change to those defaults
  // changes this key and fails the test.
  const Case cases[] = {
      {"correct horse battery staple",
       counting,
       {8192, 2, 4},
       "29ead5d551bc9883906f34911b6c722e68816c5551ef7d08d00cd35925419d79"},
      {"主密码测试用例",
       crypto_test::bytes("saltsaltsaltsalt"),
       {8192, 1, 1},
       "0049e6650414f002a802333bbd02944ebc40110cc3950fe6aa6693a0ecadbe46"},
      {"",
       std::vector<std::uint8_t>(16, 0xff),
       {16384, 3, 8},
       "bf5d9a36ae60990a5f25e681e8eac7ec8119e32aca543729f3f666d7e48a1ce5"},
      {"correct horse battery staple", counting, crypto::new_vault_kdf_params,
       "853b272a44db1421c02962669a55eb0994f3cab385ed1c4c79253eee19bab49e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto key = CryptoProvider::derive_key(c.password, c.salt, c.params);
    ASSERT_TRUE(key.ok()) << key.message();
    // The 32-byte key is compared as 64 lowercase hex characters.
    EXPECT_EQ(hex(key->bytes()), c.key);
  }
}

TEST(DeriveKey, DeterministicAndSensitiveToEveryInput) {
  auto base = CryptoProvider::derive_key("password", salt16, cheap);
  ASSERT_TRUE(base.ok());
  auto again = CryptoProvider::derive_key("password", salt16, cheap);
  ASSERT_TRUE(again.ok());
  EXPECT_TRUE(*base == *again);

  std::vector<std::uint8_t> other_salt = salt16;
  other_salt[15] ^= 1;
  // Each variant moves one input by the smallest step: one password character, the last salt bit,
  // or one more KiB, iteration or lane.
  auto variants = {
      CryptoProvider::derive_key("passwore", salt16, cheap),
      CryptoProvider::derive_key("password", other_salt, cheap),
      CryptoProvider::derive_key("password", salt16, {8193, 1, 1}),
      CryptoProvider::derive_key("password", salt16, {8192, 2, 1}),
      CryptoProvider::derive_key("password", salt16, {8192, 1, 2}),
  };
  for (const auto& v : variants) {
    ASSERT_TRUE(v.ok());
    EXPECT_FALSE(*v == *base);
  }
}

}  // namespace
