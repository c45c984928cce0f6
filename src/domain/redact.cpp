// The redacted copy of the collection for a shared export.

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "domain/records/ids.h"
#include "domain/records/snapshot.h"

namespace domain {

namespace {

// Builds the placeholder that replaces a PRIVATE field's value when masking: null for "json",
// false for "boolean", 0 for "number", and an empty string for any other type. Each of these still
// passes value_fits for its type, since "date" and "url" accept the empty string.
json::Value masked_value(std::string_view valueType) {
  if (valueType == "json") return json::Value(nullptr);
  if (valueType == "boolean") return json::Value(false);
  if (valueType == "number") return json::Value(0);
  return json::Value("");
}

}  // namespace

Snapshot Snapshot::redacted(const Snapshot& snapshot, bool mask) {
  Snapshot copy;
  copy.revision = snapshot.revision;

  // Holds views into the source snapshot's entity ids. It is used to drop relations and events
  // that touch a SECRET entity.
  std::unordered_set<std::string_view> secret;
  for (const Entity& e : snapshot.entities)
    if (e.privacy == "SECRET") secret.insert(e.id);

  // Counts only kept entities, PUBLIC ones included. For example, with [PUBLIC, SECRET, PRIVATE],
  // the PRIVATE entity becomes "Asset 2".
  std::size_t number = 0;
  for (const Entity& original : snapshot.entities) {
    if (original.privacy == "SECRET") continue;
    ++number;
    Entity e = original;
    if (mask && e.privacy != "PUBLIC") {
      e.name = "Asset " + std::to_string(number);
      e.tags.clear();
    }
    std::erase_if(e.fields, [](const Field& f) { return f.privacy == "SECRET"; });
    for (Field& f : e.fields) {
      // The source of truth is removed from every kept field, whether or not mask is set.
      f.sourceOfTruth.reset();
      if (mask && f.privacy == "PRIVATE") {
        f.value = masked_value(f.valueType);
        f.searchable = false;
      }
    }
    copy.entities.push_back(std::move(e));
  }

  for (const Relation& r : snapshot.relations) {
    if (r.privacy == "SECRET" || secret.contains(r.sourceId) || secret.contains(r.targetId)) continue;
    copy.relations.push_back(r);
  }
  // With mask, events are left out entirely and notes on PRIVATE relations are cleared. Without
  // mask, only events of SECRET entities are dropped.
  if (mask) {
    for (Relation& r : copy.relations)
      if (r.privacy == "PRIVATE") r.note.reset();
  } else {
    for (const Event& e : snapshot.events)
      if (!secret.contains(e.entityId)) copy.events.push_back(e);
  }

  // Fresh ids; relation ends and events follow their entities.
  std::unordered_map<std::string, std::string> renamed;
  // Relations and events that reference a SECRET entity are already gone. So when every reference
  // names an existing entity, each at() below finds its old id.
  renamed.reserve(copy.entities.size());
  for (Entity& e : copy.entities) {
    std::string fresh = id();
    renamed.emplace(e.id, fresh);
    e.id = fresh;
    for (Field& f : e.fields) {
      f.id = id();
      f.entityId = e.id;
    }
  }
  for (Relation& r : copy.relations) {
    r.id = id();
    r.sourceId = renamed.at(r.sourceId);
    r.targetId = renamed.at(r.targetId);
  }
  for (Event& e : copy.events) {
    e.id = id();
    e.entityId = renamed.at(e.entityId);
  }
  return copy;
}

}  // namespace domain
