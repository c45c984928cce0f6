// Adding an imported collection to the current one. Records are matched by
// id (and relations also by source, type and target) through hash indexes,
// so a merge is linear in the sizes of both collections.

#include <cstddef>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "domain/records/records_json.h"
#include "domain/records/snapshot.h"
#include "domain/relation_key.h"

namespace domain {

namespace {

// Id of a record -> its position in the result. The keys view the strings of
// the two (unchanged) inputs, never those of the growing result.
using IdIndex = std::unordered_map<std::string_view, std::size_t>;

template <class T>
IdIndex index_of(const std::vector<T>& records, std::size_t extra) {
  IdIndex index;
  index.reserve(records.size() + extra);
  // The first record with an id is the one a search in list order finds.
  for (std::size_t i = 0; i < records.size(); ++i) index.emplace(records[i].id, i);
  return index;
}

// Appends the incoming records that the result has no record of that id for;
// a same-id record must be equal as a JSON value.
template <class T>
core::Check merge_by_id(std::vector<T>& result, const std::vector<T>& current, const std::vector<T>& incoming,
                        const char* conflict) {
  IdIndex index = index_of(current, incoming.size());
  result.reserve(current.size() + incoming.size());
  for (const T& record : incoming) {
    auto found = index.find(record.id);
    if (found != index.end()) {
      if (!(to_value(result[found->second]) == to_value(record))) return conflict;
      continue;
    }
    index.emplace(record.id, result.size());
    result.push_back(record);
  }
  return std::nullopt;
}

}  // namespace

core::Outcome<Snapshot> Snapshot::merge(const Snapshot& current, const Snapshot& incoming) {
  if (auto m = validate(incoming)) return core::fail(*m);

  Snapshot result = current;

  if (auto m = merge_by_id(result.entities, current.entities, incoming.entities,
                           "导入 ID 与现有数据冲突；请先备份或导入空库"))
    return core::fail(*m);

  {
    IdIndex index = index_of(current.relations, incoming.relations.size());
    std::unordered_set<RelationKey, RelationKeyHash> triples;
    triples.reserve(current.relations.size() + incoming.relations.size());
    for (const Relation& r : current.relations) triples.insert(RelationKey::of(r));
    result.relations.reserve(current.relations.size() + incoming.relations.size());
    for (const Relation& r : incoming.relations) {
      auto found = index.find(r.id);
      if (found != index.end()) {
        if (!(to_value(result.relations[found->second]) == to_value(r))) return core::fail("导入关系 ID 冲突");
        continue;
      }
      if (!triples.insert(RelationKey::of(r)).second) continue;
      index.emplace(r.id, result.relations.size());
      result.relations.push_back(r);
    }
  }

  if (auto m = merge_by_id(result.events, current.events, incoming.events, "导入事件 ID 冲突")) return core::fail(*m);

  if (auto m = validate(result)) return core::fail(*m);
  return result;
}

}  // namespace domain
