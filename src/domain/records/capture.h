#pragma once
// A captured user text and its JSON form.

#include <optional>
#include <string>
#include <string_view>

#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"

namespace capture {

// One piece of free text the user told the system. Every member is required.
struct Capture {
  std::string id;
  std::string rawText;
  std::string inputType;  // "text", "clipboard", "voice"
  std::string timestamp;
  std::string status;  // "PENDING", "CONFIRMED", "DISMISSED"

  friend bool operator==(const Capture&, const Capture&) = default;
};

// Object form or an array of exactly five texts; throws json::Error.
Capture read_capture(json::Reader& r);
void write(json::Writer& w, const Capture& c);
json::Value to_value(const Capture& c);
// Compact text in sorted key order (the text of the generic value).
void write_sorted(json::Writer& w, const Capture& c);
std::string write_compact(const Capture& c);

std::optional<Capture> read_capture(std::string_view bytes);
std::optional<Capture> read_capture(const json::Value& v);
inline std::optional<Capture> read_capture(const std::string& bytes) { return read_capture(std::string_view(bytes)); }

}  // namespace capture
