#pragma once
// JSON forms of the snapshot, the export file and the website-account
// request (same conventions as records_json.h).
//
// A snapshot leaves out `captures` and `proposals` when empty and `aiConfig`
// when absent; it never writes `cloudSession`, and every reader leaves it
// absent.

#include <optional>
#include <string>
#include <string_view>

#include "domain/records/snapshot.h"
#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"

namespace domain {

Snapshot read_snapshot(json::Reader& r);
void write(json::Writer& w, const Snapshot& s);
json::Value to_value(const Snapshot& s);
// Compact text in sorted key order at every level: the text of
// json::write_compact(to_value(s)), written straight from the records.
void write_sorted(json::Writer& w, const Snapshot& s);
std::string write_compact(const Snapshot& s);

std::optional<Snapshot> read_snapshot(std::string_view bytes);
std::optional<Snapshot> read_snapshot(const json::Value& v);
inline std::optional<Snapshot> read_snapshot(const std::string& bytes) {
  return read_snapshot(std::string_view(bytes));
}

// The export file: read from text, written as pretty text.
VarnelFile read_varnel_file(json::Reader& r);
void write(json::Writer& w, const VarnelFile& f);
std::optional<VarnelFile> read_varnel_file(std::string_view text);
std::string write_pretty(const VarnelFile& f);

// Read only from a generic value (the command argument "request").
CaptureRequest read_capture_request(json::Reader& r);
std::optional<CaptureRequest> read_capture_request(const json::Value& v);

}  // namespace domain
