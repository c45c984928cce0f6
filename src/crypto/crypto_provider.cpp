#include "crypto/crypto_provider.h"

#include <argon2.h>
#include <sodium.h>
#include <sys/mman.h>

#include <cstdint>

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
  return params.memoryKib >= 8192 && params.memoryKib <= 262144 && params.iterations >= 1 && params.iterations <= 10 &&
         params.lanes >= 1 && params.lanes <= 8 && password.size() <= max_password_bytes && salt.size() == salt_size;
}

// The Argon2 memory (64 MiB for a new vault) is mapped afresh for every
// derivation and asked for in huge pages: the derivation then touches a few
// dozen pages instead of sixteen thousand, and its random reads across the
// memory miss the translation cache far less often. libargon2 overwrites
// the memory with zeros before it hands it back.
constexpr std::size_t huge_page = std::size_t{2} << 20;

std::size_t mapped_size(std::size_t size) { return (size + huge_page - 1) / huge_page * huge_page; }

int allocate_argon2_memory(std::uint8_t** memory, std::size_t size) {
  const std::size_t length = mapped_size(size);
  // Mapped with room to align the start to a huge page; the parts before
  // and after the aligned run are unmapped again.
  void* raw = ::mmap(nullptr, length + huge_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return ARGON2_MEMORY_ALLOCATION_ERROR;
  auto start = reinterpret_cast<std::uintptr_t>(raw);
  std::uintptr_t aligned = (start + huge_page - 1) & ~(huge_page - 1);
  if (aligned > start) ::munmap(raw, aligned - start);
  std::uintptr_t tail = start + length + huge_page - (aligned + length);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + length), tail);
  // Only advice: without huge pages the memory works as well.
  ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
  *memory = reinterpret_cast<std::uint8_t*>(aligned);
  return ARGON2_OK;
}

void free_argon2_memory(std::uint8_t* memory, std::size_t size) { ::munmap(memory, mapped_size(size)); }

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
  context.allocate_cbk = allocate_argon2_memory;
  context.free_cbk = free_argon2_memory;

  if (argon2_ctx(&context, Argon2_id) != ARGON2_OK) return core::fail(derivation_failed);  // `key` is zeroed
  return key;
}

core::Outcome<EncryptedRecord> CryptoProvider::encrypt(const Key& key, std::string id,
                                                       std::span<const std::uint8_t> plaintext,
                                                       std::span<const std::uint8_t> associated_data) {
  EncryptedRecord record;
  record.nonce.resize(nonce_size);
  random_bytes(record.nonce);
  if (auto m = encrypt_into(key, record.nonce, plaintext, associated_data, record.ciphertext)) return core::fail(*m);
  record.id = std::move(id);
  return record;
}

core::Check CryptoProvider::encrypt_into(const Key& key, std::span<const std::uint8_t> nonce,
                                         std::span<const std::uint8_t> plaintext,
                                         std::span<const std::uint8_t> associated_data,
                                         std::vector<std::uint8_t>& ciphertext) {
  ensure_sodium();
  if (nonce.size() != nonce_size || plaintext.size() > crypto_aead_xchacha20poly1305_ietf_MESSAGEBYTES_MAX)
    return sealing_failed;
  ciphertext.resize(plaintext.size() + tag_size);
  unsigned long long written = 0;
  // libsodium derives the per-nonce subkey into its own state and zeroes it
  // before returning.
  int rc = crypto_aead_xchacha20poly1305_ietf_encrypt(ciphertext.data(), &written, ptr(plaintext), plaintext.size(),
                                                      ptr(associated_data), associated_data.size(), nullptr,
                                                      nonce.data(), key.data());
  if (rc != 0) return sealing_failed;
  return std::nullopt;
}

core::Outcome<SecretBytes> CryptoProvider::decrypt(const Key& key, const EncryptedRecord& record,
                                                   std::span<const std::uint8_t> associated_data) {
  if (record.nonce.size() != nonce_size || record.ciphertext.size() < tag_size) return core::fail(record_damaged);
  SecretBytes plaintext(record.ciphertext.size() - tag_size);
  if (auto m = decrypt_into(key, record, associated_data, plaintext.span()))
    return core::fail(*m);  // zeroed on release
  return plaintext;
}

core::Check CryptoProvider::decrypt_into(const Key& key, const EncryptedRecord& record,
                                         std::span<const std::uint8_t> associated_data,
                                         std::span<std::uint8_t> plaintext) {
  if (record.nonce.size() != nonce_size || record.ciphertext.size() < tag_size) return record_damaged;
  if (plaintext.size() != record.ciphertext.size() - tag_size) return record_damaged;
  ensure_sodium();
  // One spare byte so the output pointer is valid for an empty plaintext.
  std::uint8_t spare = 0;
  std::uint8_t* out = plaintext.empty() ? &spare : plaintext.data();
  unsigned long long written = 0;
  int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(out, &written, nullptr, record.ciphertext.data(),
                                                      record.ciphertext.size(), ptr(associated_data),
                                                      associated_data.size(), record.nonce.data(), key.data());
  if (rc != 0) return authentication_failed;
  return std::nullopt;
}

}  // namespace crypto
