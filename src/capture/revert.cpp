// Undoing a confirmed proposal from its undo data.

#include "capture/revert.h"

#include <unordered_map>
#include <unordered_set>

#include "domain/records/records_json.h"

namespace capture {

namespace {

constexpr const char* kLaterChanges = "记忆库已有新的操作，不能覆盖后续变更；请用新提案修正";

// The collection still holds every `after` record exactly as the confirm
// left it (equal JSON values), and none of the records it removed.
template <class Record>
bool untouched_since(const std::vector<Record>& current, const std::vector<Record>& before,
                     const std::vector<Record>& after) {
  if (before.empty() && after.empty()) return true;
  std::unordered_map<std::string_view, const Record*> by_id;
  by_id.reserve(current.size());
  for (const Record& r : current) by_id.emplace(r.id, &r);

  std::unordered_set<std::string_view> after_ids;
  for (const Record& r : after) {
    after_ids.insert(r.id);
    auto it = by_id.find(r.id);
    if (it == by_id.end()) return false;
    if (!(*it->second == r) && !(domain::to_value(*it->second) == domain::to_value(r))) return false;
  }
  for (const Record& r : before)
    if (!after_ids.contains(r.id) && by_id.contains(r.id)) return false;
  return true;
}

// Drops every record named in `before` or `after` and appends the `before`
// copies.
template <class Record>
void restore(std::vector<Record>& list, const std::vector<Record>& before, const std::vector<Record>& after) {
  if (before.empty() && after.empty()) return;
  std::unordered_set<std::string_view> named;
  for (const Record& r : before) named.insert(r.id);
  for (const Record& r : after) named.insert(r.id);
  std::erase_if(list, [&](const Record& r) { return named.contains(r.id); });
  list.insert(list.end(), before.begin(), before.end());
}

}  // namespace

core::Outcome<Commit> undo(const domain::Snapshot& snapshot, std::string_view proposal_id) {
  const ProposalRecord* record = nullptr;
  for (const ProposalRecord& p : snapshot.proposals)
    if (p.id == proposal_id && p.status == "CONFIRMED") {
      record = &p;
      break;
    }
  if (!record || !record->undo) return core::fail("这次变更不能撤销");
  const ProposalUndo& data = *record->undo;
  if (data.appliedRevision != snapshot.revision) return core::fail(kLaterChanges);
  if (!untouched_since(snapshot.entities, data.before.entities, data.after.entities) ||
      !untouched_since(snapshot.relations, data.before.relations, data.after.relations) ||
      !untouched_since(snapshot.events, data.before.events, data.after.events))
    return core::fail(kLaterChanges);

  domain::Snapshot next = domain::Snapshot::clone(snapshot);
  restore(next.entities, data.before.entities, data.after.entities);
  restore(next.relations, data.before.relations, data.after.relations);
  restore(next.events, data.before.events, data.after.events);

  ProposalRecord* reverted = nullptr;
  for (ProposalRecord& p : next.proposals)
    if (p.id == proposal_id) {
      reverted = &p;
      break;
    }
  // The copy holds the record found above.
  reverted->status = "PENDING";
  reverted->entityIds.clear();
  reverted->baseRevision = data.appliedRevision + 1;
  reverted->undo.reset();  // `data` belongs to the loaded snapshot, not to this copy

  Capture* capture = nullptr;
  for (Capture& c : next.captures)
    if (c.id == reverted->captureId) {
      capture = &c;
      break;
    }
  if (!capture) return core::fail("原文缺失");
  capture->status = "PENDING";

  // The entities the confirm created: in `after` and gone now.
  std::unordered_set<std::string_view> remaining;
  remaining.reserve(next.entities.size());
  for (const domain::Entity& e : next.entities) remaining.insert(e.id);
  std::vector<std::string> dropped;
  for (const domain::Entity& e : data.after.entities)
    if (!remaining.contains(e.id)) dropped.push_back(e.id);

  if (auto m = domain::Snapshot::validate(next)) return core::fail(*m);
  return Commit{std::move(next), std::move(dropped)};
}

}  // namespace capture
