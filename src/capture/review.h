#pragma once
// The collection work of the review commands: staging a proposal for a
// capture, revising it, dismissing a capture. Each takes the loaded
// collection and the parsed arguments and gives the collection to save
// (none of them needs an unlink list) or one message; the command saves it.
// Confirming and undoing are `capture::confirm` and `capture::undo`.

#include <string>
#include <string_view>

#include "core/outcome.h"
#include "domain/records/proposal.h"
#include "domain/records/snapshot.h"

namespace capture {

// "stage_proposal": the capture must be "PENDING" ("原文已处理"); the
// content is stamped with the current versions and applied as a trial; the
// other pending records of the capture are dismissed and a new "PENDING"
// record is appended with `baseRevision` the loaded revision + 1.
// `provider` is the parsed argument or the argument's message; it is looked
// at only after the trial, so a missing provider fails after every other
// check.
core::Outcome<domain::Snapshot> stage(const domain::Snapshot& snapshot, std::string_view capture_id, Proposal content,
                                      const core::Outcome<std::string>& provider);

// "revise_proposal": the record must be "PENDING" ("提案已处理") and so must
// its capture ("原文已处理"); the content passes the staging guard and a
// trial, then replaces the record's content as given, and `baseRevision`
// becomes the loaded revision + 1.
core::Outcome<domain::Snapshot> revise(const domain::Snapshot& snapshot, std::string_view proposal_id,
                                       const Proposal& content);

// "dismiss_capture": the capture must be "PENDING" ("原文已处理"); it and its
// pending records become "DISMISSED".
core::Outcome<domain::Snapshot> dismiss(const domain::Snapshot& snapshot, std::string_view capture_id);

// "confirm_proposal" answers the loaded collection, saving nothing and
// reading no content, when a record with this id is already "CONFIRMED".
bool already_confirmed(const domain::Snapshot& snapshot, std::string_view proposal_id);

}  // namespace capture
