#include "crypto/crypto_provider.h"

#include <argon2.h>
#include <sodium.h>

#include "crypto/random.h"

namespace crypto {
namespace {

static_assert(nonce_size == crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
static_assert(tag_size == crypto_aead_xchacha20poly1305_ietf_ABYTES);
static_assert(Key::size == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);

constexpr char kdf_input_invalid[] = "KDF 参数或密码格式无效";
constexpr char derivation_failed[] = "密码派生失败";
constexpr char sealing_failed[] = "加密失败";
constexpr char record_damaged[] = "加密记录损坏";
constexpr char authentication_failed[] = "认证失败：密码错误或数据被篡改";

// libsodium and libargon2 take pointers even for empty inputs; hand them a
// valid address rather than a span's null.
const std::uint8_t* ptr(std::span<const std::uint8_t> bytes) {
  static const std::uint8_t empty = 0;
  return bytes.empty() ? &empty : bytes.data();
}

bool kdf_inputs_valid(std::string_view password, std::span<const std::uint8_t> salt, const KdfParams& params) {
  return params.memoryKib >= 8192 && params.memoryKib <= 262144 && params.iterations >= 1 &&
         params.iterations <= 10 && params.lanes >= 1 && params.lanes <= 8 &&
         password.size() <= max_password_bytes && salt.size() == salt_size;
}

}  // namespace

core::Outcome<Key> CryptoProvider::derive_key(std::string_view password, std::span<const std::uint8_t> salt,
                                              const KdfParams& params) {
  if (!kdf_inputs_valid(password, salt, params)) return core::fail(kdf_input_invalid);

  Key key;
  argon2_context context{};
  context.out = key.data();
  context.outlen = Key::size;
  // argon2 only writes to the password and salt when asked to clear them,
  // which is not done here: the caller owns those buffers.
  context.pwd = const_cast<std::uint8_t*>(ptr(bytes_of(password)));
  context.pwdlen = static_cast<std::uint32_t>(password.size());
  context.salt = const_cast<std::uint8_t*>(salt.data());
  context.saltlen = static_cast<std::uint32_t>(salt.size());
  context.t_cost = params.iterations;
  context.m_cost = params.memoryKib;
  context.lanes = params.lanes;
  // The whole computation runs on the calling thread; with one thread the
  // lanes are filled one after another and the result is the same.
  context.threads = 1;
  context.version = ARGON2_VERSION_13;
  context.flags = ARGON2_DEFAULT_FLAGS;

  if (argon2_ctx(&context, Argon2_id) != ARGON2_OK) return core::fail(derivation_failed);  // `key` is zeroed
  return key;
}

core::Outcome<EncryptedRecord> CryptoProvider::encrypt(const Key& key, std::string id,
                                                       std::span<const std::uint8_t> plaintext,
                                                       std::span<const std::uint8_t> associated_data) {
  ensure_sodium();
  if (plaintext.size() > crypto_aead_xchacha20poly1305_ietf_MESSAGEBYTES_MAX) return core::fail(sealing_failed);

  EncryptedRecord record;
  record.nonce.resize(nonce_size);
  random_bytes(record.nonce);
  record.ciphertext.resize(plaintext.size() + tag_size);
  unsigned long long written = 0;
  // libsodium derives the per-nonce subkey into its own state and zeroes it
  // before returning.
  int rc = crypto_aead_xchacha20poly1305_ietf_encrypt(record.ciphertext.data(), &written, ptr(plaintext),
                                                      plaintext.size(), ptr(associated_data),
                                                      associated_data.size(), nullptr, record.nonce.data(),
                                                      key.data());
  if (rc != 0) return core::fail(sealing_failed);
  record.id = std::move(id);
  return record;
}

core::Outcome<SecretBytes> CryptoProvider::decrypt(const Key& key, const EncryptedRecord& record,
                                                   std::span<const std::uint8_t> associated_data) {
  if (record.nonce.size() != nonce_size || record.ciphertext.size() < tag_size) return core::fail(record_damaged);
  ensure_sodium();

  SecretBytes plaintext(record.ciphertext.size() - tag_size);
  // One spare byte so the output pointer is valid for an empty plaintext.
  std::uint8_t spare = 0;
  std::uint8_t* out = plaintext.empty() ? &spare : plaintext.data();
  unsigned long long written = 0;
  int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(out, &written, nullptr, record.ciphertext.data(),
                                                      record.ciphertext.size(), ptr(associated_data),
                                                      associated_data.size(), record.nonce.data(), key.data());
  if (rc != 0) return core::fail(authentication_failed);  // `plaintext` is zeroed on release
  return plaintext;
}

}  // namespace crypto
