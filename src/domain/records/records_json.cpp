// JSON forms of entities, fields, sources of truth, relations and events.

#include "domain/records/records_json.h"

#include <array>
#include <string_view>
#include <utility>

#include "domain/records/ids.h"
#include "json/record_form.h"

namespace domain {
namespace form = json::form;
}  // namespace domain

namespace domain {

namespace {

using form::members;

constexpr std::array<std::string_view, 3> source_keys{"kind", "provider", "reference"};
constexpr std::array<std::string_view, 8> field_keys{"id",      "entityId",   "key",          "valueType",
                                                     "value",   "privacy",    "searchable",   "sourceOfTruth"};
constexpr std::array<std::string_view, 10> entity_keys{"id",      "name", "templateId", "category",  "status",
                                                       "privacy", "tags", "fields",     "createdAt", "updatedAt"};
constexpr std::array<std::string_view, 7> relation_keys{"id",   "sourceId", "type",     "targetId",
                                                        "note", "privacy",  "createdAt"};
constexpr std::array<std::string_view, 9> event_keys{"id",         "entityId", "type",   "dueAt", "duePrecision",
                                                     "recurrence", "policy",   "status", "note"};

// Entry points over a whole document or a generic value.
template <class F>
auto from_bytes(std::string_view bytes, F read) {
  return json::read_document(bytes, read);
}

template <class F>
auto from_value(const json::Value& v, F read) {
  return json::read_value(v, read);
}

template <class T>
std::string compact(const T& record) {
  std::string out;
  json::Writer w(out);
  write(w, record);
  return out;
}

}  // namespace

SourceOfTruth read_source_of_truth(json::Reader& r) {
  SourceOfTruth s;
  form::read(r, source_keys, members<3>({0}), 3, [&](std::size_t i) {
    switch (i) {
      case 0: s.kind = r.string(); break;
      case 1: s.provider = form::optional_text(r); break;
      case 2: s.reference = form::optional_text(r); break;
    }
  });
  return s;
}

Field read_field(json::Reader& r) {
  Field f;
  auto met = form::read(r, field_keys, members<8>({0, 1, 2, 3, 4}), 5, [&](std::size_t i) {
    switch (i) {
      case 0: f.id = r.string(); break;
      case 1: f.entityId = r.string(); break;
      case 2: f.key = r.string(); break;
      case 3: f.valueType = r.string(); break;
      case 4: f.value = r.value(); break;
      case 5: f.privacy = r.string(); break;
      case 6: f.searchable = r.boolean(); break;
      case 7:
        if (r.peek() == json::Token::Null) {
          r.null();
        } else {
          f.sourceOfTruth = read_source_of_truth(r);
        }
        break;
    }
  });
  if (!met[5]) f.privacy = private_();
  return f;
}

Entity read_entity(json::Reader& r) {
  Entity e;
  auto met = form::read(r, entity_keys, members<10>({0, 1}), 3, [&](std::size_t i) {
    switch (i) {
      case 0: e.id = r.string(); break;
      case 1: e.name = r.string(); break;
      case 2: e.templateId = form::optional_text(r); break;
      case 3: e.category = r.string(); break;
      case 4: e.status = r.string(); break;
      case 5: e.privacy = r.string(); break;
      case 6: e.tags = r.strings(); break;
      case 7: e.fields = form::list(r, [](json::Reader& rr) { return read_field(rr); }); break;
      case 8: e.createdAt = r.string(); break;
      case 9: e.updatedAt = r.string(); break;
    }
  });
  if (!met[4]) e.status = active();
  if (!met[5]) e.privacy = private_();
  if (!met[8]) e.createdAt = now();
  if (!met[9]) e.updatedAt = now();
  return e;
}

Relation read_relation(json::Reader& r) {
  Relation rel;
  auto met = form::read(r, relation_keys, members<7>({0, 1, 2, 3}), 5, [&](std::size_t i) {
    switch (i) {
      case 0: rel.id = r.string(); break;
      case 1: rel.sourceId = r.string(); break;
      case 2: rel.type = r.string(); break;
      case 3: rel.targetId = r.string(); break;
      case 4: rel.note = form::optional_text(r); break;
      case 5: rel.privacy = r.string(); break;
      case 6: rel.createdAt = r.string(); break;
    }
  });
  if (!met[5]) rel.privacy = private_();
  if (!met[6]) rel.createdAt = now();
  return rel;
}

Event read_event(json::Reader& r) {
  Event e;
  form::read(r, event_keys, members<9>({0, 1, 2, 7}), 9, [&](std::size_t i) {
    switch (i) {
      case 0: e.id = r.string(); break;
      case 1: e.entityId = r.string(); break;
      case 2: e.type = r.string(); break;
      case 3: e.dueAt = form::optional_text(r); break;
      case 4: e.duePrecision = form::optional_text(r); break;
      case 5: e.recurrence = form::optional_text(r); break;
      case 6: e.policy = form::optional_text(r); break;
      case 7: e.status = r.string(); break;
      case 8: e.note = form::optional_text(r); break;
    }
  });
  return e;
}

void write(json::Writer& w, const SourceOfTruth& s) {
  w.begin_object();
  w.key("kind");
  w.string(s.kind);
  w.key("provider");
  form::optional_text(w, s.provider);
  w.key("reference");
  form::optional_text(w, s.reference);
  w.end_object();
}

void write(json::Writer& w, const Field& f) {
  w.begin_object();
  w.key("id");
  w.string(f.id);
  w.key("entityId");
  w.string(f.entityId);
  w.key("key");
  w.string(f.key);
  w.key("valueType");
  w.string(f.valueType);
  w.key("value");
  w.value(f.value);
  w.key("privacy");
  w.string(f.privacy);
  w.key("searchable");
  w.boolean(f.searchable);
  if (f.sourceOfTruth) {
    w.key("sourceOfTruth");
    write(w, *f.sourceOfTruth);
  }
  w.end_object();
}

void write(json::Writer& w, const Entity& e) {
  w.begin_object();
  w.key("id");
  w.string(e.id);
  w.key("name");
  w.string(e.name);
  w.key("templateId");
  form::optional_text(w, e.templateId);
  w.key("category");
  w.string(e.category);
  w.key("status");
  w.string(e.status);
  w.key("privacy");
  w.string(e.privacy);
  w.key("tags");
  form::texts(w, e.tags);
  w.key("fields");
  w.begin_array();
  for (const auto& f : e.fields) write(w, f);
  w.end_array();
  w.key("createdAt");
  w.string(e.createdAt);
  w.key("updatedAt");
  w.string(e.updatedAt);
  w.end_object();
}

void write(json::Writer& w, const Relation& r) {
  w.begin_object();
  w.key("id");
  w.string(r.id);
  w.key("sourceId");
  w.string(r.sourceId);
  w.key("type");
  w.string(r.type);
  w.key("targetId");
  w.string(r.targetId);
  w.key("note");
  form::optional_text(w, r.note);
  w.key("privacy");
  w.string(r.privacy);
  w.key("createdAt");
  w.string(r.createdAt);
  w.end_object();
}

void write(json::Writer& w, const Event& e) {
  w.begin_object();
  w.key("id");
  w.string(e.id);
  w.key("entityId");
  w.string(e.entityId);
  w.key("type");
  w.string(e.type);
  w.key("dueAt");
  form::optional_text(w, e.dueAt);
  if (e.duePrecision) {
    w.key("duePrecision");
    w.string(*e.duePrecision);
  }
  w.key("recurrence");
  form::optional_text(w, e.recurrence);
  w.key("policy");
  form::optional_text(w, e.policy);
  w.key("status");
  w.string(e.status);
  w.key("note");
  form::optional_text(w, e.note);
  w.end_object();
}

json::Value to_value(const SourceOfTruth& s) {
  json::Object o;
  o.set("kind", s.kind);
  o.set("provider", form::optional_value(s.provider));
  o.set("reference", form::optional_value(s.reference));
  return o;
}

json::Value to_value(const Field& f) {
  json::Object o;
  o.set("id", f.id);
  o.set("entityId", f.entityId);
  o.set("key", f.key);
  o.set("valueType", f.valueType);
  o.set("value", f.value);
  o.set("privacy", f.privacy);
  o.set("searchable", f.searchable);
  if (f.sourceOfTruth) o.set("sourceOfTruth", to_value(*f.sourceOfTruth));
  return o;
}

json::Value to_value(const Entity& e) {
  json::Object o;
  o.set("id", e.id);
  o.set("name", e.name);
  o.set("templateId", form::optional_value(e.templateId));
  o.set("category", e.category);
  o.set("status", e.status);
  o.set("privacy", e.privacy);
  o.set("tags", form::texts_value(e.tags));
  json::Array fields;
  fields.reserve(e.fields.size());
  for (const auto& f : e.fields) fields.push_back(to_value(f));
  o.set("fields", std::move(fields));
  o.set("createdAt", e.createdAt);
  o.set("updatedAt", e.updatedAt);
  return o;
}

json::Value to_value(const Relation& r) {
  json::Object o;
  o.set("id", r.id);
  o.set("sourceId", r.sourceId);
  o.set("type", r.type);
  o.set("targetId", r.targetId);
  o.set("note", form::optional_value(r.note));
  o.set("privacy", r.privacy);
  o.set("createdAt", r.createdAt);
  return o;
}

json::Value to_value(const Event& e) {
  json::Object o;
  o.set("id", e.id);
  o.set("entityId", e.entityId);
  o.set("type", e.type);
  o.set("dueAt", form::optional_value(e.dueAt));
  if (e.duePrecision) o.set("duePrecision", *e.duePrecision);
  o.set("recurrence", form::optional_value(e.recurrence));
  o.set("policy", form::optional_value(e.policy));
  o.set("status", e.status);
  o.set("note", form::optional_value(e.note));
  return o;
}

std::string write_compact(const SourceOfTruth& s) { return compact(s); }
std::string write_compact(const Field& f) { return compact(f); }
std::string write_compact(const Entity& e) { return compact(e); }
std::string write_compact(const Relation& r) { return compact(r); }
std::string write_compact(const Event& e) { return compact(e); }

std::optional<SourceOfTruth> read_source_of_truth(std::string_view bytes) {
  return from_bytes(bytes, [](json::Reader& r) { return read_source_of_truth(r); });
}
std::optional<SourceOfTruth> read_source_of_truth(const json::Value& v) {
  return from_value(v, [](json::Reader& r) { return read_source_of_truth(r); });
}
std::optional<Field> read_field(std::string_view bytes) {
  return from_bytes(bytes, [](json::Reader& r) { return read_field(r); });
}
std::optional<Field> read_field(const json::Value& v) {
  return from_value(v, [](json::Reader& r) { return read_field(r); });
}
std::optional<Entity> read_entity(std::string_view bytes) {
  return from_bytes(bytes, [](json::Reader& r) { return read_entity(r); });
}
std::optional<Entity> read_entity(const json::Value& v) {
  return from_value(v, [](json::Reader& r) { return read_entity(r); });
}
std::optional<Relation> read_relation(std::string_view bytes) {
  return from_bytes(bytes, [](json::Reader& r) { return read_relation(r); });
}
std::optional<Relation> read_relation(const json::Value& v) {
  return from_value(v, [](json::Reader& r) { return read_relation(r); });
}
std::optional<Event> read_event(std::string_view bytes) {
  return from_bytes(bytes, [](json::Reader& r) { return read_event(r); });
}
std::optional<Event> read_event(const json::Value& v) {
  return from_value(v, [](json::Reader& r) { return read_event(r); });
}

}  // namespace domain
