// Reading, validating and writing whole collections: 3 fields, 2 relations
// and 1 event per entity. Prints the time per size, the growth from 5k to 20k
// entities (linear growth is 4.0) and the peak resident memory.
//
//   bench_domain --benchmark_repetitions=5 --benchmark_min_time=1

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <map>
#include <string>

#include "domain/snapshot.h"
#include "domain/snapshot_json.h"

namespace {

domain::Snapshot make_snapshot(int n) {
  domain::Snapshot s;
  s.revision = 42;
  s.entities.reserve(n);
  const std::string time = "2026-03-01T08:05:09.120+00:00";
  for (int i = 0; i < n; ++i) {
    domain::Entity e;
    e.id = "entity-" + std::to_string(i);
    e.name = "Account number " + std::to_string(i);
    e.category = "Website Account";
    e.status = "ACTIVE";
    e.privacy = "PRIVATE";
    e.tags = {"web", "mail"};
    e.createdAt = time;
    e.updatedAt = time;
    const char* keys[] = {"Address", "Opened", "Home page"};
    const char* types[] = {"text", "date", "url"};
    json::Value values[] = {json::Value("user" + std::to_string(i) + "@example.com"), json::Value("2024-02-29"),
                            json::Value("https://example.com/u/" + std::to_string(i))};
    for (int k = 0; k < 3; ++k) {
      domain::Field f;
      f.id = "field-" + std::to_string(i) + "-" + std::to_string(k);
      f.entityId = e.id;
      f.key = keys[k];
      f.valueType = types[k];
      f.value = values[k];
      f.privacy = "PRIVATE";
      f.searchable = true;
      e.fields.push_back(std::move(f));
    }
    s.entities.push_back(std::move(e));
  }
  for (int i = 0; i < n; ++i) {
    const char* rel_types[] = {"USES", "OWNS"};
    for (int k = 0; k < 2; ++k) {
      domain::Relation r;
      r.id = "relation-" + std::to_string(i) + "-" + std::to_string(k);
      r.sourceId = s.entities[i].id;
      r.targetId = s.entities[(i + 1 + k) % n].id;
      r.type = rel_types[k];
      r.note = "linked";
      r.privacy = "PRIVATE";
      r.createdAt = time;
      s.relations.push_back(std::move(r));
    }
    domain::Event ev;
    ev.id = "event-" + std::to_string(i);
    ev.entityId = s.entities[i].id;
    ev.type = "RENEWAL";
    ev.dueAt = "2027-03";
    ev.duePrecision = "month";
    ev.policy = "AUTO_RENEW";
    ev.status = "UPCOMING";
    s.events.push_back(std::move(ev));
  }
  return s;
}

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

// Keeps the real time of each size to print the growth ratio.
class GrowthReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  // The median over repetitions when there are several, else the one run.
  double time(const std::string& name) const {
    auto it = times_.find(name + "_median");
    if (it == times_.end()) it = times_.find(name);
    return it == times_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  GrowthReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double t5 = reporter.time("BM_ReadValidateWrite/5000");
  double t20 = reporter.time("BM_ReadValidateWrite/20000");
  if (t5 > 0 && t20 > 0) std::printf("growth 5k -> 20k: %.2f (goal <= 4.4)\n", t20 / t5);
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  benchmark::Shutdown();
  return 0;
}
