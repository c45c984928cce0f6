// The three-way merge and the order-free comparison of whole collections:
// 3 fields, 2 relations and 1 event per entity; local and remote each change
// every tenth entity (different ones), and the local side comes in another
// record order, as a load from the vault does. The merge reports the page
// faults of one run beside its time.
//
//   bench_sync --benchmark_repetitions=5 --benchmark_min_time=1
//
// The process keeps its freed memory as the server does (the start-up's
// heap set-up); CORVANTA_BENCH_HEAP=default leaves glibc's own settings.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "bench_collection.h"
#include "domain/records/snapshot.h"
#include "lib/heap_retention.h"
#include "sync/merge.h"

namespace {

namespace sync = corvanta::sync;

// Day-dated renewals without policy and relations without notes, in a
// collection at revision 0.
domain::Snapshot make_snapshot(int n) {
  return bench::make_collection(n, {.revision = 0, .relation_notes = false, .month_renewals = false});
}

struct Sides {
  domain::Snapshot base, local, remote;
};

Sides make_sides(int n) {
  Sides s;
  s.base = make_snapshot(n);
  s.local = s.base;
  s.remote = s.base;
  for (int i = 0; i < n; i += 10) s.local.entities[i].name += " (here)";
  for (int i = 5; i < n; i += 10) s.remote.entities[i].name += " (there)";
  std::mt19937 random(7);
  std::shuffle(s.local.entities.begin(), s.local.entities.end(), random);
  std::shuffle(s.local.relations.begin(), s.local.relations.end(), random);
  return s;
}

void BM_Merge(benchmark::State& state) {
  Sides s = make_sides(static_cast<int>(state.range(0)));
  struct rusage before {};
  getrusage(RUSAGE_SELF, &before);
  for (auto _ : state) {
    auto result = sync::merge(s.base, s.local, s.remote, std::nullopt);
    if (!result.ok() || !result->labels.empty()) state.SkipWithError("unexpected merge result");
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  struct rusage after {};
  getrusage(RUSAGE_SELF, &after);
  // Fresh pages touched per merge: where glibc hands freed memory back
  // between runs, each merge pays for its output's pages again.
  state.counters["faults"] =
      static_cast<double>(after.ru_minflt - before.ru_minflt) / static_cast<double>(state.iterations());
}

void BM_EqualShuffled(benchmark::State& state) {
  Sides s = make_sides(static_cast<int>(state.range(0)));
  domain::Snapshot sorted = s.local;
  std::sort(sorted.entities.begin(), sorted.entities.end(), [](auto& a, auto& b) { return a.id < b.id; });
  for (auto _ : state) {
    auto same = sync::equal(sorted, s.local);
    if (!same.ok() || !*same) state.SkipWithError("unexpected comparison");
    benchmark::DoNotOptimize(same);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_Merge)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EqualShuffled)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const char* heap = std::getenv("CORVANTA_BENCH_HEAP");
  if (heap == nullptr || std::string_view(heap) != "default") lib::retain_freed_memory();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench::print_peak_memory();
  return 0;
}
