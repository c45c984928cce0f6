#pragma once
// Confirming a staged proposal into the collection, with undo data.

#include <string>
#include <string_view>
#include <vector>

#include "core/outcome.h"
#include "domain/records/proposal.h"
#include "domain/records/records.h"
#include "domain/records/snapshot.h"

namespace capture {

// A collection to save, and the entity ids the save may drop although
// relations of the stored collection name them (its unlink list).
struct Commit {
  domain::Snapshot snapshot;
  std::vector<std::string> unlink_ids;
};

// Records of one kind that differ between two lists, matched by id and
// compared as the JSON values the record model writes.
template <class Record>
struct Changes {
  std::vector<Record> before;  // of the old list, in its order: removed or changed
  std::vector<Record> after;   // of the new list, in its order: added or changed
};

core::Outcome<Changes<domain::Entity>> changed_records(const std::vector<domain::Entity>& old_list,
                                                       const std::vector<domain::Entity>& new_list);
core::Outcome<Changes<domain::Relation>> changed_records(const std::vector<domain::Relation>& old_list,
                                                         const std::vector<domain::Relation>& new_list);
core::Outcome<Changes<domain::Event>> changed_records(const std::vector<domain::Event>& old_list,
                                                      const std::vector<domain::Event>& new_list);

// Confirms the pending proposal record `proposal_id` with the content the
// user confirms: guards it against the staged content, applies it for its
// pending capture, keeps the records before and after as the record's undo
// data (dropping undo data everywhere else), and marks record and capture
// "CONFIRMED". The unlink list is the ids of the content's entity
// deletions. A record already "CONFIRMED" gives an unchanged copy and an
// empty list.
core::Outcome<Commit> confirm(const domain::Snapshot& snapshot, std::string_view proposal_id, const Proposal& content);

}  // namespace capture
