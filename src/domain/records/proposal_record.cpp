// JSON form of a proposal record.

#include "domain/records/proposal_record.h"

#include "json/record_form.h"

namespace capture {

namespace {

using json::form::member;

constexpr auto record_form = json::form::table<ProposalRecord>(
    7,  // `baseRevision` and `undo` may be left out
    member("id", &ProposalRecord::id), member("captureId", &ProposalRecord::captureId),
    member("status", &ProposalRecord::status), member("content", &ProposalRecord::content).records(read_proposal),
    member("provider", &ProposalRecord::provider), member("createdAt", &ProposalRecord::createdAt),
    member("entityIds", &ProposalRecord::entityIds),
    member("baseRevision", &ProposalRecord::baseRevision).omitted_when_absent(),
    member("undo", &ProposalRecord::undo).omitted_when_absent().records(read_proposal_undo));

}  // namespace

// Each reader hands `record_form` to json::form::read, which accepts the object or the array form,
// fills the nested `content` and `undo` through read_proposal and read_proposal_undo, and throws
// json::Error on refusal.
ProposalRecord read_proposal_record(json::Reader& r) { return json::form::read<record_form>(r); }

void write(json::Writer& w, const ProposalRecord& p) { json::form::write<record_form>(w, p); }
json::Value to_value(const ProposalRecord& p) { return json::form::to_value<record_form>(p); }
void write_sorted(json::Writer& w, const ProposalRecord& p) { json::form::write_sorted<record_form>(w, p); }

// The text is in declaration order, not sorted order, because it goes through write; write_sorted
// gives the sorted text.
std::string write_compact(const ProposalRecord& p) {
  std::string out;
  json::Writer w(out);
  write(w, p);
  return out;
}

std::optional<ProposalRecord> read_proposal_record(std::string_view bytes) {
  // A lambda is passed because read_proposal_record is overloaded, so its bare name would not pick
  // the json::Reader version; a refusal comes back as nullopt.
  return json::read_document(bytes, [](json::Reader& r) { return read_proposal_record(r); });
}

std::optional<ProposalRecord> read_proposal_record(const json::Value& v) {
  return json::read_value(v, [](json::Reader& r) { return read_proposal_record(r); });
}

}  // namespace capture
