/*
 * Checks the JSON text forms of KDF parameters and encrypted records. The writer gives compact
 * objects in a fixed key order. The readers take either that object, in any key order, or a
 * positional array. They refuse duplicate or unknown keys, missing fields, non-integer or
 * out-of-range numbers, and trailing text.
 */
#include <gtest/gtest.h>

#include <string>

#include "crypto/crypto_provider.h"
#include "json/reader.h"
#include "json/value.h"

namespace {

using crypto::EncryptedRecord;
using crypto::KdfParams;

TEST(KdfParamsJson, WritesCompactInKeyOrder) {
  // Keys come out in declaration order, not sorted, and the writer checks no ranges: zero
  // iterations and the largest 32-bit memory value are written as given.
  EXPECT_EQ(crypto::to_json(crypto::new_vault_kdf_params), "{\"memoryKib\":65536,\"iterations\":3,\"lanes\":4}");
  EXPECT_EQ(crypto::to_json(KdfParams{4294967295u, 0, 1}), "{\"memoryKib\":4294967295,\"iterations\":0,\"lanes\":1}");
}

TEST(KdfParamsJson, Reading) {
  const KdfParams expected{65536, 3, 4};
  struct Case {
    const char* text;
    bool readable;
  };
  // Whitespace around the value is allowed, but any text after it is not. 4.0 is refused although
  // it is whole, and 4294967296 is one past the 32-bit limit.
  const Case cases[] = {
      {"{\"memoryKib\":65536,\"iterations\":3,\"lanes\":4}", true},
      {" \n{\"lanes\":4,\"memoryKib\":65536,\"iterations\":3}\t", true},
      {"[65536,3,4]", true},
      {"{}", false},
      {"{\"memoryKib\":65536,\"iterations\":3,\"lanes\":4}x", false},
      {"{\"memoryKib\":65536,\"iterations\":3,\"lanes\":4} {}", false},
      {"{\"memoryKib\":65536,\"iterations\":3}", false},
      {"{\"memoryKib\":65536,\"iterations\":3,\"lanes\":4,\"lanes\":4}", false},
      {"{\"memoryKib\":65536,\"iterations\":3,\"lanes\":4,\"salt\":1}", false},
      {"{\"memoryKib\":65536,\"iterations\":3,\"lanes\":4.0}", false},
      {"{\"memoryKib\":65536,\"iterations\":-3,\"lanes\":4}", false},
      {"{\"memoryKib\":\"65536\",\"iterations\":3,\"lanes\":4}", false},
      {"{\"memoryKib\":4294967296,\"iterations\":3,\"lanes\":4}", false},
      {"[65536,3]", false},
      {"[65536,3,4,0]", false},
      {"null", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto params = crypto::parse_kdf_params(c.text);
    EXPECT_EQ(params.has_value(), c.readable);
    if (params && c.readable) {
      EXPECT_EQ(*params, expected);
    }
  }
  // The reader keeps no cost ranges, so zero iterations and zero lanes parse; the ranges are
  // enforced only when a key is derived.
  auto widest = crypto::parse_kdf_params("[4294967295,0,0]");
  ASSERT_TRUE(widest.has_value());
  EXPECT_EQ(widest->memoryKib, 4294967295u);
}

// A 24-byte nonce and a 17-byte ciphertext that holds 0, 128 and 255, so byte edges and a nonce
// that is not all zeros go through the round trip.
EncryptedRecord sample() {
  EncryptedRecord r;
  r.id = "sync";
  r.nonce = std::vector<std::uint8_t>(24, 0);
  r.nonce[0] = 255;
  r.ciphertext = {0, 1, 2, 128, 254, 255, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  return r;
}

TEST(EncryptedRecordJson, RoundTripsBothForms) {
  const EncryptedRecord r = sample();
  const std::string text = crypto::to_json(r);
  EXPECT_EQ(text,
            "{\"id\":\"sync\",\"nonce\":[255,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],"
            "\"ciphertext\":[0,1,2,128,254,255,9,10,11,12,13,14,15,16,17,18,19]}");
  auto back = crypto::parse_encrypted_record(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, r);

  // The array form is [id, nonce, ciphertext] in that order.
  auto array_form = crypto::parse_encrypted_record(
      "[\"sync\",[255,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],"
      "[0,1,2,128,254,255,9,10,11,12,13,14,15,16,17,18,19]]");
  ASSERT_TRUE(array_form.has_value());
  EXPECT_EQ(*array_form, r);

  // The same reader works over a buffered generic value.
  auto tree = json::parse(text);
  ASSERT_TRUE(tree.has_value());
  // read_encrypted_record is the one reader for both inputs; read_value runs it over a parsed tree
  // instead of text.
  auto from_tree = json::read_value(*tree, [](json::Reader& rd) { return crypto::read_encrypted_record(rd); });
  ASSERT_TRUE(from_tree.has_value());
  EXPECT_EQ(*from_tree, r);
}

TEST(EncryptedRecordJson, RefusesMalformed) {
  // Each case breaks one rule: a nonce given as a string, byte values outside 0–255 or not
  // integers, a non-string id, a missing, repeated or extra key, a short or long array, trailing
  // text, an id that is not valid UTF-8, or a bare string.
  const char* cases[] = {
      "{\"id\":\"a\",\"nonce\":\"AAAA\",\"ciphertext\":[]}",
      "{\"id\":\"a\",\"nonce\":[256],\"ciphertext\":[]}",
      "{\"id\":\"a\",\"nonce\":[-1],\"ciphertext\":[]}",
      "{\"id\":\"a\",\"nonce\":[1.5],\"ciphertext\":[]}",
      "{\"id\":\"a\",\"nonce\":[1],\"ciphertext\":[null]}",
      "{\"id\":1,\"nonce\":[1],\"ciphertext\":[]}",
      "{\"id\":\"a\",\"nonce\":[1]}",
      "{\"id\":\"a\",\"nonce\":[1],\"ciphertext\":[],\"id\":\"b\"}",
      "{\"id\":\"a\",\"nonce\":[1],\"ciphertext\":[],\"tag\":[]}",
      "[\"a\",[1]]",
      "[\"a\",[1],[],[]]",
      "{\"id\":\"a\",\"nonce\":[1],\"ciphertext\":[]} x",
      "{\"id\":\"\xff\",\"nonce\":[1],\"ciphertext\":[]}",
      "\"a\"",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(crypto::parse_encrypted_record(text).has_value());
  }
  // Checking sizes is the opener's job, not the reader's.
  auto odd = crypto::parse_encrypted_record("{\"ciphertext\":[],\"nonce\":[],\"id\":\"\"}");
  ASSERT_TRUE(odd.has_value());
  EXPECT_TRUE(odd->nonce.empty());
}

}  // namespace
