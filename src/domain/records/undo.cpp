// JSON forms of undo data: every member required, empty lists written too.

#include "domain/records/undo.h"

#include "domain/records/records_json.h"
#include "json/record_form.h"

namespace capture {

namespace {

namespace form = json::form;
using form::member;

// All three lists are required in every form, even when empty. Each element is read by the domain
// readers, so missing entity, relation or event members get the same defaults here as anywhere
// else.
constexpr auto change_form =
    form::table<ChangeRecords>(3,  // every element
                               member("entities", &ChangeRecords::entities).records(domain::read_entity),
                               member("relations", &ChangeRecords::relations).records(domain::read_relation),
                               member("events", &ChangeRecords::events).records(domain::read_event));

// `appliedRevision` comes first, then the two change sets, each read and written through
// change_form.
constexpr auto undo_form =
    form::table<ProposalUndo>(3,  // every element
                              member("appliedRevision", &ProposalUndo::appliedRevision),
                              member("before", &ProposalUndo::before).records(read_change_records),
                              member("after", &ProposalUndo::after).records(read_change_records));

}  // namespace

// Called for each of `before` and `after` when undo data is read.
ChangeRecords read_change_records(json::Reader& r) { return form::read<change_form>(r); }

ProposalUndo read_proposal_undo(json::Reader& r) { return form::read<undo_form>(r); }

void write(json::Writer& w, const ChangeRecords& c) { form::write<change_form>(w, c); }
void write(json::Writer& w, const ProposalUndo& u) { form::write<undo_form>(w, u); }
json::Value to_value(const ChangeRecords& c) { return form::to_value<change_form>(c); }
json::Value to_value(const ProposalUndo& u) { return form::to_value<undo_form>(u); }
// Sorted-order counterparts of the writers above, nested records included.
void write_sorted(json::Writer& w, const ChangeRecords& c) { form::write_sorted<change_form>(w, c); }
void write_sorted(json::Writer& w, const ProposalUndo& u) { form::write_sorted<undo_form>(w, u); }

// Declaration-order compact text through write, not the sorted text of write_sorted.
std::string write_compact(const ProposalUndo& u) {
  std::string out;
  json::Writer w(out);
  write(w, u);
  return out;
}

}  // namespace capture
