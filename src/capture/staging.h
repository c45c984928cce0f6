#pragma once
// Holding a proposal to the record versions it was made against.

#include <vector>

#include "core/outcome.h"
#include "domain/records/proposal.h"
#include "domain/records/proposal_record.h"
#include "domain/records/records.h"
#include "domain/records/snapshot.h"

namespace capture {

// At staging: stamps every entity update and entity deletion with the
// current `updatedAt` of its (non-SECRET) target, after checking a version
// the proposal already carries. After a failure the proposal is to be
// thrown away.
core::Check stage_versions(const std::vector<domain::Entity>& entities, Proposal& proposal);
inline core::Check stage_versions(const domain::Snapshot& snapshot, Proposal& proposal) {
  return stage_versions(snapshot.entities, proposal);
}

// At revising and confirming: the edited proposal may drop items of the
// staged one but not add an update or removal target or change its version;
// once it deletes anything or removes attributes, nothing may have been
// saved since the record was staged, revised or undone. Changes nothing.
core::Check guard_staged(const domain::Snapshot& snapshot, const ProposalRecord& record, const Proposal& proposal);

}  // namespace capture
