// JSON forms of the snapshot, the export file and the website-account
// request.

#include "domain/records/snapshot_json.h"

#include <array>
#include <utility>

#include "domain/records/ai_config.h"
#include "domain/records/capture.h"
#include "domain/records/proposal_record.h"
#include "json/record_form.h"
#include "domain/records/records_json.h"

namespace domain {
namespace form = json::form;
}  // namespace domain

namespace domain {

namespace {

using form::members;

constexpr std::array<std::string_view, 7> snapshot_keys{"revision", "entities",  "relations", "events",
                                                        "captures", "proposals", "aiConfig"};
constexpr std::array<std::string_view, 3> file_keys{"format", "version", "snapshot"};
constexpr std::array<std::string_view, 4> request_keys{"title", "url", "favicon", "identityId"};

template <class T, class F>
void write_list(json::Writer& w, const std::vector<T>& items, F&& write_one) {
  w.begin_array();
  for (const auto& item : items) write_one(w, item);
  w.end_array();
}

template <class T, class F>
json::Value list_value(const std::vector<T>& items, F&& value_of) {
  json::Array a;
  a.reserve(items.size());
  for (const auto& item : items) a.push_back(value_of(item));
  return a;
}

}  // namespace

Snapshot read_snapshot(json::Reader& r) {
  Snapshot s;
  form::read(r, snapshot_keys, members<7>({1, 2, 3}), 4, [&](std::size_t i) {
    switch (i) {
      case 0: s.revision = r.u64(); break;
      case 1: s.entities = form::list(r, [](json::Reader& rr) { return read_entity(rr); }); break;
      case 2: s.relations = form::list(r, [](json::Reader& rr) { return read_relation(rr); }); break;
      case 3: s.events = form::list(r, [](json::Reader& rr) { return read_event(rr); }); break;
      case 4: s.captures = form::list(r, [](json::Reader& rr) { return capture::read_capture(rr); }); break;
      case 5:
        s.proposals = form::list(r, [](json::Reader& rr) { return capture::read_proposal_record(rr); });
        break;
      case 6:
        if (r.peek() == json::Token::Null) {
          r.null();
        } else {
          s.aiConfig = ai::read_ai_config(r);
        }
        break;
    }
  });
  // The login record never travels in a snapshot's JSON.
  s.cloudSession.reset();
  return s;
}

void write(json::Writer& w, const Snapshot& s) {
  auto one = [](json::Writer& ww, const auto& item) { write(ww, item); };
  w.begin_object();
  w.key("revision");
  w.u64(s.revision);
  w.key("entities");
  write_list(w, s.entities, one);
  w.key("relations");
  write_list(w, s.relations, one);
  w.key("events");
  write_list(w, s.events, one);
  if (!s.captures.empty()) {
    w.key("captures");
    write_list(w, s.captures, [](json::Writer& ww, const capture::Capture& c) { capture::write(ww, c); });
  }
  if (!s.proposals.empty()) {
    w.key("proposals");
    write_list(w, s.proposals, [](json::Writer& ww, const capture::ProposalRecord& p) { capture::write(ww, p); });
  }
  if (s.aiConfig) {
    w.key("aiConfig");
    ai::write(w, *s.aiConfig);
  }
  w.end_object();
}

json::Value to_value(const Snapshot& s) {
  auto value_of = [](const auto& item) { return to_value(item); };
  json::Object o;
  o.set("revision", s.revision);
  o.set("entities", list_value(s.entities, value_of));
  o.set("relations", list_value(s.relations, value_of));
  o.set("events", list_value(s.events, value_of));
  if (!s.captures.empty())
    o.set("captures", list_value(s.captures, [](const capture::Capture& c) { return capture::to_value(c); }));
  if (!s.proposals.empty())
    o.set("proposals",
          list_value(s.proposals, [](const capture::ProposalRecord& p) { return capture::to_value(p); }));
  if (s.aiConfig) o.set("aiConfig", ai::to_value(*s.aiConfig));
  return o;
}

std::string write_compact(const Snapshot& s) {
  // A large collection is megabytes of text: sizing the buffer near its
  // final length up front spares the copies (and fresh pages) of doubling.
  std::size_t fields = 0;
  for (const auto& e : s.entities) fields += e.fields.size();
  std::string out;
  out.reserve(256 * s.entities.size() + 192 * fields + 192 * s.relations.size() + 192 * s.events.size() + 64);
  json::Writer w(out);
  write(w, s);
  return out;
}

std::optional<Snapshot> read_snapshot(std::string_view bytes) {
  return json::read_document(bytes, [](json::Reader& r) { return read_snapshot(r); });
}

std::optional<Snapshot> read_snapshot(const json::Value& v) {
  return json::read_value(v, [](json::Reader& r) { return read_snapshot(r); });
}

VarnelFile read_varnel_file(json::Reader& r) {
  VarnelFile f;
  form::read(r, file_keys, members<3>({0, 1, 2}), 3, [&](std::size_t i) {
    switch (i) {
      case 0: f.format = r.string(); break;
      case 1: f.version = form::u32(r); break;
      case 2: f.snapshot = read_snapshot(r); break;
    }
  });
  return f;
}

void write(json::Writer& w, const VarnelFile& f) {
  w.begin_object();
  w.key("format");
  w.string(f.format);
  w.key("version");
  w.u64(f.version);
  w.key("snapshot");
  write(w, f.snapshot);
  w.end_object();
}

std::optional<VarnelFile> read_varnel_file(std::string_view text) {
  return json::read_document(text, [](json::Reader& r) { return read_varnel_file(r); });
}

std::string write_pretty(const VarnelFile& f) {
  std::string out;
  json::Writer w(out, true);
  write(w, f);
  return out;
}

CaptureRequest read_capture_request(json::Reader& r) {
  CaptureRequest c;
  form::read(r, request_keys, members<4>({0, 1, 3}), 4, [&](std::size_t i) {
    switch (i) {
      case 0: c.title = r.string(); break;
      case 1: c.url = r.string(); break;
      case 2: c.favicon = form::optional_text(r); break;
      case 3: c.identityId = r.string(); break;
    }
  });
  return c;
}

std::optional<CaptureRequest> read_capture_request(const json::Value& v) {
  return json::read_value(v, [](json::Reader& r) { return read_capture_request(r); });
}

}  // namespace domain
