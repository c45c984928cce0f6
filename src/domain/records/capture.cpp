// JSON form of a capture: five required texts.

#include "domain/records/capture.h"

#include "json/record_form.h"

namespace capture {

namespace {

using json::form::member;

// All five members are required: the count 5 equals the number of members listed, in line with the
// header's array form of exactly five texts.
constexpr auto capture_form = json::form::table<Capture>(
    5,  // every element
    member("id", &Capture::id), member("rawText", &Capture::rawText), member("inputType", &Capture::inputType),
    member("timestamp", &Capture::timestamp), member("status", &Capture::status));

}  // namespace

Capture read_capture(json::Reader& r) { return json::form::read<capture_form>(r); }

void write(json::Writer& w, const Capture& c) { json::form::write<capture_form>(w, c); }
json::Value to_value(const Capture& c) { return json::form::to_value<capture_form>(c); }
void write_sorted(json::Writer& w, const Capture& c) { json::form::write_sorted<capture_form>(w, c); }

// Built on write, not write_sorted, so this is not the sorted-key text that write_sorted produces.
std::string write_compact(const Capture& c) {
  std::string out;
  json::Writer w(out);
  write(w, c);
  return out;
}

// Hands the reader-based read_capture to json::read_document, which supplies the optional this
// overload returns.
std::optional<Capture> read_capture(std::string_view bytes) {
  return json::read_document(bytes, [](json::Reader& r) { return read_capture(r); });
}

std::optional<Capture> read_capture(const json::Value& v) {
  return json::read_value(v, [](json::Reader& r) { return read_capture(r); });
}

}  // namespace capture
