#pragma once
// Turning a proposal into changes of the collection.

#include <string>
#include <vector>

#include "core/outcome.h"
#include "domain/records/capture.h"
#include "domain/records/proposal.h"
#include "domain/records/snapshot.h"

namespace capture {

// A collection with a proposal applied, and the entities it touched.
struct Application {
  domain::Snapshot snapshot;
  // Entities created, updated or deleted, and those at either end of the
  // relations and of the events it deleted or asked to create; each once, in
  // ascending byte order.
  std::vector<std::string> entity_ids;
};

// Applies `proposal`, made for `capture`, to a copy of `snapshot`: list
// limits, then the removal gate, deletions, creations, updates (at the
// versions they were made against), relations and events, ending with the
// whole-collection validation. Only entities, relations and events differ
// in the result. Gives the first failure's message; the inputs never change.
core::Outcome<Application> apply_proposal(const domain::Snapshot& snapshot, const Capture& capture,
                                          const Proposal& proposal);

}  // namespace capture
