// Reading an export file, and counting what its import would bring.

#include "domain/import.h"

#include <string_view>
#include <unordered_set>

#include "domain/records/snapshot_json.h"
#include "domain/relation_key.h"

namespace domain {

// Checks run in this order: size before any parsing, then the JSON form, then format and version,
// then `Snapshot::validate`. The first failing check gives the only message.
core::Outcome<Snapshot> parse_import(std::string_view text) {
  if (text.size() > max_import_bytes) return core::fail("导入文件超过 32 MiB");
  std::optional<VarnelFile> file = read_varnel_file(text);
  if (!file) return core::fail("不是有效 Varnel JSON；请检查文件格式");
  if (file->format != varnel_format || file->version != varnel_version) return core::fail("不支持的 Varnel 文件版本");
  if (auto m = Snapshot::validate(file->snapshot)) return core::fail(*m);
  return std::move(file->snapshot);
}

// Every set views the id strings of `current`, which must not change while this runs. One pass
// over `current` builds the sets and one pass over `imported` probes them.
ImportCounts count_import(const Snapshot& current, const Snapshot& imported) {
  ImportCounts counts;
  counts.entityCount = imported.entities.size();
  counts.relationCount = imported.relations.size();
  counts.eventCount = imported.events.size();

  std::unordered_set<std::string_view> entity_ids;
  entity_ids.reserve(current.entities.size());
  for (const auto& e : current.entities) entity_ids.insert(e.id);
  // Imported ids are never added to the set, so two imported entities sharing an id each count
  // only against current entities, not against each other.
  for (const auto& e : imported.entities)
    if (entity_ids.contains(e.id)) ++counts.duplicateEntityCount;

  std::unordered_set<std::string_view> event_ids;
  event_ids.reserve(current.events.size());
  for (const auto& e : current.events) event_ids.insert(e.id);
  for (const auto& e : imported.events)
    if (event_ids.contains(e.id)) ++counts.duplicateEventCount;

  std::unordered_set<std::string_view> relation_ids;
  std::unordered_set<RelationKey, RelationKeyHash> triples;
  relation_ids.reserve(current.relations.size());
  triples.reserve(current.relations.size());
  for (const auto& r : current.relations) {
    relation_ids.insert(r.id);
    triples.insert(RelationKey::of(r));
  }
  // A relation whose id and triple both match counts once, because both tests sit in one
  // condition.
  for (const auto& r : imported.relations)
    if (relation_ids.contains(r.id) || triples.contains(RelationKey::of(r))) ++counts.duplicateRelationCount;

  return counts;
}

}  // namespace domain
