// JSON forms of undo data: every member required, empty lists written too.

#include "domain/records/undo.h"

#include <array>

#include "json/record_form.h"
#include "domain/records/records_json.h"

namespace capture {

namespace {

constexpr std::array<std::string_view, 3> change_keys{"entities", "relations", "events"};
constexpr std::array<std::string_view, 3> undo_keys{"appliedRevision", "before", "after"};

template <class T>
void write_list(json::Writer& w, const std::vector<T>& items) {
  w.begin_array();
  for (const auto& item : items) domain::write(w, item);
  w.end_array();
}

template <class T>
json::Value list_value(const std::vector<T>& items) {
  json::Array a;
  a.reserve(items.size());
  for (const auto& item : items) a.push_back(domain::to_value(item));
  return a;
}

}  // namespace

ChangeRecords read_change_records(json::Reader& r) {
  ChangeRecords c;
  json::form::read(r, change_keys, json::form::members<3>({0, 1, 2}), 3, [&](std::size_t i) {
    switch (i) {
      case 0: c.entities = json::form::list(r, [](json::Reader& rr) { return domain::read_entity(rr); }); break;
      case 1: c.relations = json::form::list(r, [](json::Reader& rr) { return domain::read_relation(rr); }); break;
      case 2: c.events = json::form::list(r, [](json::Reader& rr) { return domain::read_event(rr); }); break;
    }
  });
  return c;
}

ProposalUndo read_proposal_undo(json::Reader& r) {
  ProposalUndo u;
  json::form::read(r, undo_keys, json::form::members<3>({0, 1, 2}), 3, [&](std::size_t i) {
    switch (i) {
      case 0: u.appliedRevision = r.u64(); break;
      case 1: u.before = read_change_records(r); break;
      case 2: u.after = read_change_records(r); break;
    }
  });
  return u;
}

void write(json::Writer& w, const ChangeRecords& c) {
  w.begin_object();
  w.key("entities");
  write_list(w, c.entities);
  w.key("relations");
  write_list(w, c.relations);
  w.key("events");
  write_list(w, c.events);
  w.end_object();
}

void write(json::Writer& w, const ProposalUndo& u) {
  w.begin_object();
  w.key("appliedRevision");
  w.u64(u.appliedRevision);
  w.key("before");
  write(w, u.before);
  w.key("after");
  write(w, u.after);
  w.end_object();
}

json::Value to_value(const ChangeRecords& c) {
  json::Object o;
  o.set("entities", list_value(c.entities));
  o.set("relations", list_value(c.relations));
  o.set("events", list_value(c.events));
  return o;
}

json::Value to_value(const ProposalUndo& u) {
  json::Object o;
  o.set("appliedRevision", u.appliedRevision);
  o.set("before", to_value(u.before));
  o.set("after", to_value(u.after));
  return o;
}

std::string write_compact(const ProposalUndo& u) {
  std::string out;
  json::Writer w(out);
  write(w, u);
  return out;
}

}  // namespace capture
