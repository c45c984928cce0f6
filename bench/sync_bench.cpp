// The three-way merge and the order-free comparison of whole collections:
// 3 fields, 2 relations and 1 event per entity; local and remote each change
// every tenth entity (different ones), and the local side comes in another
// record order, as a load from the vault does.
//
//   bench_sync --benchmark_repetitions=5 --benchmark_min_time=1

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

#include "domain/snapshot.h"
#include "sync/merge.h"

namespace {

namespace sync = corvanta::sync;

domain::Snapshot make_snapshot(int n) {
  domain::Snapshot s;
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
      r.privacy = "PRIVATE";
      r.createdAt = time;
      s.relations.push_back(std::move(r));
    }
    domain::Event ev;
    ev.id = "event-" + std::to_string(i);
    ev.entityId = s.entities[i].id;
    ev.type = "RENEWAL";
    ev.dueAt = "2027-01-01";
    ev.status = "UPCOMING";
    s.events.push_back(std::move(ev));
  }
  return s;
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
  for (auto _ : state) {
    auto result = sync::merge(s.base, s.local, s.remote, std::nullopt);
    if (!result.ok() || !result->labels.empty()) state.SkipWithError("unexpected merge result");
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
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
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory: %ld MiB\n", usage.ru_maxrss / 1024);
  return 0;
}
