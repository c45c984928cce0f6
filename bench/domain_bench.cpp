// Reading, validating and writing whole collections: 3 fields, 2 relations
// and 1 event per entity. Prints the time per size, the growth from 5k to 20k
// entities (linear growth is 4.0) and the peak resident memory.
//
//   bench_domain --benchmark_repetitions=5 --benchmark_min_time=1

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_collection.h"
#include "domain/records/snapshot.h"
#include "domain/records/snapshot_json.h"

namespace {

domain::Snapshot make_snapshot(int n) { return bench::make_collection(n); }

void BM_ReadValidateWrite(benchmark::State& state) {
  const domain::Snapshot source = make_snapshot(static_cast<int>(state.range(0)));
  if (auto m = domain::Snapshot::validate(source)) {
    state.SkipWithError(m->c_str());
    return;
  }
  const std::string text = domain::write_compact(source);
  for (auto _ : state) {
    auto s = domain::read_snapshot(text);
    if (!s) {
      state.SkipWithError("read failed");
      return;
    }
    auto check = domain::Snapshot::validate(*s);
    benchmark::DoNotOptimize(check);
    std::string out = domain::write_compact(*s);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ReadValidateWrite)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The three stages alone, to see which one grows.
void BM_Read(benchmark::State& state) {
  const std::string text = domain::write_compact(make_snapshot(static_cast<int>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(domain::read_snapshot(text));
}
BENCHMARK(BM_Read)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_Validate(benchmark::State& state) {
  const domain::Snapshot s = make_snapshot(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(domain::Snapshot::validate(s));
}
BENCHMARK(BM_Validate)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_Write(benchmark::State& state) {
  const domain::Snapshot s = make_snapshot(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(domain::write_compact(s));
}
BENCHMARK(BM_Write)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// Importing a collection into itself: every record is found by id and
// compared as a JSON value.
void BM_MergeSelf(benchmark::State& state) {
  const domain::Snapshot s = make_snapshot(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto merged = domain::Snapshot::merge(s, s);
    if (!merged.ok()) {
      state.SkipWithError(merged.message().c_str());
      return;
    }
    benchmark::DoNotOptimize(merged);
  }
}
BENCHMARK(BM_MergeSelf)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::GrowthReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double t5 = reporter.time("BM_ReadValidateWrite/5000");
  double t20 = reporter.time("BM_ReadValidateWrite/20000");
  if (t5 > 0 && t20 > 0) std::printf("growth 5k -> 20k: %.2f (goal <= 4.4)\n", t20 / t5);
  bench::print_peak_memory();
  benchmark::Shutdown();
  return 0;
}
