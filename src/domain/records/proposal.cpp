// JSON forms of a proposal and its items.

#include "domain/records/proposal.h"

#include <array>
#include <utility>

#include "json/record_form.h"

namespace capture {

namespace {

using json::form::members;

constexpr std::array<std::string_view, 10> entity_keys{"ref",        "id",    "expectedUpdatedAt", "name",
                                                       "type",       "status", "attributes",       "notes",
                                                       "evidence",   "attributesToRemove"};
constexpr std::array<std::string_view, 5> relation_keys{"from", "to", "type", "note", "evidence"};
constexpr std::array<std::string_view, 7> event_keys{"entityRef", "type", "dueAt",   "precision",
                                                     "policy",    "note", "evidence"};
constexpr std::array<std::string_view, 3> removal_keys{"id", "expectedUpdatedAt", "evidence"};
constexpr std::array<std::string_view, 8> proposal_keys{
    "entitiesToCreate", "entitiesToUpdate", "relationsToCreate", "eventsToCreate",
    "uncertainty",      "entitiesToDelete", "relationsToDelete", "eventsToDelete"};

template <class T, class F>
void write_list(json::Writer& w, const std::vector<T>& items, F&& write_one) {
  w.begin_array();
  for (const auto& item : items) write_one(w, item);
  w.end_array();
}

template <class T>
json::Value list_value(const std::vector<T>& items) {
  json::Array a;
  a.reserve(items.size());
  for (const auto& item : items) a.push_back(to_value(item));
  return a;
}

}  // namespace

ProposedEntity read_proposed_entity(json::Reader& r) {
  ProposedEntity e;
  json::form::read(r, entity_keys, members<10>({3, 4, 5, 6, 7, 8}), 9, [&](std::size_t i) {
    switch (i) {
      case 0: e.ref = json::form::optional_text(r); break;
      case 1: e.id = json::form::optional_text(r); break;
      case 2: e.expectedUpdatedAt = json::form::optional_text(r); break;
      case 3: e.name = r.string(); break;
      case 4: e.type = r.string(); break;
      case 5: e.status = r.string(); break;
      case 6: {
        if (r.peek() != json::Token::Object) throw json::Error("attributes must be an object");
        json::Value v = r.value();
        e.attributes = std::move(v.as_object());
        break;
      }
      case 7: e.notes = r.string(); break;
      case 8: e.evidence = r.string(); break;
      case 9: e.attributesToRemove = r.strings(); break;
    }
  });
  return e;
}

ProposedRelation read_proposed_relation(json::Reader& r) {
  ProposedRelation rel;
  json::form::read(r, relation_keys, members<5>({0, 1, 2, 3, 4}), 5, [&](std::size_t i) {
    switch (i) {
      case 0: rel.from = r.string(); break;
      case 1: rel.to = r.string(); break;
      case 2: rel.type = r.string(); break;
      case 3: rel.note = r.string(); break;
      case 4: rel.evidence = r.string(); break;
    }
  });
  return rel;
}

ProposedEvent read_proposed_event(json::Reader& r) {
  ProposedEvent e;
  json::form::read(r, event_keys, members<7>({0, 1, 2, 3, 4, 5, 6}), 7, [&](std::size_t i) {
    switch (i) {
      case 0: e.entityRef = r.string(); break;
      case 1: e.type = r.string(); break;
      case 2: e.dueAt = r.string(); break;
      case 3: e.precision = r.string(); break;
      case 4: e.policy = r.string(); break;
      case 5: e.note = r.string(); break;
      case 6: e.evidence = r.string(); break;
    }
  });
  return e;
}

ProposedRemoval read_proposed_removal(json::Reader& r) {
  ProposedRemoval rm;
  json::form::read(r, removal_keys, members<3>({0, 2}), 3, [&](std::size_t i) {
    switch (i) {
      case 0: rm.id = r.string(); break;
      case 1: rm.expectedUpdatedAt = json::form::optional_text(r); break;
      case 2: rm.evidence = r.string(); break;
    }
  });
  return rm;
}

Proposal read_proposal(json::Reader& r) {
  Proposal p;
  auto entity = [](json::Reader& rr) { return read_proposed_entity(rr); };
  auto removal = [](json::Reader& rr) { return read_proposed_removal(rr); };
  json::form::read(r, proposal_keys, members<8>({0, 1, 2, 3, 4}), 5, [&](std::size_t i) {
    switch (i) {
      case 0: p.entitiesToCreate = json::form::list(r, entity); break;
      case 1: p.entitiesToUpdate = json::form::list(r, entity); break;
      case 2:
        p.relationsToCreate = json::form::list(r, [](json::Reader& rr) { return read_proposed_relation(rr); });
        break;
      case 3: p.eventsToCreate = json::form::list(r, [](json::Reader& rr) { return read_proposed_event(rr); }); break;
      case 4: p.uncertainty = r.strings(); break;
      case 5: p.entitiesToDelete = json::form::list(r, removal); break;
      case 6: p.relationsToDelete = json::form::list(r, removal); break;
      case 7: p.eventsToDelete = json::form::list(r, removal); break;
    }
  });
  return p;
}

void write(json::Writer& w, const ProposedEntity& e) {
  w.begin_object();
  if (e.ref) {
    w.key("ref");
    w.string(*e.ref);
  }
  if (e.id) {
    w.key("id");
    w.string(*e.id);
  }
  if (e.expectedUpdatedAt) {
    w.key("expectedUpdatedAt");
    w.string(*e.expectedUpdatedAt);
  }
  w.key("name");
  w.string(e.name);
  w.key("type");
  w.string(e.type);
  w.key("status");
  w.string(e.status);
  w.key("attributes");
  w.begin_object();
  for (const auto& m : e.attributes) {
    w.key(m.key);
    w.value(m.value);
  }
  w.end_object();
  w.key("notes");
  w.string(e.notes);
  w.key("evidence");
  w.string(e.evidence);
  if (!e.attributesToRemove.empty()) {
    w.key("attributesToRemove");
    json::form::texts(w, e.attributesToRemove);
  }
  w.end_object();
}

void write(json::Writer& w, const ProposedRelation& r) {
  w.begin_object();
  w.key("from");
  w.string(r.from);
  w.key("to");
  w.string(r.to);
  w.key("type");
  w.string(r.type);
  w.key("note");
  w.string(r.note);
  w.key("evidence");
  w.string(r.evidence);
  w.end_object();
}

void write(json::Writer& w, const ProposedEvent& e) {
  w.begin_object();
  w.key("entityRef");
  w.string(e.entityRef);
  w.key("type");
  w.string(e.type);
  w.key("dueAt");
  w.string(e.dueAt);
  w.key("precision");
  w.string(e.precision);
  w.key("policy");
  w.string(e.policy);
  w.key("note");
  w.string(e.note);
  w.key("evidence");
  w.string(e.evidence);
  w.end_object();
}

void write(json::Writer& w, const ProposedRemoval& r) {
  w.begin_object();
  w.key("id");
  w.string(r.id);
  if (r.expectedUpdatedAt) {
    w.key("expectedUpdatedAt");
    w.string(*r.expectedUpdatedAt);
  }
  w.key("evidence");
  w.string(r.evidence);
  w.end_object();
}

void write(json::Writer& w, const Proposal& p) {
  auto one = [](json::Writer& ww, const auto& item) { write(ww, item); };
  w.begin_object();
  w.key("entitiesToCreate");
  write_list(w, p.entitiesToCreate, one);
  w.key("entitiesToUpdate");
  write_list(w, p.entitiesToUpdate, one);
  w.key("relationsToCreate");
  write_list(w, p.relationsToCreate, one);
  w.key("eventsToCreate");
  write_list(w, p.eventsToCreate, one);
  w.key("uncertainty");
  json::form::texts(w, p.uncertainty);
  if (!p.entitiesToDelete.empty()) {
    w.key("entitiesToDelete");
    write_list(w, p.entitiesToDelete, one);
  }
  if (!p.relationsToDelete.empty()) {
    w.key("relationsToDelete");
    write_list(w, p.relationsToDelete, one);
  }
  if (!p.eventsToDelete.empty()) {
    w.key("eventsToDelete");
    write_list(w, p.eventsToDelete, one);
  }
  w.end_object();
}

json::Value to_value(const ProposedEntity& e) {
  json::Object o;
  if (e.ref) o.set("ref", *e.ref);
  if (e.id) o.set("id", *e.id);
  if (e.expectedUpdatedAt) o.set("expectedUpdatedAt", *e.expectedUpdatedAt);
  o.set("name", e.name);
  o.set("type", e.type);
  o.set("status", e.status);
  o.set("attributes", e.attributes);
  o.set("notes", e.notes);
  o.set("evidence", e.evidence);
  if (!e.attributesToRemove.empty()) o.set("attributesToRemove", json::form::texts_value(e.attributesToRemove));
  return o;
}

json::Value to_value(const ProposedRelation& r) {
  json::Object o;
  o.set("from", r.from);
  o.set("to", r.to);
  o.set("type", r.type);
  o.set("note", r.note);
  o.set("evidence", r.evidence);
  return o;
}

json::Value to_value(const ProposedEvent& e) {
  json::Object o;
  o.set("entityRef", e.entityRef);
  o.set("type", e.type);
  o.set("dueAt", e.dueAt);
  o.set("precision", e.precision);
  o.set("policy", e.policy);
  o.set("note", e.note);
  o.set("evidence", e.evidence);
  return o;
}

json::Value to_value(const ProposedRemoval& r) {
  json::Object o;
  o.set("id", r.id);
  if (r.expectedUpdatedAt) o.set("expectedUpdatedAt", *r.expectedUpdatedAt);
  o.set("evidence", r.evidence);
  return o;
}

json::Value to_value(const Proposal& p) {
  json::Object o;
  o.set("entitiesToCreate", list_value(p.entitiesToCreate));
  o.set("entitiesToUpdate", list_value(p.entitiesToUpdate));
  o.set("relationsToCreate", list_value(p.relationsToCreate));
  o.set("eventsToCreate", list_value(p.eventsToCreate));
  o.set("uncertainty", json::form::texts_value(p.uncertainty));
  if (!p.entitiesToDelete.empty()) o.set("entitiesToDelete", list_value(p.entitiesToDelete));
  if (!p.relationsToDelete.empty()) o.set("relationsToDelete", list_value(p.relationsToDelete));
  if (!p.eventsToDelete.empty()) o.set("eventsToDelete", list_value(p.eventsToDelete));
  return o;
}

std::string write_compact(const Proposal& p) {
  std::string out;
  json::Writer w(out);
  write(w, p);
  return out;
}

std::optional<Proposal> read_proposal(const json::Value& v) {
  return json::read_value(v, [](json::Reader& r) { return read_proposal(r); });
}

std::optional<Proposal> read_proposal(std::string_view bytes) {
  return json::read_document(bytes, [](json::Reader& r) { return read_proposal(r); });
}

}  // namespace capture
