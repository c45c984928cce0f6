// JSON form of a capture: five required texts.

#include "domain/records/capture.h"

#include <array>

#include "json/record_form.h"

namespace capture {

namespace {
constexpr std::array<std::string_view, 5> capture_keys{"id", "rawText", "inputType", "timestamp", "status"};
}

Capture read_capture(json::Reader& r) {
  Capture c;
  json::form::read(r, capture_keys, json::form::members<5>({0, 1, 2, 3, 4}), 5, [&](std::size_t i) {
    switch (i) {
      case 0: c.id = r.string(); break;
      case 1: c.rawText = r.string(); break;
      case 2: c.inputType = r.string(); break;
      case 3: c.timestamp = r.string(); break;
      case 4: c.status = r.string(); break;
    }
  });
  return c;
}

void write(json::Writer& w, const Capture& c) {
  w.begin_object();
  w.key("id");
  w.string(c.id);
  w.key("rawText");
  w.string(c.rawText);
  w.key("inputType");
  w.string(c.inputType);
  w.key("timestamp");
  w.string(c.timestamp);
  w.key("status");
  w.string(c.status);
  w.end_object();
}

json::Value to_value(const Capture& c) {
  json::Object o;
  o.set("id", c.id);
  o.set("rawText", c.rawText);
  o.set("inputType", c.inputType);
  o.set("timestamp", c.timestamp);
  o.set("status", c.status);
  return o;
}

std::string write_compact(const Capture& c) {
  std::string out;
  json::Writer w(out);
  write(w, c);
  return out;
}

std::optional<Capture> read_capture(std::string_view bytes) {
  return json::read_document(bytes, [](json::Reader& r) { return read_capture(r); });
}

std::optional<Capture> read_capture(const json::Value& v) {
  return json::read_value(v, [](json::Reader& r) { return read_capture(r); });
}

}  // namespace capture
