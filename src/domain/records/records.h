#pragma once
// The records of the collection: entities with their fields, relations and
// events. Plain values; copying one copies every member.

#include <optional>
#include <string>
#include <vector>

#include "json/value.h"

namespace domain {

// Where a field's real value is kept ("VARNEL" or "EXTERNAL"); a credential
// is kept only as a reference to an outside password manager.
struct SourceOfTruth {
  std::string kind;
  std::optional<std::string> provider;
  std::optional<std::string> reference;

  friend bool operator==(const SourceOfTruth&, const SourceOfTruth&) = default;
};

// One attribute of an entity.
struct Field {
  std::string id;
  std::string entityId;
  std::string key;
  std::string valueType;  // "text", "number", "date", "url", "boolean", "json"
  json::Value value;      // any JSON value, null included
  std::string privacy;    // "PUBLIC", "PRIVATE", "SECRET"
  bool searchable = false;
  std::optional<SourceOfTruth> sourceOfTruth;

  friend bool operator==(const Field&, const Field&) = default;
};

// One kept thing.
struct Entity {
  std::string id;
  std::string name;
  std::optional<std::string> templateId;
  std::string category;
  std::string status;  // "ACTIVE", "PLANNED", "ARCHIVED", "INACTIVE", "NEEDS_REVIEW"
  std::string privacy;
  std::vector<std::string> tags;
  std::vector<Field> fields;
  std::string createdAt;
  std::string updatedAt;

  static Entity clone(const Entity& e) { return e; }
  friend bool operator==(const Entity&, const Entity&) = default;
};

// A directed, typed link between two entities.
struct Relation {
  std::string id;
  std::string sourceId;
  std::string type;
  std::string targetId;
  std::optional<std::string> note;
  std::string privacy;
  std::string createdAt;

  static Relation clone(const Relation& r) { return r; }
  friend bool operator==(const Relation&, const Relation&) = default;
};

// A dated item of an entity.
struct Event {
  std::string id;
  std::string entityId;
  std::string type;
  std::optional<std::string> dueAt;
  std::optional<std::string> duePrecision;  // "day", "month", "year", "unknown"
  std::optional<std::string> recurrence;    // "monthly", "yearly"
  std::optional<std::string> policy;
  std::string status;
  std::optional<std::string> note;

  static Event clone(const Event& e) { return e; }
  friend bool operator==(const Event&, const Event&) = default;
};

// Removes, in place and keeping the order of the rest, every entity whose id
// is in `ids` (any set of texts with `contains`).
template <class Set>
void drop_entities_by_id(std::vector<Entity>& entities, const Set& ids) {
  std::erase_if(entities, [&](const Entity& e) { return ids.contains(e.id); });
}

}  // namespace domain
