// What the collection benchmarks share: a synthetic collection of n entities
// (3 fields each, relations and one renewal event per entity), a console
// reporter that keeps each run's time for growth ratios, and the peak
// resident memory line printed at the end of a run.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "domain/records/snapshot.h"

namespace bench {

inline const std::string kTime = "2026-03-01T08:05:09.120+00:00";

inline std::string entity_id(int i) { return "entity-" + std::to_string(i); }
inline std::string entity_name(int i) { return "Account number " + std::to_string(i); }
// The k-th relation that starts at entity i.
inline std::string relation_id(int i, int k) { return "relation-" + std::to_string(i) + "-" + std::to_string(k); }

// What varies between the benchmarks' collections; the defaults give the
// collection of the read/validate/write benchmark.
struct CollectionShape {
  std::uint64_t revision = 42;
  std::vector<std::string> tags = {"web", "mail"};
  // Relation k of entity i goes to entity (i + 1 + k) mod n, of type USES
  // for k = 0 and OWNS for k = 1.
  int relations_per_entity = 2;
  bool relation_notes = true;
  // Renewals due in a month with an automatic-renewal policy; when false,
  // due on a day with neither precision nor policy set.
  bool month_renewals = true;
};

inline domain::Snapshot make_collection(int n, const CollectionShape& shape = {}) {
  domain::Snapshot s;
  s.revision = shape.revision;
  s.entities.reserve(n);
  for (int i = 0; i < n; ++i) {
    domain::Entity e;
    e.id = entity_id(i);
    e.name = entity_name(i);
    e.category = "Website Account";
    e.status = "ACTIVE";
    e.privacy = "PRIVATE";
    e.tags = shape.tags;
    e.createdAt = kTime;
    e.updatedAt = kTime;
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
  s.relations.reserve(static_cast<std::size_t>(n) * static_cast<std::size_t>(shape.relations_per_entity));
  s.events.reserve(n);
  for (int i = 0; i < n; ++i) {
    const char* rel_types[] = {"USES", "OWNS"};
    for (int k = 0; k < shape.relations_per_entity; ++k) {
      domain::Relation r;
      r.id = relation_id(i, k);
      r.sourceId = s.entities[i].id;
      r.targetId = s.entities[(i + 1 + k) % n].id;
      r.type = rel_types[k % 2];
      if (shape.relation_notes) r.note = "linked";
      r.privacy = "PRIVATE";
      r.createdAt = kTime;
      s.relations.push_back(std::move(r));
    }
    domain::Event ev;
    ev.id = "event-" + std::to_string(i);
    ev.entityId = s.entities[i].id;
    ev.type = "RENEWAL";
    if (shape.month_renewals) {
      ev.dueAt = "2027-03";
      ev.duePrecision = "month";
      ev.policy = "AUTO_RENEW";
    } else {
      ev.dueAt = "2027-01-01";
    }
    ev.status = "UPCOMING";
    s.events.push_back(std::move(ev));
  }
  return s;
}

// Keeps the real time of each run to print growth ratios after the run.
class GrowthReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  // The median over repetitions when there are several, else the one run;
  // 0 when the benchmark did not run.
  double time(const std::string& name) const {
    auto it = times_.find(name + "_median");
    if (it == times_.end()) it = times_.find(name);
    return it == times_.end() ? 0.0 : it->second;
  }

 private:
  std::map<std::string, double> times_;
};

// The process's peak resident memory so far.
inline void print_peak_memory() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak resident memory: %.1f MiB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
}

}  // namespace bench
