// Confirming a proposal: guard, apply, undo data, status changes.

#include "capture/confirm.h"

#include <unordered_map>

#include "capture/apply.h"
#include "capture/staging.h"
#include "domain/records/capture_checks.h"
#include "domain/records/records_json.h"
#include "json/record_form.h"

namespace capture {

namespace {

constexpr const char* kEncodingFailed = "变更记录编码失败";

bool writable(const domain::Entity& e) {
  for (const domain::Field& f : e.fields)
    if (!json::form::writable(f.value)) return false;
  return true;
}
bool writable(const domain::Relation&) { return true; }
bool writable(const domain::Event&) { return true; }

// The last record under each id, as the JSON maps of both lists hold them.
template <class Record>
std::unordered_map<std::string_view, const Record*> by_id(const std::vector<Record>& list) {
  std::unordered_map<std::string_view, const Record*> out;
  out.reserve(list.size());
  for (const Record& r : list) out[r.id] = &r;
  return out;
}

// Whether the record under an id has the same JSON value in both lists.
// Equal records have equal values, so the values are built only for the
// records that differ as members (changed ones, and any holding a number
// that cannot be written).
template <class Record>
core::Outcome<bool> same(const Record* a, const Record* b) {
  if (a && b && *a == *b) return true;
  if ((a && !writable(*a)) || (b && !writable(*b))) return core::fail(kEncodingFailed);
  if (!a || !b) return false;
  return domain::to_value(*a) == domain::to_value(*b);
}

template <class Record>
core::Outcome<Changes<Record>> changes(const std::vector<Record>& old_list, const std::vector<Record>& new_list) {
  const auto old_map = by_id(old_list);
  const auto new_map = by_id(new_list);
  auto lookup = [](const auto& map, std::string_view id) -> const Record* {
    auto it = map.find(id);
    return it == map.end() ? nullptr : it->second;
  };
  Changes<Record> out;
  for (const Record& r : old_list) {
    core::Outcome<bool> equal = same(lookup(old_map, r.id), lookup(new_map, r.id));
    if (!equal) return equal.failure();
    if (!*equal) out.before.push_back(r);
  }
  for (const Record& r : new_list) {
    core::Outcome<bool> equal = same(lookup(old_map, r.id), lookup(new_map, r.id));
    if (!equal) return equal.failure();
    if (!*equal) out.after.push_back(r);
  }
  return out;
}

}  // namespace

core::Outcome<Changes<domain::Entity>> changed_records(const std::vector<domain::Entity>& old_list,
                                                       const std::vector<domain::Entity>& new_list) {
  return changes(old_list, new_list);
}
core::Outcome<Changes<domain::Relation>> changed_records(const std::vector<domain::Relation>& old_list,
                                                         const std::vector<domain::Relation>& new_list) {
  return changes(old_list, new_list);
}
core::Outcome<Changes<domain::Event>> changed_records(const std::vector<domain::Event>& old_list,
                                                      const std::vector<domain::Event>& new_list) {
  return changes(old_list, new_list);
}

core::Outcome<Commit> confirm(const domain::Snapshot& snapshot, std::string_view proposal_id, const Proposal& content) {
  const ProposalRecord* record = nullptr;
  for (const ProposalRecord& p : snapshot.proposals)
    if (p.id == proposal_id) {
      record = &p;
      break;
    }
  if (!record) return core::fail("提案不存在");
  if (record->status == "CONFIRMED") return Commit{domain::Snapshot::clone(snapshot), {}};
  if (record->status != "PENDING") return core::fail("提案已撤回");

  if (auto m = guard_staged(snapshot, *record, content)) return core::fail(*m);

  const Capture* capture = nullptr;
  for (const Capture& c : snapshot.captures)
    if (c.id == record->captureId && c.status == "PENDING") {
      capture = &c;
      break;
    }
  if (!capture) return core::fail("原文已处理");

  core::Outcome<Application> applied = apply_proposal(snapshot, *capture, content);
  if (!applied) return applied.failure();
  domain::Snapshot& next = applied->snapshot;

  auto entities = changed_records(snapshot.entities, next.entities);
  if (!entities) return entities.failure();
  auto relations = changed_records(snapshot.relations, next.relations);
  if (!relations) return relations.failure();
  auto events = changed_records(snapshot.events, next.events);
  if (!events) return events.failure();

  ProposalUndo undo;
  undo.appliedRevision = snapshot.revision + 1;
  undo.before = ChangeRecords{std::move(entities->before), std::move(relations->before), std::move(events->before)};
  undo.after = ChangeRecords{std::move(entities->after), std::move(relations->after), std::move(events->after)};

  for (ProposalRecord& p : next.proposals) p.undo.reset();

  ProposalRecord* confirmed = nullptr;
  for (ProposalRecord& p : next.proposals)
    if (p.id == proposal_id) {
      confirmed = &p;
      break;
    }
  // The application keeps the proposal records as they were.
  confirmed->status = "CONFIRMED";
  confirmed->content = content;
  confirmed->entityIds = std::move(applied->entity_ids);
  confirmed->undo = std::move(undo);

  for (Capture& c : next.captures)
    if (c.id == confirmed->captureId) {
      c.status = "CONFIRMED";
      break;
    }

  // The whole-collection check of `next`. The application has just passed
  // it with the same entities, relations, events, model settings and login
  // record; only captures and proposal records have changed since, so the
  // checks of those give the same answer as the whole check would.
  if (auto m = validate_records(next)) return core::fail(*m);

  std::vector<std::string> unlink;
  unlink.reserve(content.entitiesToDelete.size());
  for (const ProposedRemoval& item : content.entitiesToDelete) unlink.push_back(item.id);
  return Commit{std::move(next), std::move(unlink)};
}

}  // namespace capture
