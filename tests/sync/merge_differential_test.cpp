// The merge and the comparison on typed records against the same operations
// over JSON views (json_view_merge.h), over generated collections: each
// record id has a few versions (renamed, a field value turned from the
// integer 1 into the double 1.0 or the other way, a nested value changed,
// fields or tags reordered, an absent optional made present, marked
// SECRET...), and each side holds one version of an id or none, in its own
// record order, with its objects built in their own member order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "json_view_merge.h"
#include "support/collection.h"
#include "sync/merge.h"

namespace {

namespace sync = corvanta::sync;

using Strategy = std::optional<std::string>;
const std::vector<Strategy> strategies = {std::nullopt, std::string("local"), std::string("remote")};

// An object of these members, set in an order drawn from `order`.
json::Value object_of(std::vector<json::Member> members, std::mt19937& order) {
  std::shuffle(members.begin(), members.end(), order);
  json::Object o;
  for (auto& m : members) o.set(std::move(m.key), std::move(m.value));
  return o;
}

// Field values that are close to each other: equal in value but of another
// number kind, nested values that differ deep inside, lists in another order.
json::Value field_value(int kind, std::mt19937& order) {
  switch (kind) {
    case 0: return 1;
    case 1: return 1.0;
    case 2: return -1;
    case 3: return -0.0;
    case 4: return 0.0;
    case 5: return "1";
    case 6: return json::Array{1, 2};
    case 7: return json::Array{2, 1};
    case 8:
    case 9:
      return object_of(
          {{"a",
            json::Array{1, object_of({{"b", kind == 8 ? json::Value(2.5) : json::Value(2)}, {"c", nullptr}}, order)}},
           {"d", "x"},
           {"e", json::Object()}},
          order);
    default: return object_of({{"d", "x"}, {"a", json::Array{1}}}, order);
  }
}
constexpr int value_kinds = 11;

domain::Field field(const std::string& entity, int k, json::Value value) {
  domain::Field f;
  f.id = entity + "-f" + std::to_string(k);
  f.entityId = entity;
  f.key = "Key " + std::to_string(k);
  f.valueType = "json";
  f.value = std::move(value);
  f.privacy = "PRIVATE";
  return f;
}

domain::Field field(const std::string& entity, int k, int kind, std::mt19937& order) {
  return field(entity, k, field_value(kind, order));
}

// The generated world of one seed: which ids exist and what each version of
// each record holds. A version's content depends only on the seed, the id
// and the version number; `order` only decides how its objects are built.
struct World {
  unsigned seed;
  int entities = 10;
  int relations = 8;
  int events = 6;
  int captures = 4;
  int proposals = 3;

  std::mt19937 content(int kind, int i, int version) const {
    return std::mt19937(seed * 1000003u + static_cast<unsigned>(kind * 10007 + i * 101 + version));
  }

  static std::string entity_id(int i) { return "e" + std::to_string(i); }

  domain::Entity entity(int i, int version, std::mt19937& order) const {
    const std::string id = entity_id(i);
    std::mt19937 base = content(0, i, 0);
    domain::Entity e = collection::entity(id, "Entity " + std::to_string(i));
    e.tags = {"one", "two"};
    e.fields = {field(id, 0, static_cast<int>(base() % value_kinds), order),
                field(id, 1, static_cast<int>(base() % value_kinds), order)};
    if (version == 0) return e;
    std::mt19937 change = content(0, i, version);
    switch (change() % 10) {
      case 0: e.name += " v" + std::to_string(version); break;
      case 1: e.fields[0].value = field_value(static_cast<int>(change() % value_kinds), order); break;
      case 2: e.fields[1].value = field_value(static_cast<int>(change() % value_kinds), order); break;
      case 3: std::reverse(e.fields.begin(), e.fields.end()); break;
      case 4: std::reverse(e.tags.begin(), e.tags.end()); break;
      case 5: e.templateId = ""; break;
      case 6: e.fields[0].sourceOfTruth = domain::SourceOfTruth{"EXTERNAL", std::nullopt, "vault item"}; break;
      case 7:
        e.privacy = "SECRET";
        e.name += " (secret)";
        break;
      case 8: e.fields.push_back(field(id, 2, static_cast<int>(change() % value_kinds), order)); break;
      default: e.status = "ARCHIVED"; break;
    }
    return e;
  }

  domain::Relation relation(int j, int version) const {
    int source = j % entities;
    int target = (j * 3 + 1) % entities;
    if (target == source) target = (target + 1) % entities;
    domain::Relation r =
        collection::relation("r" + std::to_string(j), entity_id(source), "RELATED_TO", entity_id(target));
    r.type = j % 2 ? "USES" : "OWNS";
    if (version == 1) r.note = "";
    if (version == 2) r.note = "changed";
    if (version == 3) r.privacy = "SECRET";
    return r;
  }

  domain::Event event(int j, int version) const {
    domain::Event e;
    e.id = "v" + std::to_string(j);
    e.entityId = entity_id((j * 5) % entities);
    e.type = "RENEWAL";
    e.status = "UPCOMING";
    e.dueAt = "2027-01-01";
    if (version == 1) e.duePrecision = "day";
    if (version == 2) {
      e.dueAt.reset();
      e.status = "UNKNOWN";
    }
    if (version == 3) e.note = "";
    return e;
  }

  capture::Capture capture(int j, int version) const {
    std::string text = "captured text " + std::to_string(j);
    if (version == 1) text += " edited";
    if (version == 2) {
      text.clear();
      for (int k = 0; k < 90; ++k) text += "字";
    }
    if (version == 3) text = "";
    return collection::capture_record("c" + std::to_string(j), text, "DISMISSED");
  }

  capture::ProposalRecord proposal(int j, int version, std::mt19937& order) const {
    capture::ProposalRecord p;
    p.id = "p" + std::to_string(j);
    p.captureId = "c" + std::to_string(j % captures);
    p.status = "DISMISSED";
    capture::ProposedEntity item;
    item.ref = "new-1";
    item.name = "Proposed";
    item.type = "Account";
    item.status = "ACTIVE";
    item.evidence = "captured";
    item.attributes =
        object_of({{"count", version == 1 ? json::Value(2.0) : json::Value(2)}, {"note", "n"}}, order).as_object();
    p.content.entitiesToCreate = {item};
    p.provider = "model";
    p.createdAt = "2026-03-01T08:05:09+00:00";
    if (version == 2) p.baseRevision = 4;
    if (version == 3) p.undo = capture::ProposalUndo{5, {}, {{entity(j % entities, 1, order)}, {}, {}}};
    return p;
  }
};

// Which version each side holds of each id (-1: none).
struct Pick {
  std::mt19937 random;
  std::vector<int> versions(int count, int versions_per_id, bool always = false) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i) {
      int v = static_cast<int>(random() % static_cast<unsigned>(versions_per_id + 1)) - 1;
      out.push_back(always && v < 0 ? 0 : v);
    }
    return out;
  }
};

template <class Record>
void shuffle_with_duplicate(std::vector<Record>& list, std::mt19937& random, const Record* duplicate) {
  std::shuffle(list.begin(), list.end(), random);
  // A second record of an id already there, anywhere: the first one counts.
  if (duplicate) list.insert(list.begin() + static_cast<long>(random() % (list.size() + 1)), *duplicate);
}

struct Shape {
  bool proposals = false;     // proposal records, which mostly break the rules
  bool duplicates = false;    // now and then a second entity of an id
  bool every_entity = false;  // no side drops an entity, so relations hold
};

// One side of one seed: `pick` chooses a version of each id, `random` the
// record order, the member order and whether a duplicate id is added.
domain::Snapshot side(const World& w, std::mt19937& random, const Shape& shape) {
  Pick pick{std::mt19937(random())};
  domain::Snapshot s;
  s.revision = random() % 5;
  const auto ev = pick.versions(w.entities, 3, shape.every_entity), rv = pick.versions(w.relations, 4),
             vv = pick.versions(w.events, 4), cv = pick.versions(w.captures, 4), pv = pick.versions(w.proposals, 4);
  for (int i = 0; i < w.entities; ++i)
    if (ev[i] >= 0) s.entities.push_back(w.entity(i, ev[i], random));
  for (int j = 0; j < w.relations; ++j)
    if (rv[j] >= 0) s.relations.push_back(w.relation(j, rv[j]));
  for (int j = 0; j < w.events; ++j)
    if (vv[j] >= 0) s.events.push_back(w.event(j, vv[j]));
  for (int j = 0; j < w.captures; ++j)
    if (cv[j] >= 0) s.captures.push_back(w.capture(j, cv[j]));
  if (shape.proposals)
    for (int j = 0; j < w.proposals; ++j)
      if (pv[j] >= 0) s.proposals.push_back(w.proposal(j, pv[j], random));
  if (random() % 4 == 0) s.aiConfig = ai::AiConfig{"ollama", "http://127.0.0.1:11434", "m", "", "prompt"};

  const bool dup = shape.duplicates && !s.entities.empty() && random() % 2 == 0;
  domain::Entity again = dup ? w.entity(std::stoi(s.entities[0].id.substr(1)), 2, random) : domain::Entity{};
  shuffle_with_duplicate(s.entities, random, dup ? &again : nullptr);
  shuffle_with_duplicate<domain::Relation>(s.relations, random, nullptr);
  shuffle_with_duplicate<domain::Event>(s.events, random, nullptr);
  shuffle_with_duplicate<capture::Capture>(s.captures, random, nullptr);
  shuffle_with_duplicate<capture::ProposalRecord>(s.proposals, random, nullptr);
  return s;
}

void expect_same_merge(const domain::Snapshot& b, const domain::Snapshot& l, const domain::Snapshot& r,
                       const Strategy& strategy) {
  auto expected = json_view::merge(b, l, r, strategy);
  auto got = sync::merge(b, l, r, strategy);
  ASSERT_EQ(got.ok(), expected.ok());
  if (!expected.ok()) {
    EXPECT_EQ(got.message(), expected.message());
    return;
  }
  EXPECT_EQ(got->labels, expected->labels);
  EXPECT_TRUE(got->snapshot == expected->snapshot);
}

void expect_same_comparison(const domain::Snapshot& a, const domain::Snapshot& b) {
  auto expected = json_view::equal(a, b);
  auto got = sync::equal(a, b);
  ASSERT_EQ(got.ok(), expected.ok());
  if (expected.ok()) {
    EXPECT_EQ(*got, *expected);
  } else {
    EXPECT_EQ(got.message(), expected.message());
  }
}

TEST(MergeOnRecords, AgreesWithTheJsonViewMerge) {
  int valid = 0, fallback = 0, conflicts = 0, equal_pairs = 0;
  for (unsigned seed = 1; seed <= 400; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    World w{seed};
    std::mt19937 random(seed);
    const Shape shape{.proposals = seed % 3 == 0, .duplicates = seed % 5 == 0, .every_entity = seed % 2 == 0};
    domain::Snapshot base = seed % 7 == 0 ? domain::Snapshot{} : side(w, random, shape);
    domain::Snapshot local = side(w, random, shape);
    domain::Snapshot remote = side(w, random, shape);
    // Now and then the same changes on both sides, in another order.
    if (seed % 4 == 0) {
      remote = local;
      std::shuffle(remote.entities.begin(), remote.entities.end(), random);
      std::shuffle(remote.relations.begin(), remote.relations.end(), random);
    }
    for (const Strategy& strategy : strategies) {
      SCOPED_TRACE(strategy.value_or("no strategy"));
      expect_same_merge(base, local, remote, strategy);
      auto m = sync::merge(base, local, remote, strategy);
      ASSERT_TRUE(m.ok());
      const bool fell_back =
          !m->labels.empty() && m->labels.back().starts_with(std::string(sync::validation_label_prefix));
      (fell_back ? fallback : valid)++;
      conflicts += static_cast<int>(m->labels.size()) - (fell_back ? 1 : 0);
      for (const domain::Snapshot* other : {&local, &remote, &base}) {
        expect_same_comparison(m->snapshot, *other);
        equal_pairs += *sync::equal(m->snapshot, *other) ? 1 : 0;
      }
    }
    domain::Snapshot reordered = local;
    std::reverse(reordered.entities.begin(), reordered.entities.end());
    std::reverse(reordered.events.begin(), reordered.events.end());
    expect_same_comparison(local, reordered);
    expect_same_comparison(local, remote);
  }
  // The generated sides reach every way out: merged collections that pass
  // the snapshot rules and ones that do not, conflicts, equal results.
  EXPECT_GT(valid, 100);
  EXPECT_GT(fallback, 100);
  EXPECT_GT(conflicts, 1000);
  EXPECT_GT(equal_pairs, 100);
}

// Sides with mostly different ids: far more ids in all than on any one side.
TEST(MergeOnRecords, SidesWithFewIdsInCommon) {
  std::mt19937 order(3);
  auto range = [&](int from, int to, int version) {
    domain::Snapshot s;
    World w{11, to};
    for (int i = from; i < to; ++i) s.entities.push_back(w.entity(i, version, order));
    std::shuffle(s.entities.begin(), s.entities.end(), order);
    return s;
  };
  const domain::Snapshot base = range(0, 300, 0), local = range(250, 600, 1), remote = range(550, 1000, 0);
  for (const Strategy& strategy : strategies) expect_same_merge(base, local, remote, strategy);
  auto m = sync::merge(base, local, remote, std::nullopt);
  ASSERT_TRUE(m.ok());
  // 300..999, and of 250..299 those that the local side changed.
  EXPECT_GE(m->snapshot.entities.size(), 700u);
  EXPECT_TRUE(std::is_sorted(m->snapshot.entities.begin(), m->snapshot.entities.end(),
                             [](const auto& a, const auto& b) { return a.id < b.id; }));
}

// A number that cannot be written as JSON is each side's own failure, in
// the order base, local, remote; the comparison has one message for both.
TEST(MergeOnRecords, UnwritableNumbersAgreeWithTheJsonViewMerge) {
  auto with_value = [](json::Value v, bool in_proposal) {
    domain::Snapshot s = collection::with_entities({collection::entity("e1", "one")});
    domain::Field f = field("e1", 0, json::Array{1, json::Object()});
    if (in_proposal) {
      capture::ProposalRecord p;
      p.id = "p1";
      domain::Entity e = s.entities[0];
      f.value.as_array()[1].as_object().set("x", std::move(v));
      e.fields.push_back(f);
      p.undo = capture::ProposalUndo{1, {{e}, {}, {}}, {}};
      s.proposals.push_back(std::move(p));
    } else {
      f.value.as_array()[1].as_object().set("x", std::move(v));
      s.entities[0].fields.push_back(f);
    }
    return s;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const domain::Snapshot fine = with_value(2.5, false);
  for (bool in_proposal : {false, true}) {
    for (double bad : {nan, inf, -inf}) {
      SCOPED_TRACE(std::to_string(bad) + (in_proposal ? " in undo data" : " in a field"));
      const domain::Snapshot broken = with_value(bad, in_proposal);
      for (const Strategy& strategy : strategies) {
        expect_same_merge(broken, fine, fine, strategy);
        expect_same_merge(fine, broken, fine, strategy);
        expect_same_merge(fine, fine, broken, strategy);
        expect_same_merge(fine, broken, broken, strategy);
      }
      expect_same_comparison(broken, fine);
      expect_same_comparison(fine, broken);
      EXPECT_EQ(sync::merge(fine, broken, broken, std::nullopt).message(), "本机同步编码失败");
    }
  }
  // A proposed entity's attribute, too.
  domain::Snapshot proposed = fine;
  capture::ProposalRecord p;
  p.id = "p1";
  capture::ProposedEntity item;
  item.attributes.set("x", inf);
  p.content.entitiesToUpdate = {item};
  proposed.proposals = {p};
  expect_same_merge(fine, fine, proposed, std::nullopt);
  expect_same_comparison(proposed, fine);
  // The model settings are no part of the portable copy.
  domain::Snapshot settings = fine;
  settings.aiConfig = ai::AiConfig{"ollama", "http://127.0.0.1:11434", "m", "", "prompt"};
  expect_same_merge(settings, settings, settings, std::nullopt);
}

// Records that share an id within one collection (only a collection that
// breaks the snapshot rules has them) compare as a whole group, in any order.
TEST(EqualOnRecords, RecordsThatShareAnId) {
  auto rel = [](const char* note) {
    domain::Relation r = collection::relation("r1", "a", "RELATED_TO", "b");
    r.note = note;
    return r;
  };
  domain::Snapshot a, b;
  a.relations = {rel("x"), rel("y"), collection::relation("r0", "a", "RELATED_TO", "b")};
  b.relations = {rel("y"), collection::relation("r0", "a", "RELATED_TO", "b"), rel("x")};
  expect_same_comparison(a, b);
  EXPECT_TRUE(*sync::equal(a, b));
  b.relations[2] = rel("y");  // the same count of r1, other records
  expect_same_comparison(a, b);
  EXPECT_FALSE(*sync::equal(a, b));
  b.relations = {rel("y"), rel("x"), rel("x")};  // r0 replaced by another r1
  expect_same_comparison(a, b);
  EXPECT_FALSE(*sync::equal(a, b));
}

}  // namespace
