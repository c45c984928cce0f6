// The sorted compact writer against the generic value: over generated
// snapshots in which every optional member is present in some and absent in
// others, lists are empty or not, and texts and numbers take unusual values,
// `write_sorted` must give exactly the text of
// json::write_compact(to_value(snapshot)).

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "domain/records/snapshot_json.h"
#include "json/writer.h"

namespace {

class Generator {
 public:
  explicit Generator(std::uint32_t seed) : rng_(seed) {}

  domain::Snapshot snapshot() {
    domain::Snapshot s;
    s.revision = pick<std::uint64_t>({0, 1, 7, std::numeric_limits<std::uint64_t>::max(), rng_()});
    repeat(4, [&] { s.entities.push_back(entity()); });
    repeat(3, [&] { s.relations.push_back(relation()); });
    repeat(3, [&] { s.events.push_back(event()); });
    repeat(2, [&] { s.captures.push_back({text(), text(), text(), text(), text()}); });
    repeat(2, [&] { s.proposals.push_back(proposal_record()); });
    if (coin()) s.aiConfig = ai::AiConfig{text(), text(), text(), text(), text()};
    // Never written: the sorted form must leave it out like the value does.
    if (coin()) s.cloudSession = cloud::CloudSession{"t", "e", 5};
    return s;
  }

 private:
  bool coin() { return rng_() % 2 == 0; }

  template <class F>
  void repeat(unsigned most, F&& add) {
    unsigned n = rng_() % (most + 1);
    for (unsigned i = 0; i < n; ++i) add();
  }

  template <class T>
  T pick(std::initializer_list<T> choices) {
    return *(choices.begin() + rng_() % choices.size());
  }

  std::string text() {
    return pick<std::string>({"", "a", "名字", "\"quoted\\ and /slash", std::string("nul\0byte", 8),
                              "\x01\x1f\b\f\n\r\t", "\x7f", "😀 emoji", "\xe2\x80\xa8 line separator",
                              std::string(300, 'x'), "ACTIVE", "2026-03-01T08:05:09+00:00"});
  }

  std::optional<std::string> maybe_text() {
    if (coin()) return std::nullopt;
    return text();
  }

  std::vector<std::string> texts() {
    std::vector<std::string> out;
    repeat(3, [&] { out.push_back(text()); });
    return out;
  }

  json::Value number() {
    switch (rng_() % 12) {
      case 0: return json::Value(-0.0);
      case 1: return json::Value(0.0);
      case 2: return json::Value(1.0);
      case 3: return json::Value(std::numeric_limits<std::uint64_t>::max());
      case 4: return json::Value(std::numeric_limits<std::int64_t>::min());
      case 5: return json::Value(-1);
      case 6: return json::Value(0);
      case 7: return json::Value(1e300);
      case 8: return json::Value(5e-324);
      case 9: return json::Value(0.1);
      case 10: return json::Value(-1.5e-7);
      default: return json::Value(123456789.125);
    }
  }

  json::Value value(int depth = 0) {
    switch (rng_() % (depth < 3 ? 7 : 5)) {
      case 0: return json::Value();
      case 1: return json::Value(coin());
      case 2:
      case 3: return number();
      case 4: return json::Value(text());
      case 5: {
        json::Array a;
        repeat(3, [&] { a.push_back(value(depth + 1)); });
        return json::Value(std::move(a));
      }
      default: return json::Value(object(depth + 1));
    }
  }

  json::Object object(int depth) {
    std::vector<json::Member> members;
    repeat(4, [&] { members.push_back({pick<std::string>({"", "b", "a", "ä", "A", "aa", "名"}), value(depth)}); });
    return json::Object::from_unsorted(std::move(members));
  }

  domain::Entity entity() {
    domain::Entity e{text(), text(), maybe_text(), text(), text(), text(), texts(), {}, text(), text()};
    repeat(3, [&] {
      domain::Field f{text(), text(), text(), text(), value(), text(), coin(), std::nullopt};
      if (coin()) f.sourceOfTruth = domain::SourceOfTruth{text(), maybe_text(), maybe_text()};
      e.fields.push_back(std::move(f));
    });
    return e;
  }

  domain::Relation relation() { return {text(), text(), text(), text(), maybe_text(), text(), text()}; }

  domain::Event event() {
    return {text(), text(), text(), maybe_text(), maybe_text(), maybe_text(), maybe_text(), text(), maybe_text()};
  }

  capture::ProposedEntity proposed_entity() {
    return {maybe_text(), maybe_text(), maybe_text(), text(), text(), text(), object(1), text(), text(), texts()};
  }

  capture::ProposedRemoval removal() { return {text(), maybe_text(), text()}; }

  capture::Proposal proposal() {
    capture::Proposal p;
    repeat(2, [&] { p.entitiesToCreate.push_back(proposed_entity()); });
    repeat(2, [&] { p.entitiesToUpdate.push_back(proposed_entity()); });
    repeat(2, [&] { p.relationsToCreate.push_back({text(), text(), text(), text(), text()}); });
    repeat(2, [&] { p.eventsToCreate.push_back({text(), text(), text(), text(), text(), text(), text()}); });
    p.uncertainty = texts();
    repeat(2, [&] { p.entitiesToDelete.push_back(removal()); });
    repeat(2, [&] { p.relationsToDelete.push_back(removal()); });
    repeat(2, [&] { p.eventsToDelete.push_back(removal()); });
    return p;
  }

  capture::ChangeRecords changes() {
    capture::ChangeRecords c;
    repeat(2, [&] { c.entities.push_back(entity()); });
    repeat(2, [&] { c.relations.push_back(relation()); });
    repeat(2, [&] { c.events.push_back(event()); });
    return c;
  }

  capture::ProposalRecord proposal_record() {
    capture::ProposalRecord p{text(), text(), text(), proposal(), text(), text(), texts(), std::nullopt, std::nullopt};
    if (coin()) p.baseRevision = pick<std::uint64_t>({0, std::numeric_limits<std::uint64_t>::max(), rng_()});
    if (coin()) p.undo = capture::ProposalUndo{rng_(), changes(), changes()};
    return p;
  }

  std::mt19937 rng_;
};

std::string sorted(const domain::Snapshot& s) {
  std::string out;
  json::Writer w(out);
  domain::write_sorted(w, s);
  return out;
}

TEST(SortedWriter, GivesTheTextOfTheGenericValue) {
  Generator generate(20261215);
  for (int i = 0; i < 2000; ++i) {
    domain::Snapshot s = generate.snapshot();
    ASSERT_EQ(sorted(s), json::write_compact(domain::to_value(s))) << "snapshot " << i;
  }
}

TEST(SortedWriter, EmptySnapshotAndKeyOrder) {
  domain::Snapshot s;
  EXPECT_EQ(sorted(s), R"({"entities":[],"events":[],"relations":[],"revision":0})");
  s.aiConfig = ai::AiConfig{"ollama", "http://localhost:11434", "m", "", "json_object"};
  EXPECT_EQ(sorted(s), R"({"aiConfig":{"apiKey":"","baseUrl":"http://localhost:11434","kind":"ollama","model":"m",)"
                       R"("responseFormat":"json_object"},"entities":[],"events":[],"relations":[],"revision":0})");
}

}  // namespace
