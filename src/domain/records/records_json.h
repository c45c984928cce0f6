#pragma once
// JSON forms of the collection's records.
//
// Readers take a json::Reader (text and bytes through json::TextReader, a
// generic value through json::ValueReader, a buffered record by reading its
// captured span again) and accept the object form and the array form; any
// refusal throws json::Error, whose text is internal. Defaults of missing
// members come from domain::now, domain::active and domain::private_.
//
// Writers write the keys in declaration order to a json::Writer (compact or
// pretty), or build a generic value (keys sorted), or write compact text in
// sorted key order. Absent optional members are written as null, except
// `Field.sourceOfTruth` and `Event.duePrecision`, which are left out. Each
// record's members are listed once, in its table (json/record_form.h).
//
// The entry points over bytes and generic values answer nullopt on refusal;
// the caller reports its own message.

#include <optional>
#include <string>
#include <string_view>

#include "domain/records/records.h"
#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"

namespace domain {

SourceOfTruth read_source_of_truth(json::Reader& r);
Field read_field(json::Reader& r);
Entity read_entity(json::Reader& r);
Relation read_relation(json::Reader& r);
Event read_event(json::Reader& r);

void write(json::Writer& w, const SourceOfTruth& s);
void write(json::Writer& w, const Field& f);
void write(json::Writer& w, const Entity& e);
void write(json::Writer& w, const Relation& r);
void write(json::Writer& w, const Event& e);

json::Value to_value(const SourceOfTruth& s);
json::Value to_value(const Field& f);
json::Value to_value(const Entity& e);
json::Value to_value(const Relation& r);
json::Value to_value(const Event& e);

// Compact text with the members of every object in ascending order of their
// names: the text of json::write_compact(to_value(record)).
void write_sorted(json::Writer& w, const SourceOfTruth& s);
void write_sorted(json::Writer& w, const Field& f);
void write_sorted(json::Writer& w, const Entity& e);
void write_sorted(json::Writer& w, const Relation& r);
void write_sorted(json::Writer& w, const Event& e);

std::string write_compact(const SourceOfTruth& s);
std::string write_compact(const Field& f);
std::string write_compact(const Entity& e);
std::string write_compact(const Relation& r);
std::string write_compact(const Event& e);

// Whole documents: bytes (valid UTF-8, white space only around the value,
// nesting limit) or a generic value.
std::optional<Field> read_field(std::string_view bytes);
std::optional<Field> read_field(const json::Value& v);
std::optional<Entity> read_entity(std::string_view bytes);
std::optional<Entity> read_entity(const json::Value& v);
std::optional<Relation> read_relation(std::string_view bytes);
std::optional<Relation> read_relation(const json::Value& v);
std::optional<Event> read_event(std::string_view bytes);
std::optional<Event> read_event(const json::Value& v);
std::optional<SourceOfTruth> read_source_of_truth(std::string_view bytes);
std::optional<SourceOfTruth> read_source_of_truth(const json::Value& v);

// A std::string argument would match both the bytes and the value overloads.
inline std::optional<Entity> read_entity(const std::string& bytes) { return read_entity(std::string_view(bytes)); }
inline std::optional<Relation> read_relation(const std::string& bytes) {
  return read_relation(std::string_view(bytes));
}
inline std::optional<Event> read_event(const std::string& bytes) { return read_event(std::string_view(bytes)); }
inline std::optional<Field> read_field(const std::string& bytes) { return read_field(std::string_view(bytes)); }
inline std::optional<SourceOfTruth> read_source_of_truth(const std::string& bytes) {
  return read_source_of_truth(std::string_view(bytes));
}

}  // namespace domain
