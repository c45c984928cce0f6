#pragma once
// A change proposal for one capture and its item records, with their JSON
// forms.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"

namespace capture {

// A new entity (with `ref`) or a change to an existing one (with `id` and
// `expectedUpdatedAt`).
struct ProposedEntity {
  std::optional<std::string> ref;
  std::optional<std::string> id;
  std::optional<std::string> expectedUpdatedAt;
  std::string name;
  std::string type;
  std::string status;
  json::Object attributes;  // keys sorted, each once
  std::string notes;
  std::string evidence;
  std::vector<std::string> attributesToRemove;

  friend bool operator==(const ProposedEntity&, const ProposedEntity&) = default;
};

// A relation to create; `from` and `to` are a `ref` of a new entity or the id
// of an existing one.
struct ProposedRelation {
  std::string from;
  std::string to;
  std::string type;
  std::string note;
  std::string evidence;

  friend bool operator==(const ProposedRelation&, const ProposedRelation&) = default;
};

// An event to create. `precision` is "day", "month", "year" or "unknown".
struct ProposedEvent {
  std::string entityRef;
  std::string type;
  std::string dueAt;
  std::string precision;
  std::string policy;
  std::string note;
  std::string evidence;

  friend bool operator==(const ProposedEvent&, const ProposedEvent&) = default;
};

// An existing entity, relation or event to delete.
struct ProposedRemoval {
  std::string id;
  std::optional<std::string> expectedUpdatedAt;
  std::string evidence;

  friend bool operator==(const ProposedRemoval&, const ProposedRemoval&) = default;
};

struct Proposal {
  std::vector<ProposedEntity> entitiesToCreate;
  std::vector<ProposedEntity> entitiesToUpdate;
  std::vector<ProposedRelation> relationsToCreate;
  std::vector<ProposedEvent> eventsToCreate;
  std::vector<std::string> uncertainty;
  std::vector<ProposedRemoval> entitiesToDelete;
  std::vector<ProposedRemoval> relationsToDelete;
  std::vector<ProposedRemoval> eventsToDelete;

  friend bool operator==(const Proposal&, const Proposal&) = default;
};

// Readers: object form or array form; throw json::Error.
ProposedEntity read_proposed_entity(json::Reader& r);
ProposedRelation read_proposed_relation(json::Reader& r);
ProposedEvent read_proposed_event(json::Reader& r);
ProposedRemoval read_proposed_removal(json::Reader& r);
Proposal read_proposal(json::Reader& r);

// Writers: declaration order; left out are absent `ref`, `id`,
// `expectedUpdatedAt`, an empty `attributesToRemove` and empty deletion lists.
void write(json::Writer& w, const ProposedEntity& e);
void write(json::Writer& w, const ProposedRelation& r);
void write(json::Writer& w, const ProposedEvent& e);
void write(json::Writer& w, const ProposedRemoval& r);
void write(json::Writer& w, const Proposal& p);

json::Value to_value(const ProposedEntity& e);
json::Value to_value(const ProposedRelation& r);
json::Value to_value(const ProposedEvent& e);
json::Value to_value(const ProposedRemoval& r);
json::Value to_value(const Proposal& p);

// Compact text in sorted key order (the text of the generic value).
void write_sorted(json::Writer& w, const ProposedEntity& e);
void write_sorted(json::Writer& w, const ProposedRelation& r);
void write_sorted(json::Writer& w, const ProposedEvent& e);
void write_sorted(json::Writer& w, const ProposedRemoval& r);
void write_sorted(json::Writer& w, const Proposal& p);

std::string write_compact(const Proposal& p);

// The command argument "content" (a generic value) and whole documents.
std::optional<Proposal> read_proposal(const json::Value& v);
std::optional<Proposal> read_proposal(std::string_view bytes);
inline std::optional<Proposal> read_proposal(const std::string& bytes) {
  return read_proposal(std::string_view(bytes));
}

}  // namespace capture
