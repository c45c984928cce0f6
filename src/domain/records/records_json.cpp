// JSON forms of entities, fields, sources of truth, relations and events.

#include "domain/records/records_json.h"

#include <array>
#include <string_view>
#include <utility>

#include "domain/records/ids.h"
#include "json/record_form.h"

namespace domain {

namespace {

namespace form = json::form;
using form::member;

// These fill members that are missing from the input. Each overwrites its argument with the
// current result of domain::private_, domain::active or domain::now, so a default is computed at
// read time rather than stored in the table.
void make_private(std::string& s) { s = private_(); }
void make_active(std::string& s) { s = active(); }
void make_now(std::string& s) { s = now(); }

// Every table lists a record's members in declaration order, which is also the written key order.
// The leading number is how many of those members an array form must carry; members after it may
// be missing. Here all three are required, and an absent `provider` or `reference` is written as
// null.
constexpr auto source_form =
    form::table<SourceOfTruth>(3,  // exactly three elements
                               member("kind", &SourceOfTruth::kind), member("provider", &SourceOfTruth::provider),
                               member("reference", &SourceOfTruth::reference));

// The first five members, through `value`, are required. A missing `privacy` gets
// domain::private_, and `sourceOfTruth` is left out of written text when absent, unlike most
// optional members, which are written as null.
constexpr auto field_form = form::table<Field>(
    5,  // privacy, searchable, sourceOfTruth may be left out
    member("id", &Field::id), member("entityId", &Field::entityId), member("key", &Field::key),
    member("valueType", &Field::valueType), member("value", &Field::value),
    member("privacy", &Field::privacy).with_default(make_private),
    member("searchable", &Field::searchable).with_default(),
    member("sourceOfTruth", &Field::sourceOfTruth).omitted_when_absent().records(read_source_of_truth));

// Only `id`, `name` and `templateId` are required. `templateId`, though optional, must still
// appear, written as null when absent. Every later member has a default: `status` comes from
// domain::active, and nested fields are read by read_field.
constexpr auto entity_form = form::table<Entity>(
    3,  // `templateId` must be given
    member("id", &Entity::id), member("name", &Entity::name), member("templateId", &Entity::templateId),
    member("category", &Entity::category).with_default(), member("status", &Entity::status).with_default(make_active),
    member("privacy", &Entity::privacy).with_default(make_private), member("tags", &Entity::tags).with_default(),
    member("fields", &Entity::fields).with_default().records(read_field),
    // Each time takes a call of its own, so the two may differ.
    member("createdAt", &Entity::createdAt).with_default(make_now),
    member("updatedAt", &Entity::updatedAt).with_default(make_now));

// `note` is the fifth member, so the count of 5 makes it required even though it may be null.
// `privacy` and `createdAt` fall back to domain::private_ and domain::now.
constexpr auto relation_form = form::table<Relation>(
    5,  // `note` must be given
    member("id", &Relation::id), member("sourceId", &Relation::sourceId), member("type", &Relation::type),
    member("targetId", &Relation::targetId), member("note", &Relation::note),
    member("privacy", &Relation::privacy).with_default(make_private),
    member("createdAt", &Relation::createdAt).with_default(make_now));

// `duePrecision` alone is left out of written text when absent; `dueAt`, `recurrence`, `policy`
// and `note` are written as null instead.
constexpr auto event_form = form::table<Event>(
    9,  // every element
    member("id", &Event::id), member("entityId", &Event::entityId), member("type", &Event::type),
    member("dueAt", &Event::dueAt), member("duePrecision", &Event::duePrecision).omitted_when_absent(),
    member("recurrence", &Event::recurrence), member("policy", &Event::policy), member("status", &Event::status),
    member("note", &Event::note));

// Entry points over a whole document or a generic value.
template <class F>
auto from_bytes(std::string_view bytes, F read) {
  // The result is an optional of whatever `read` returns; a refusal, a json::Error from `read`
  // included, comes out as nullopt.
  return json::read_document(bytes, read);
}

template <class F>
auto from_value(const json::Value& v, F read) {
  return json::read_value(v, read);
}

// Declaration-order compact text from a writer built without the pretty flag. It differs from
// write_sorted whenever declaration order is not alphabetical, as for Entity, where `id` comes
// before `category`.
template <class T>
std::string compact(const T& record) {
  std::string out;
  json::Writer w(out);
  write(w, record);
  return out;
}

}  // namespace

// Each reader hands its table to form::read, which accepts the object or the array form and throws
// json::Error on refusal.
SourceOfTruth read_source_of_truth(json::Reader& r) { return form::read<source_form>(r); }
Field read_field(json::Reader& r) { return form::read<field_form>(r); }
Entity read_entity(json::Reader& r) { return form::read<entity_form>(r); }
Relation read_relation(json::Reader& r) { return form::read<relation_form>(r); }
Event read_event(json::Reader& r) { return form::read<event_form>(r); }

void write(json::Writer& w, const SourceOfTruth& s) { form::write<source_form>(w, s); }
void write(json::Writer& w, const Field& f) { form::write<field_form>(w, f); }
void write(json::Writer& w, const Entity& e) { form::write<entity_form>(w, e); }
void write(json::Writer& w, const Relation& r) { form::write<relation_form>(w, r); }
void write(json::Writer& w, const Event& e) { form::write<event_form>(w, e); }

json::Value to_value(const SourceOfTruth& s) { return form::to_value<source_form>(s); }
json::Value to_value(const Field& f) { return form::to_value<field_form>(f); }
json::Value to_value(const Entity& e) { return form::to_value<entity_form>(e); }
json::Value to_value(const Relation& r) { return form::to_value<relation_form>(r); }
json::Value to_value(const Event& e) { return form::to_value<event_form>(e); }

// Keys come in sorted order at every level, matching json::write_compact(to_value(record)).
void write_sorted(json::Writer& w, const SourceOfTruth& s) { form::write_sorted<source_form>(w, s); }
void write_sorted(json::Writer& w, const Field& f) { form::write_sorted<field_form>(w, f); }
void write_sorted(json::Writer& w, const Entity& e) { form::write_sorted<entity_form>(w, e); }
void write_sorted(json::Writer& w, const Relation& r) { form::write_sorted<relation_form>(w, r); }
void write_sorted(json::Writer& w, const Event& e) { form::write_sorted<event_form>(w, e); }

std::string write_compact(const SourceOfTruth& s) { return compact(s); }
std::string write_compact(const Field& f) { return compact(f); }
std::string write_compact(const Entity& e) { return compact(e); }
std::string write_compact(const Relation& r) { return compact(r); }
std::string write_compact(const Event& e) { return compact(e); }

std::optional<SourceOfTruth> read_source_of_truth(std::string_view bytes) {
  // A lambda is passed because the reader's name is overloaded, so it would not pick the
  // json::Reader version on its own.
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
