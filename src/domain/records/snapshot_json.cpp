// JSON forms of the snapshot, the export file and the website-account
// request.

#include "domain/records/snapshot_json.h"

#include <utility>

#include "domain/records/ai_config.h"
#include "domain/records/capture.h"
#include "domain/records/proposal_record.h"
#include "domain/records/records_json.h"
#include "json/record_form.h"

namespace domain {

namespace {

namespace form = json::form;
using form::member;

// `cloudSession` is not a member of the JSON form: no writer writes it, and
// every reader leaves it absent.
constexpr auto snapshot_form = form::table<Snapshot>(
    4,  // `revision` must be given, because `entities` follows it
    member("revision", &Snapshot::revision).with_default(),
    member("entities", &Snapshot::entities).records(read_entity),
    member("relations", &Snapshot::relations).records(read_relation),
    member("events", &Snapshot::events).records(read_event),
    member("captures", &Snapshot::captures).with_default().omitted_when_empty().records(capture::read_capture),
    member("proposals", &Snapshot::proposals)
        .with_default()
        .omitted_when_empty()
        .records(capture::read_proposal_record),
    member("aiConfig", &Snapshot::aiConfig).omitted_when_absent().records(ai::read_ai_config));

constexpr auto file_form =
    form::table<VarnelFile>(3,  // every element
                            member("format", &VarnelFile::format), member("version", &VarnelFile::version),
                            member("snapshot", &VarnelFile::snapshot).records(read_snapshot));

constexpr auto request_form = form::table<CaptureRequest>(
    4,  // every element, `favicon` as null when absent
    member("title", &CaptureRequest::title), member("url", &CaptureRequest::url),
    member("favicon", &CaptureRequest::favicon), member("identityId", &CaptureRequest::identityId));

}  // namespace

Snapshot read_snapshot(json::Reader& r) { return form::read<snapshot_form>(r); }

void write(json::Writer& w, const Snapshot& s) { form::write<snapshot_form>(w, s); }
json::Value to_value(const Snapshot& s) { return form::to_value<snapshot_form>(s); }
void write_sorted(json::Writer& w, const Snapshot& s) { form::write_sorted<snapshot_form>(w, s); }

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

VarnelFile read_varnel_file(json::Reader& r) { return form::read<file_form>(r); }

void write(json::Writer& w, const VarnelFile& f) { form::write<file_form>(w, f); }

std::optional<VarnelFile> read_varnel_file(std::string_view text) {
  return json::read_document(text, [](json::Reader& r) { return read_varnel_file(r); });
}

std::string write_pretty(const VarnelFile& f) {
  std::string out;
  json::Writer w(out, true);
  write(w, f);
  return out;
}

CaptureRequest read_capture_request(json::Reader& r) { return form::read<request_form>(r); }

std::optional<CaptureRequest> read_capture_request(const json::Value& v) {
  return json::read_value(v, [](json::Reader& r) { return read_capture_request(r); });
}

}  // namespace domain
