#pragma once
// Undoing the last confirmed proposal.

#include <string_view>

#include "capture/confirm.h"
#include "core/outcome.h"
#include "domain/records/snapshot.h"

namespace capture {

// Reverts the confirm of record `proposal_id` while nothing has been saved
// since: the records it removed or changed come back in their old form (at
// the ends of their lists), those it added go, and record and capture are
// "PENDING" again. The revision alone does not prove that nothing changed
// since the confirm (it counts the saves of one device, while undo data
// travels with sync), so every record the confirm left must still stand
// exactly as it left it, and none it removed may have come back. The unlink
// list is the ids of the entities the undo drops.
core::Outcome<Commit> undo(const domain::Snapshot& snapshot, std::string_view proposal_id);

}  // namespace capture
