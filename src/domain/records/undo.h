#pragma once
// Undo data of the last confirmed proposal and its JSON form.

#include <cstdint>
#include <string>
#include <vector>

#include "domain/records/records.h"
#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"

namespace capture {

// Full copies of records, before or after a confirm.
struct ChangeRecords {
  std::vector<domain::Entity> entities;
  std::vector<domain::Relation> relations;
  std::vector<domain::Event> events;

  friend bool operator==(const ChangeRecords&, const ChangeRecords&) = default;
};

struct ProposalUndo {
  std::uint64_t appliedRevision = 0;  // the revision the confirming save stored
  ChangeRecords before;
  ChangeRecords after;

  friend bool operator==(const ProposalUndo&, const ProposalUndo&) = default;
};

// Every member is required, in both forms; throw json::Error.
ChangeRecords read_change_records(json::Reader& r);
ProposalUndo read_proposal_undo(json::Reader& r);

void write(json::Writer& w, const ChangeRecords& c);
void write(json::Writer& w, const ProposalUndo& u);
json::Value to_value(const ChangeRecords& c);
json::Value to_value(const ProposalUndo& u);
// Compact text in sorted key order (the text of the generic value).
void write_sorted(json::Writer& w, const ChangeRecords& c);
void write_sorted(json::Writer& w, const ProposalUndo& u);
std::string write_compact(const ProposalUndo& u);

}  // namespace capture
