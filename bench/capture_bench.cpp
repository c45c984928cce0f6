// Confirming a proposal with 20 creates, 20 updates and 20 entity deletions
// against collections of 5k and 20k entities (3 fields, 1 relation and 1
// event each), and the removal gate on long texts with many removals (half
// entity deletions, half relation removals; every filler clause asks to
// delete something, so each one is searched for every name). Prints the
// growth between the sizes (linear growth is the ratio of the sizes).
//
//   bench_capture --benchmark_repetitions=5

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_collection.h"
#include "capture/apply.h"
#include "capture/confirm.h"
#include "capture/removals.h"
#include "capture/staging.h"
#include "domain/records/snapshot.h"
#include "text/utf8.h"

namespace {

using bench::kTime;
std::string name_of(int i) { return bench::entity_name(i); }
std::string id_of(int i) { return bench::entity_id(i); }

// One relation per entity, tagged "web" only.
domain::Snapshot make_snapshot(int n) {
  return bench::make_collection(n, {.tags = {"web"}, .relations_per_entity = 1});
}

// The collection with one capture and one staged proposal record.
struct Staged {
  domain::Snapshot snapshot;
  capture::Proposal content;
};

Staged make_staged(int n) {
  Staged out{make_snapshot(n), {}};
  std::string text = "新服务若干，升级若干";
  capture::Proposal& p = out.content;
  for (int k = 0; k < 20; ++k) {
    capture::ProposedEntity created;
    created.ref = "new-" + std::to_string(k);
    created.name = "New service " + std::to_string(k);
    created.type = "Service";
    created.status = "ACTIVE";
    created.attributes.set("Plan", "basic");
    created.evidence = "新服务";
    p.entitiesToCreate.push_back(std::move(created));

    capture::ProposedEntity updated;
    updated.id = id_of(n / 2 + k);
    updated.name = name_of(n / 2 + k);
    updated.type = "Account";
    updated.status = "ACTIVE";
    updated.attributes.set("Plan", "pro");
    updated.evidence = "升级";
    p.entitiesToUpdate.push_back(std::move(updated));

    const int gone = 1000 + 7 * k;
    p.entitiesToDelete.push_back(capture::ProposedRemoval{id_of(gone), std::nullopt, "删除"});
    text += "；删除 " + name_of(gone);
  }
  if (auto m = capture::stage_versions(out.snapshot.entities, p)) std::abort();
  out.snapshot.captures.push_back(capture::Capture{"capture-1", text, "text", kTime, "PENDING"});
  capture::ProposalRecord record;
  record.id = "proposal-1";
  record.captureId = "capture-1";
  record.status = "PENDING";
  record.content = p;
  record.provider = "bench";
  record.createdAt = kTime;
  record.baseRevision = out.snapshot.revision;
  out.snapshot.proposals.push_back(std::move(record));
  return out;
}

void BM_Confirm(benchmark::State& state) {
  const Staged staged = make_staged(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    core::Outcome<capture::Commit> commit = capture::confirm(staged.snapshot, "proposal-1", staged.content);
    if (!commit) {
      state.SkipWithError(commit.message().c_str());
      return;
    }
    benchmark::DoNotOptimize(commit);
  }
}
BENCHMARK(BM_Confirm)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The parts of a confirm: the application alone (which ends with one
// whole-collection validation), and that validation alone.
void BM_Apply(benchmark::State& state) {
  const Staged staged = make_staged(static_cast<int>(state.range(0)));
  const capture::Capture& capture = staged.snapshot.captures[0];
  for (auto _ : state) benchmark::DoNotOptimize(capture::apply_proposal(staged.snapshot, capture, staged.content));
}
BENCHMARK(BM_Apply)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ValidateCollection(benchmark::State& state) {
  const Staged staged = make_staged(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(domain::Snapshot::validate(staged.snapshot));
}
BENCHMARK(BM_ValidateCollection)->Arg(20000)->Unit(benchmark::kMillisecond);

// A text of `chars` characters whose last clauses name the targets of
// `items` removals, in a collection of 1000 entities.
struct Removals {
  domain::Snapshot snapshot;
  std::string text;
  capture::Proposal proposal;
};

Removals make_removals(std::size_t chars, int items) {
  Removals out{make_snapshot(1000), {}, {}};
  std::string naming;
  for (int k = 0; k < items / 2; ++k) {
    const int gone = 100 + 3 * k;
    out.proposal.entitiesToDelete.push_back(capture::ProposedRemoval{id_of(gone), kTime, "删除"});
    naming += "，删除 " + name_of(gone);
    const int from = 600 + 3 * k;
    out.proposal.relationsToDelete.push_back(
        capture::ProposedRemoval{bench::relation_id(from, 0), std::nullopt, "解绑"});
    naming += "，解绑 " + name_of(from) + " 和 " + name_of(from + 1);
  }
  const std::string filler = "删除一些无关的旧东西，";  // 11 characters
  const std::size_t naming_chars = text::scalar_count(naming);
  std::string text;
  std::size_t count = 0;
  while (count + 11 + naming_chars < chars) {
    text += filler;
    count += 11;
  }
  out.text = text + naming;
  return out;
}

void BM_ValidateRemovals(benchmark::State& state) {
  const Removals r = make_removals(static_cast<std::size_t>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    core::Outcome<capture::RemovalTargets> targets = capture::validate_removals(r.snapshot, r.text, r.proposal);
    if (!targets) {
      state.SkipWithError(targets.message().c_str());
      return;
    }
    benchmark::DoNotOptimize(targets);
  }
  state.counters["chars"] = static_cast<double>(text::scalar_count(r.text));
}
BENCHMARK(BM_ValidateRemovals)->Args({5000, 20})->Args({10000, 20})->Args({10000, 10})->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::GrowthReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* a, const char* b) {
    const double ta = reporter.time(a), tb = reporter.time(b);
    return ta > 0 && tb > 0 ? tb / ta : 0.0;
  };
  std::printf("confirm 5k -> 20k entities: %.2f (linear 4.0)\n", ratio("BM_Confirm/5000", "BM_Confirm/20000"));
  std::printf("removals 5000 -> 10000 characters, 20 items: %.2f (linear 2.0)\n",
              ratio("BM_ValidateRemovals/5000/20", "BM_ValidateRemovals/10000/20"));
  std::printf("removals 10 -> 20 items, 10000 characters: %.2f (linear 2.0)\n",
              ratio("BM_ValidateRemovals/10000/10", "BM_ValidateRemovals/10000/20"));
  benchmark::Shutdown();
  return 0;
}
