/*
 * Computes SHA-256 through OpenSSL's EVP interface and turns bytes into lower-case hex. The digest
 * method is fetched once and kept for the whole process. Each `Sha256` owns one digest context:
 * the constructor creates and initialises it, `update` feeds it, `finish` reads the digest and
 * re-initialises it, and the destructor frees it. Every failing OpenSSL call aborts the process.
 */
#include "crypto/hash.h"

#include <openssl/evp.h>

#include <cstdlib>

namespace crypto {
namespace {

// OpenSSL's SHA-256, looked up once. A failure here (no usable library) is
// an internal fault, like a failing random source.
const EVP_MD* sha256_method() {
  // A function-local static runs this lambda once, even with concurrent first callers. The fetched
  // method is never freed.
  static const EVP_MD* md = [] {
    const EVP_MD* m = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (m == nullptr) std::abort();
    return m;
  }();
  return md;
}

void check(int rc) {
  if (rc != 1) std::abort();
}

}  // namespace

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  if (ctx_ == nullptr) std::abort();
  check(EVP_DigestInit_ex2(ctx_, sha256_method(), nullptr));
}

Sha256::~Sha256() { EVP_MD_CTX_free(ctx_); }

Sha256& Sha256::update(std::span<const std::uint8_t> bytes) {
  // An empty span skips the call, so its possibly null data pointer never reaches OpenSSL.
  if (!bytes.empty()) check(EVP_DigestUpdate(ctx_, bytes.data(), bytes.size()));
  return *this;
}

Sha256Digest Sha256::finish() {
  Sha256Digest digest;
  unsigned int size = 0;
  check(EVP_DigestFinal_ex(ctx_, digest.data(), &size));
  // Passing no method re-initialises with the SHA-256 already set on the context, which lets the
  // same object hash the next input.
  check(EVP_DigestInit_ex2(ctx_, nullptr, nullptr));
  return digest;
}

Sha256Digest sha256(std::span<const std::uint8_t> bytes) { return Sha256().update(bytes).finish(); }

void to_hex(std::span<const std::uint8_t> bytes, char* out) {
  // Byte 0xA7: 0xA7 >> 4 is 10, giving 'a', and 0xA7 & 0x0f is 7, giving '7', so the result is
  // "a7".
  static constexpr char digits[] = "0123456789abcdef";
  for (std::uint8_t b : bytes) {
    *out++ = digits[b >> 4];
    *out++ = digits[b & 0x0f];
  }
}

std::string to_hex(std::span<const std::uint8_t> bytes) {
  std::string out(bytes.size() * 2, '\0');
  to_hex(bytes, out.data());
  return out;
}

}  // namespace crypto
