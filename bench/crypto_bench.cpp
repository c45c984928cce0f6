// Argon2id at the costs of a new vault, and sealing/opening throughput.
// Build with -DCORVANTA_BENCH=ON -DCMAKE_BUILD_TYPE=Release; run bench_crypto.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "crypto/crypto_provider.h"
#include "crypto/hash.h"

namespace {

using crypto::CryptoProvider;

// Times one key derivation per iteration, from a fixed passphrase and a 16-byte salt, at the costs
// a new vault is given. The result is the cost of deriving a key at those settings.
void BM_DeriveKeyNewVaultCosts(benchmark::State& state) {
  const std::vector<std::uint8_t> salt(16, 0x5a);
  for (auto _ : state) {
    auto key = CryptoProvider::derive_key("correct horse battery staple", salt, crypto::new_vault_kdf_params);
    if (!key.ok()) state.SkipWithError("derivation failed");
    benchmark::DoNotOptimize(key->data());
  }
}
// Reports wall-clock time instead of the calling thread's CPU time, so any work the derivation
// does outside that thread still counts.
BENCHMARK(BM_DeriveKeyNewVaultCosts)->Unit(benchmark::kMillisecond)->UseRealTime();

// One random key and one fixed associated-data string are reused by every iteration. Only the
// encryption of range(0) bytes of 'x' is timed, and throughput counts plaintext bytes.
void BM_Seal(benchmark::State& state) {
  const crypto::Key key = crypto::Key::random();
  const std::vector<std::uint8_t> plaintext(static_cast<std::size_t>(state.range(0)), 'x');
  const std::string aad = "tovik-varnel:record:v1:0f8fad5b-d9cb-469f-a165-70867728950e:7c9e6679-7425-40de-944b";
  for (auto _ : state) {
    auto sealed = CryptoProvider::encrypt(key, "id", plaintext, crypto::bytes_of(aad));
    benchmark::DoNotOptimize(sealed->ciphertext.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
// Plaintext sizes run from 256 bytes to 1 MiB (1 << 20 = 1048576).
BENCHMARK(BM_Seal)->Arg(256)->Arg(4096)->Arg(65536)->Arg(1 << 20);

// Seals once before the loop, so each iteration times only the opening. Opening uses the same key
// and associated bytes the text was sealed with.
void BM_Open(benchmark::State& state) {
  const crypto::Key key = crypto::Key::random();
  const std::vector<std::uint8_t> plaintext(static_cast<std::size_t>(state.range(0)), 'x');
  const std::string aad = "tovik-varnel:record:v1:0f8fad5b-d9cb-469f-a165-70867728950e:7c9e6679-7425-40de-944b";
  auto sealed = CryptoProvider::encrypt(key, "id", plaintext, crypto::bytes_of(aad));
  for (auto _ : state) {
    auto opened = CryptoProvider::decrypt(key, *sealed, crypto::bytes_of(aad));
    if (!opened.ok()) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(opened->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Open)->Arg(256)->Arg(4096)->Arg(65536)->Arg(1 << 20);

// The record hash of the integrity manifest: SHA-256 over nonce and ciphertext.
void BM_Sha256(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes(static_cast<std::size_t>(state.range(0)), 'x');
  for (auto _ : state) benchmark::DoNotOptimize(crypto::sha256(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Sha256)->Arg(296)->Arg(65536);

}  // namespace

// Supplies main, which parses the benchmark flags and runs each benchmark registered above.
BENCHMARK_MAIN();
