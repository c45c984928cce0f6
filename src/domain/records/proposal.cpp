// JSON forms of a proposal and its items.

#include "domain/records/proposal.h"

#include <utility>

#include "json/record_form.h"

namespace capture {

namespace {

namespace form = json::form;
using form::member;

// Ten members with a count of 9, matching the note that only the trailing attributesToRemove may
// be left out. ref, id and expectedUpdatedAt are marked to be omitted from output when absent, and
// attributesToRemove is given a default and is omitted when empty.
constexpr auto entity_form = form::table<ProposedEntity>(
    9,  // `attributesToRemove` may be left out
    member("ref", &ProposedEntity::ref).omitted_when_absent(), member("id", &ProposedEntity::id).omitted_when_absent(),
    member("expectedUpdatedAt", &ProposedEntity::expectedUpdatedAt).omitted_when_absent(),
    member("name", &ProposedEntity::name), member("type", &ProposedEntity::type),
    member("status", &ProposedEntity::status), member("attributes", &ProposedEntity::attributes),
    member("notes", &ProposedEntity::notes), member("evidence", &ProposedEntity::evidence),
    member("attributesToRemove", &ProposedEntity::attributesToRemove).with_default().omitted_when_empty());

// All five members are required, evidence included, per the count and its note.
constexpr auto relation_form =
    form::table<ProposedRelation>(5,  // every element
                                  member("from", &ProposedRelation::from), member("to", &ProposedRelation::to),
                                  member("type", &ProposedRelation::type), member("note", &ProposedRelation::note),
                                  member("evidence", &ProposedRelation::evidence));

// dueAt and precision are carried as given; the rule pairing them is capture::event_date, not this
// table.
constexpr auto event_form =
    form::table<ProposedEvent>(7,  // every element
                               member("entityRef", &ProposedEvent::entityRef), member("type", &ProposedEvent::type),
                               member("dueAt", &ProposedEvent::dueAt), member("precision", &ProposedEvent::precision),
                               member("policy", &ProposedEvent::policy), member("note", &ProposedEvent::note),
                               member("evidence", &ProposedEvent::evidence));

// Shared by all three deletion lists of a proposal; expectedUpdatedAt is marked to be omitted from
// output when absent.
constexpr auto removal_form =
    form::table<ProposedRemoval>(3,  // every element
                                 member("id", &ProposedRemoval::id),
                                 member("expectedUpdatedAt", &ProposedRemoval::expectedUpdatedAt).omitted_when_absent(),
                                 member("evidence", &ProposedRemoval::evidence));

// Eight members with a count of 5: the four leading lists and uncertainty are required, and the
// three deletion lists after them may be left out, taking a default and being omitted when empty.
// Each .records call names the reader for that list's elements, defined below.
constexpr auto proposal_form =
    form::table<Proposal>(5,  // the three deletion lists may be left out
                          member("entitiesToCreate", &Proposal::entitiesToCreate).records(read_proposed_entity),
                          member("entitiesToUpdate", &Proposal::entitiesToUpdate).records(read_proposed_entity),
                          member("relationsToCreate", &Proposal::relationsToCreate).records(read_proposed_relation),
                          member("eventsToCreate", &Proposal::eventsToCreate).records(read_proposed_event),
                          member("uncertainty", &Proposal::uncertainty),
                          member("entitiesToDelete", &Proposal::entitiesToDelete)
                              .with_default()
                              .omitted_when_empty()
                              .records(read_proposed_removal),
                          member("relationsToDelete", &Proposal::relationsToDelete)
                              .with_default()
                              .omitted_when_empty()
                              .records(read_proposed_removal),
                          member("eventsToDelete", &Proposal::eventsToDelete)
                              .with_default()
                              .omitted_when_empty()
                              .records(read_proposed_removal));

}  // namespace

// These item readers are the ones the proposal table uses for list elements, so changing one
// changes how lists inside a proposal read.
ProposedEntity read_proposed_entity(json::Reader& r) { return form::read<entity_form>(r); }
ProposedRelation read_proposed_relation(json::Reader& r) { return form::read<relation_form>(r); }
ProposedEvent read_proposed_event(json::Reader& r) { return form::read<event_form>(r); }
ProposedRemoval read_proposed_removal(json::Reader& r) { return form::read<removal_form>(r); }
Proposal read_proposal(json::Reader& r) { return form::read<proposal_form>(r); }

void write(json::Writer& w, const ProposedEntity& e) { form::write<entity_form>(w, e); }
void write(json::Writer& w, const ProposedRelation& r) { form::write<relation_form>(w, r); }
void write(json::Writer& w, const ProposedEvent& e) { form::write<event_form>(w, e); }
void write(json::Writer& w, const ProposedRemoval& r) { form::write<removal_form>(w, r); }
void write(json::Writer& w, const Proposal& p) { form::write<proposal_form>(w, p); }

json::Value to_value(const ProposedEntity& e) { return form::to_value<entity_form>(e); }
json::Value to_value(const ProposedRelation& r) { return form::to_value<relation_form>(r); }
json::Value to_value(const ProposedEvent& e) { return form::to_value<event_form>(e); }
json::Value to_value(const ProposedRemoval& r) { return form::to_value<removal_form>(r); }
json::Value to_value(const Proposal& p) { return form::to_value<proposal_form>(p); }

void write_sorted(json::Writer& w, const ProposedEntity& e) { form::write_sorted<entity_form>(w, e); }
void write_sorted(json::Writer& w, const ProposedRelation& r) { form::write_sorted<relation_form>(w, r); }
void write_sorted(json::Writer& w, const ProposedEvent& e) { form::write_sorted<event_form>(w, e); }
void write_sorted(json::Writer& w, const ProposedRemoval& r) { form::write_sorted<removal_form>(w, r); }
void write_sorted(json::Writer& w, const Proposal& p) { form::write_sorted<proposal_form>(w, p); }

// Compact text via write; validate_records measures this text against its 100000-byte content
// limit.
std::string write_compact(const Proposal& p) {
  std::string out;
  json::Writer w(out);
  write(w, p);
  return out;
}

// Reads from an already-parsed json::Value rather than text, through the same reader-based
// read_proposal.
std::optional<Proposal> read_proposal(const json::Value& v) {
  return json::read_value(v, [](json::Reader& r) { return read_proposal(r); });
}

std::optional<Proposal> read_proposal(std::string_view bytes) {
  return json::read_document(bytes, [](json::Reader& r) { return read_proposal(r); });
}

}  // namespace capture
