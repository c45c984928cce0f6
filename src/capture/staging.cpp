// Version stamps at staging and the guard of revisions and confirmations.

#include "capture/staging.h"

#include <string_view>
#include <unordered_map>

namespace capture {

namespace {

// The first non-SECRET entity under each id.
std::unordered_map<std::string_view, const domain::Entity*> visible_by_id(const std::vector<domain::Entity>& entities) {
  // `emplace` keeps the first non-SECRET entity per id. Keys view the entities' ids, so `entities`
  // must outlive the map.
  std::unordered_map<std::string_view, const domain::Entity*> out;
  out.reserve(entities.size());
  for (const domain::Entity& e : entities)
    if (e.privacy != "SECRET") out.emplace(e.id, &e);
  return out;
}

// Every edited removal matches a staged one by id and version.
bool removals_staged(const std::vector<ProposedRemoval>& edited, const std::vector<ProposedRemoval>& staged) {
  // Quadratic matching. An empty edited list always passes, and two absent versions count as
  // equal.
  for (const ProposedRemoval& item : edited) {
    bool found = false;
    for (const ProposedRemoval& s : staged)
      if (s.id == item.id && s.expectedUpdatedAt == item.expectedUpdatedAt) {
        found = true;
        break;
      }
    if (!found) return false;
  }
  return true;
}

// Attribute removals inside updates count as removing, so they also trigger the revision check in
// `guard_staged`.
bool removes_anything(const Proposal& p) {
  if (!p.entitiesToDelete.empty() || !p.relationsToDelete.empty() || !p.eventsToDelete.empty()) return true;
  for (const ProposedEntity& item : p.entitiesToUpdate)
    if (!item.attributesToRemove.empty()) return true;
  return false;
}

}  // namespace

core::Check stage_versions(const std::vector<domain::Entity>& entities, Proposal& proposal) {
  // Returns early when there are no entity updates or deletions; relation and event removals are
  // never stamped.
  if (proposal.entitiesToUpdate.empty() && proposal.entitiesToDelete.empty()) return std::nullopt;
  const auto visible = visible_by_id(entities);

  // Items are stamped in place, so a failure can leave earlier items stamped. For example, a
  // carried version "v1" against a current "v2" fails, while an absent version is set to the
  // current one.
  for (ProposedEntity& item : proposal.entitiesToUpdate) {
    if (!item.id) return "待更新实体不存在";
    auto it = visible.find(*item.id);
    if (it == visible.end()) return "待更新实体不存在";
    const std::string& current = it->second->updatedAt;
    if (item.expectedUpdatedAt && *item.expectedUpdatedAt != current) return "记忆已变化，请重新解析";
    item.expectedUpdatedAt = current;
  }
  for (ProposedRemoval& item : proposal.entitiesToDelete) {
    auto it = visible.find(item.id);
    if (it == visible.end()) return "待删除实体不存在";
    const std::string& current = it->second->updatedAt;
    if (item.expectedUpdatedAt && *item.expectedUpdatedAt != current) return "待删除记忆已变化，请重新解析";
    item.expectedUpdatedAt = current;
  }
  return std::nullopt;
}

core::Check guard_staged(const domain::Snapshot& snapshot, const ProposalRecord& record, const Proposal& proposal) {
  const Proposal& staged = record.content;
  // The revision must match only when the edit removes something; plain updates may be revised
  // after other saves.
  if (removes_anything(proposal) && record.baseRevision != snapshot.revision)
    return "记忆库已变化，请重新解析后确认删除";

  for (const ProposedEntity& item : proposal.entitiesToUpdate) {
    const ProposedEntity* match = nullptr;
    // Updates are matched by optional id, so an item without an id matches a staged item without
    // one.
    for (const ProposedEntity& s : staged.entitiesToUpdate)
      if (s.id == item.id) {
        match = &s;
        break;
      }
    if (!match) return "修改目标已变化，请重新解析";
    // Compared as optionals, so dropping or adding a version counts as a change.
    if (match->expectedUpdatedAt != item.expectedUpdatedAt) return "提案版本已变化，请重新解析";
  }

  constexpr const char* kRemovalChanged = "删除目标或版本已变化，请重新解析";
  if (!removals_staged(proposal.entitiesToDelete, staged.entitiesToDelete)) return kRemovalChanged;
  if (!removals_staged(proposal.relationsToDelete, staged.relationsToDelete)) return kRemovalChanged;
  if (!removals_staged(proposal.eventsToDelete, staged.eventsToDelete)) return kRemovalChanged;
  return std::nullopt;
}

}  // namespace capture
