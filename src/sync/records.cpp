// JSON forms of the sync settings, the sync state and the status.

#include "sync/records.h"

#include <array>

#include "json/record_form.h"
#include "domain/records/snapshot_json.h"

namespace corvanta::sync {

namespace {

using json::form::members;

constexpr std::array<std::string_view, 5> config_keys{"kind", "url", "username", "password", "automatic"};
constexpr std::array<std::string_view, 4> state_keys{"config", "baseline", "lastSync", "conflicts"};

}  // namespace

std::string webdav() { return std::string(webdav_kind); }

Config read_config(json::Reader& r) {
  Config c;
  json::form::read(r, config_keys, members<5>({1, 2, 3, 4}), 5, [&](std::size_t i) {
    switch (i) {
      case 0: c.kind = r.string(); break;
      case 1: c.url = r.string(); break;
      case 2: c.username = r.string(); break;
      case 3: c.password = r.string(); break;
      case 4: c.automatic = r.boolean(); break;
    }
  });
  return c;
}

std::optional<Config> read_config(const json::Value& v) {
  return json::read_value(v, [](json::Reader& r) { return read_config(r); });
}

void write(json::Writer& w, const Config& c) {
  w.begin_object();
  w.key("kind");
  w.string(c.kind);
  w.key("url");
  w.string(c.url);
  w.key("username");
  w.string(c.username);
  w.key("password");
  w.string(c.password);
  w.key("automatic");
  w.boolean(c.automatic);
  w.end_object();
}

State read_state(json::Reader& r) {
  State s;
  json::form::read(r, state_keys, members<4>({0}), 3, [&](std::size_t i) {
    switch (i) {
      case 0: s.config = read_config(r); break;
      case 1:
        if (r.peek() == json::Token::Null) {
          r.null();
        } else {
          s.baseline = domain::read_snapshot(r);
        }
        break;
      case 2: s.lastSync = json::form::optional_text(r); break;
      case 3: s.conflicts = json::form::texts(r); break;
    }
  });
  return s;
}

std::optional<State> read_state(std::string_view bytes) {
  return json::read_document(bytes, [](json::Reader& r) { return read_state(r); });
}

void write(json::Writer& w, const State& s) {
  w.begin_object();
  w.key("config");
  write(w, s.config);
  w.key("baseline");
  if (s.baseline) {
    domain::write(w, *s.baseline);
  } else {
    w.null();
  }
  w.key("lastSync");
  json::form::optional_text(w, s.lastSync);
  w.key("conflicts");
  json::form::texts(w, s.conflicts);
  w.end_object();
}

std::string write_compact(const State& s) {
  std::string out;
  json::Writer w(out);
  write(w, s);
  return out;
}

json::Value to_value(const Status& s) {
  json::Object o;
  o.set("automatic", s.automatic);
  o.set("configured", s.configured);
  o.set("conflicts", json::form::texts_value(s.conflicts));
  o.set("kind", s.kind);
  o.set("lastSync", json::form::optional_value(s.lastSync));
  o.set("url", s.url);
  o.set("username", s.username);
  return o;
}

}  // namespace corvanta::sync
