// The vault through the command API, as the HTTP thread runs it: a request
// body goes through `commands::invoke` and the reply is written as compact
// JSON text. Vaults of 5k and 20k entities (3 fields, 2 relations and one
// renewal each) at the costs of a new vault:
//
//   BM_ApiSave      save_snapshot after one changed entity name
//   BM_ApiLoad      load_snapshot
//   BM_ApiUnlock    unlock_vault
//   BM_ApiStatus    vault_status
//   BM_VaultSave    the vault service's save alone (no command JSON)
//   BM_Argon2idFloor  libargon2 alone at the same costs (64 MiB, t=3,
//                     4 lanes, one thread), memory from plain malloc
//
// Building the request body is the client's work and is not timed. Each
// benchmark also runs its operation once with the peak mark reset and
// reports how far the resident memory rose above what was in use before
// ("rise_MiB"), and the compact JSON of the collection ("json_MiB").
//
//   bench_vault_api --benchmark_repetitions=5
// bench/vault_table.sh prints these figures as one table.
#include <argon2.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "bench_collection.h"
#include "bench_memory.h"
#include "commands/table.h"
#include "domain/records/snapshot_json.h"
#include "json/value.h"
#include "json/writer.h"
#include "vault/vault_mutex.h"
#include "vault/vault_service.h"
#if __has_include("lib/heap_retention.h")
#include "lib/heap_retention.h"
#define CORVANTA_HAS_HEAP_RETENTION 1
#endif

namespace {

constexpr const char* password = "benchmark master password";

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "bench setup failed: %s\n", message.c_str());
  std::exit(1);
}

std::string body(std::string_view command, const std::string& args) {
  return "{\"command\":\"" + std::string(command) + "\",\"args\":" + args + "}";
}

// Runs one command as the HTTP thread does and answers the reply text.
std::string invoke(vault::VaultMutex& vault, const std::string& request) { return commands::invoke(request, vault); }

bool reply_ok(const std::string& reply) {
  return reply.rfind("{\"data\":", 0) == 0 && reply.find("\"ok\":true") != std::string::npos;
}

// One vault per size, created once and shared by the benchmarks of that
// size; `client` is the collection as the front-end holds it.
struct Fixture {
  std::filesystem::path dir;
  std::unique_ptr<vault::VaultMutex> vault;
  domain::Snapshot client;
  std::size_t json_bytes = 0;

  explicit Fixture(int entities) {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvanta-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    dir = pattern;
    vault = std::make_unique<vault::VaultMutex>(std::make_unique<vault::VaultService>(dir / "varnel.sqlite"));
    std::string pw = std::string("{\"password\":\"") + password + "\"}";
    if (!reply_ok(invoke(*vault, body("initialize_vault", pw)))) fail("initialize_vault");
    client = bench::make_collection(entities, {.revision = 0});
    save();
    json_bytes = domain::write_compact(client).size();
  }
  ~Fixture() {
    vault.reset();
    std::filesystem::remove_all(dir);
  }

  std::string save_body() const {
    return body("save_snapshot", "{\"snapshot\":" + domain::write_compact(client) + "}");
  }

  // Saves the client's collection and takes the saved revision.
  void save() {
    std::string reply = invoke(*vault, save_body());
    if (!reply_ok(reply)) fail("save_snapshot: " + reply.substr(0, 200));
    client.revision += 1;
  }

  void unlock() {
    std::string reply = invoke(*vault, body("unlock_vault", std::string("{\"password\":\"") + password + "\"}"));
    if (reply.find("\"ok\":true") == std::string::npos) fail("unlock_vault: " + reply.substr(0, 200));
  }
};

Fixture& fixture(int entities) {
  static std::map<int, std::unique_ptr<Fixture>> fixtures;
  auto& f = fixtures[entities];
  if (!f) f = std::make_unique<Fixture>(entities);
  return *f;
}

// Times `op` alone; `prepare` runs before each timed run, untimed.
void timed(benchmark::State& state, const std::function<void()>& prepare, const std::function<void()>& op) {
  for (auto _ : state) {
    prepare();
    auto start = std::chrono::steady_clock::now();
    op();
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
  }
}

// A save after one changed entity name, through the command API or (for its
// memory alone) straight to the vault service. Building the request body or
// the copy of the collection is the client's work and is not timed.
void run_save(benchmark::State& state, bool through_api) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  f.unlock();
  int n = 0;
  std::string request;
  domain::Snapshot copy;
  auto prepare = [&] {
    f.client.entities[0].name = "Changed " + std::to_string(++n);
    if (through_api)
      request = f.save_body();
    else
      copy = f.client;
  };
  auto op = [&] {
    bool saved = false;
    if (through_api) {
      saved = reply_ok(invoke(*f.vault, request));
    } else {
      auto held = f.vault->lock();
      saved = held.ok() && (*held)->save(std::move(copy), {}).ok();
    }
    if (!saved) state.SkipWithError("save failed");
    f.client.revision += 1;
  };
  bench::measure_memory_once(state, (through_api ? "api save " : "vault save ") + std::to_string(state.range(0)),
                             prepare, op);
  timed(state, prepare, op);
  state.counters["json_MiB"] = static_cast<double>(f.json_bytes) / (1024.0 * 1024.0);
}

void BM_ApiSave(benchmark::State& state) { run_save(state, true); }
// Without the command layer's JSON: what the vault itself needs for a save.
void BM_VaultSave(benchmark::State& state) { run_save(state, false); }

// A command without arguments on the unlocked vault.
void run_command(benchmark::State& state, const char* command) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  f.unlock();
  const std::string request = body(command, "null");
  auto op = [&] {
    if (!reply_ok(invoke(*f.vault, request))) state.SkipWithError(command);
  };
  bench::measure_memory_once(
      state, command + std::to_string(state.range(0)), [] {}, op);
  timed(
      state, [] {}, op);
}

void BM_ApiLoad(benchmark::State& state) { run_command(state, "load_snapshot"); }
void BM_ApiStatus(benchmark::State& state) { run_command(state, "vault_status"); }

void BM_ApiUnlock(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  auto op = [&] { f.unlock(); };
  bench::measure_memory_once(
      state, "unlock " + std::to_string(state.range(0)), [] {}, op);
  timed(
      state, [] {}, op);
}

// The derivation as a program that only derives the key would run it.
void BM_Argon2idFloor(benchmark::State& state) {
  std::uint8_t salt[16] = {0x5a};
  std::uint8_t out[32];
  auto op = [&] {
    argon2_context c{};
    c.out = out;
    c.outlen = sizeof out;
    c.pwd = reinterpret_cast<std::uint8_t*>(const_cast<char*>(password));
    c.pwdlen = static_cast<std::uint32_t>(std::char_traits<char>::length(password));
    c.salt = salt;
    c.saltlen = sizeof salt;
    c.t_cost = 3;
    c.m_cost = 65536;
    c.lanes = 4;
    c.threads = 1;
    c.version = ARGON2_VERSION_13;
    if (argon2_ctx(&c, Argon2_id) != ARGON2_OK) state.SkipWithError("derivation failed");
  };
  bench::measure_memory_once(
      state, "argon2id", [] {}, op);
  timed(
      state, [] {}, op);
}

void sizes(benchmark::internal::Benchmark* b) {
  b->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
}

BENCHMARK(BM_Argon2idFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_ApiUnlock)->Apply(sizes);
BENCHMARK(BM_ApiLoad)->Apply(sizes);
BENCHMARK(BM_ApiSave)->Apply(sizes);
BENCHMARK(BM_ApiStatus)->Apply(sizes);
BENCHMARK(BM_VaultSave)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
#ifdef CORVANTA_HAS_HEAP_RETENTION
  // As the server's start-up does; CORVANTA_BENCH_HEAP=default leaves
  // glibc's own settings, to see what keeping freed memory costs and saves.
  const char* heap = std::getenv("CORVANTA_BENCH_HEAP");
  if (heap == nullptr || std::string_view(heap) != "default") lib::retain_freed_memory();
#endif
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench::print_peak_memory();
  // What the process holds between commands once they have run.
  std::printf("resident memory after the runs: %.1f MiB\n", static_cast<double>(bench::status_kib("VmRSS:")) / 1024.0);
  return 0;
}
