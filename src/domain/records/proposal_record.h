#pragma once
// A staged or confirmed proposal kept in the collection, and its JSON form.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/records/proposal.h"
#include "domain/records/undo.h"
#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"

namespace capture {

struct ProposalRecord {
  std::string id;
  std::string captureId;
  std::string status;  // "PENDING", "CONFIRMED", "DISMISSED"
  Proposal content;
  std::string provider;
  std::string createdAt;
  std::vector<std::string> entityIds;
  std::optional<std::uint64_t> baseRevision;
  std::optional<ProposalUndo> undo;

  friend bool operator==(const ProposalRecord&, const ProposalRecord&) = default;
};

// Object form, or an array of 7 to 9 elements; `baseRevision` and `undo`
// read null as absent. Throws json::Error.
ProposalRecord read_proposal_record(json::Reader& r);
// `baseRevision` and `undo` are left out when absent.
void write(json::Writer& w, const ProposalRecord& p);
json::Value to_value(const ProposalRecord& p);
// Compact text in sorted key order (the text of the generic value).
void write_sorted(json::Writer& w, const ProposalRecord& p);
std::string write_compact(const ProposalRecord& p);

std::optional<ProposalRecord> read_proposal_record(std::string_view bytes);
std::optional<ProposalRecord> read_proposal_record(const json::Value& v);
inline std::optional<ProposalRecord> read_proposal_record(const std::string& bytes) {
  return read_proposal_record(std::string_view(bytes));
}

}  // namespace capture
