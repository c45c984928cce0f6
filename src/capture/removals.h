#pragma once
// The gate through which every deletion of a proposal passes.

#include <string>
#include <string_view>
#include <unordered_set>

#include "core/outcome.h"
#include "domain/records/proposal.h"
#include "domain/records/snapshot.h"

namespace capture {

// The records a proposal deletes: the listed ones, plus every relation and
// event of a deleted entity.
struct RemovalTargets {
  std::unordered_set<std::string> entity_ids;
  std::unordered_set<std::string> relation_ids;
  std::unordered_set<std::string> event_ids;
};

// Checks the three deletion lists of `proposal` against the snapshot as
// loaded and against the captured text: every removal quotes the text; an
// entity goes only when a delete clause names it uniquely and at the version
// it was staged against; relations and events only when the text asks for a
// removal and names the entities concerned; nothing SECRET is touched; no
// record is deleted twice or deleted and changed or re-created. Gives the
// targets or the first failure's message; changes nothing.
core::Outcome<RemovalTargets> validate_removals(const domain::Snapshot& snapshot, std::string_view raw_text,
                                                const Proposal& proposal);

}  // namespace capture
