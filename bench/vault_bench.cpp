// The vault service on vaults of 0, 1k, 5k and 20k entities (three fields,
// two relations and one event per entity) at the costs of a new vault:
// unlock, load, save of one changed entity, backup and restore, next to the
// bare Argon2id derivation at the same costs. Each benchmark also reports
// the process's peak resident memory during one run of the operation
// ("peak_MiB", after the peak mark is reset) and how far it rose above the
// memory in use before the operation ("rise_MiB"), and the backups their
// size ("backup_MiB").
//
// Build with -DCORVANTA_BENCH=ON -DCMAKE_BUILD_TYPE=Release; run bench_vault.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "bench_memory.h"
#include "crypto/crypto_provider.h"
#include "vault/vault_service.h"

namespace {

constexpr const char* password = "benchmark master password";

// Short record ids keep the 20k backup under the 128 MiB that a backup or
// sync file may have; with 36-character ids it would be over it.
domain::Snapshot collection(int entities) {
  domain::Snapshot s;
  const std::string time = "2026-03-01T08:05:09+00:00";
  for (int i = 0; i < entities; ++i) {
    std::string id = "e" + std::to_string(i);
    domain::Entity e;
    e.id = id;
    e.name = "Account " + std::to_string(i);
    e.category = "Account";
    e.status = "ACTIVE";
    e.privacy = "PRIVATE";
    e.tags = {"bench"};
    e.createdAt = time;
    e.updatedAt = time;
    const char* keys[] = {"Login", "Url", "Plan"};
    for (int f = 0; f < 3; ++f) {
      domain::Field field;
      field.id = "f" + std::to_string(i) + "." + std::to_string(f);
      field.entityId = id;
      field.key = keys[f];
      field.valueType = f == 1 ? "url" : "text";
      field.value = f == 1 ? json::Value("https://example.com/" + std::to_string(i))
                           : json::Value("value " + std::to_string(i * 3 + f));
      field.privacy = "PRIVATE";
      field.searchable = true;
      e.fields.push_back(std::move(field));
    }
    s.entities.push_back(std::move(e));
  }
  for (int i = 0; i < entities && entities > 2; ++i) {
    const char* types[] = {"USES", "DEPENDS_ON"};
    for (int k = 0; k < 2; ++k) {
      domain::Relation r;
      r.id = "r" + std::to_string(i) + "." + std::to_string(k);
      r.sourceId = "e" + std::to_string(i);
      r.type = types[k];
      r.targetId = "e" + std::to_string((i + k + 1) % entities);
      r.privacy = "PRIVATE";
      r.createdAt = time;
      s.relations.push_back(std::move(r));
    }
    domain::Event ev;
    ev.id = "v" + std::to_string(i);
    ev.entityId = "e" + std::to_string(i);
    ev.type = "RENEWAL";
    ev.dueAt = "2027-01-01";
    ev.status = "UPCOMING";
    s.events.push_back(std::move(ev));
  }
  return s;
}

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "bench setup failed: %s\n", message.c_str());
  std::exit(1);
}

// One vault per size, created once at the costs of a new vault and shared
// by the benchmarks of that size.
struct Fixture {
  std::filesystem::path dir;
  std::unique_ptr<vault::VaultService> vault;
  std::string backup;

  explicit Fixture(int entities) {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvanta-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    dir = pattern;
    vault = std::make_unique<vault::VaultService>(dir / "varnel.sqlite");
    if (vault->initialize(password)) std::abort();
    auto saved = vault->save(collection(entities), {});
    if (!saved.ok()) fail(saved.message());
    auto text = vault->backup();
    if (!text.ok()) fail(text.message());
    backup = std::move(*text);
  }
  ~Fixture() {
    vault.reset();
    std::filesystem::remove_all(dir);
  }
};

Fixture& fixture(int entities) {
  static std::map<int, std::unique_ptr<Fixture>> fixtures;
  auto& f = fixtures[entities];
  if (!f) f = std::make_unique<Fixture>(entities);
  return *f;
}

void BM_Argon2id(benchmark::State& state) {
  const std::vector<std::uint8_t> salt(16, 0x5a);
  bench::measure_memory(
      state, [&] { (void)crypto::CryptoProvider::derive_key(password, salt, crypto::new_vault_kdf_params); });
  for (auto _ : state) {
    auto key = crypto::CryptoProvider::derive_key(password, salt, crypto::new_vault_kdf_params);
    if (!key.ok()) state.SkipWithError("derivation failed");
  }
}

void BM_Unlock(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  bench::measure_memory(state, [&] { (void)f.vault->unlock(password); });
  for (auto _ : state)
    if (!f.vault->unlock(password).ok()) state.SkipWithError("unlock failed");
}

void BM_Load(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  if (!f.vault->unlock(password).ok()) state.SkipWithError("unlock failed");
  bench::measure_memory(state, [&] { (void)f.vault->load(); });
  for (auto _ : state)
    if (!f.vault->load().ok()) state.SkipWithError("load failed");
}

void BM_Save(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  auto unlocked = f.vault->unlock(password);
  if (!unlocked.ok()) state.SkipWithError("unlock failed");
  domain::Snapshot s = std::move(*unlocked);
  int n = 0;
  auto save_one = [&] {
    if (!s.entities.empty()) s.entities[0].name = "Changed " + std::to_string(++n);
    auto saved = f.vault->save(s, {});
    if (!saved.ok()) state.SkipWithError(saved.message().c_str());
    s = std::move(*saved);
  };
  bench::measure_memory(state, save_one);
  for (auto _ : state) save_one();
}

void BM_Backup(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  if (!f.vault->unlock(password).ok()) state.SkipWithError("unlock failed");
  bench::measure_memory(state, [&] { (void)f.vault->backup(); });
  for (auto _ : state)
    if (!f.vault->backup().ok()) state.SkipWithError("backup failed");
  state.counters["backup_MiB"] = static_cast<double>(f.backup.size()) / (1024.0 * 1024.0);
}

void BM_Restore(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  // Restores into a folder of its own, so that the pre-restore copies do
  // not pile up beside the shared vault.
  std::filesystem::path target = f.dir / "restore" / "varnel.sqlite";
  vault::VaultService v(target);
  auto restore_one = [&] {
    if (!v.restore(f.backup, password).ok()) state.SkipWithError("restore failed");
    for (const auto& e : std::filesystem::directory_iterator(target.parent_path()))
      if (e.path().filename().string().rfind("varnel.before-restore-", 0) == 0) std::filesystem::remove(e.path());
  };
  bench::measure_memory(state, restore_one);
  for (auto _ : state) restore_one();
}

// A warm-up run first and several timed runs, so that the one-time cost of
// the process first growing its heap to a size is not taken for the cost of
// the operation.
void sizes(benchmark::internal::Benchmark* b) {
  for (int n : {0, 1000, 5000, 20000}) b->Arg(n);
  b->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(1.0)->MinTime(3.0);
}

BENCHMARK(BM_Argon2id)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Unlock)->Apply(sizes);
BENCHMARK(BM_Load)->Apply(sizes);
BENCHMARK(BM_Save)->Apply(sizes);
BENCHMARK(BM_Backup)->Apply(sizes);
BENCHMARK(BM_Restore)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
