// Removal validation: the rules under which a proposal may delete entities,
// relations and events.

#include "capture/removals.h"

#include <array>
#include <optional>
#include <unordered_map>
#include <vector>

#include "capture/intent.h"
#include "domain/records/capture_checks.h"

namespace capture {

namespace {

// A delete clause with one of these is about a part of a record ...
constexpr std::array<std::string_view, 15> kPartWords{"属性",      "字段",     "月费",  "费用",     "备注",
                                                      "提醒",      "关联",     "关系",  "绑定",     "field",
                                                      "attribute", "reminder", "event", "relation", "link"};
// ... unless it also says the whole record goes.
constexpr std::array<std::string_view, 8> kWholeWords{"整条",   "整个",     "连同",   "及其",
                                                      "和它的", "以及它的", "entire", "including"};

// Replaces the specific message from `evidence` for every removal kind.
constexpr const char* kEvidence = "提案缺少原文依据";
constexpr const char* kEntityDuplicate = "重复删除，或同一记忆同时修改和删除";
constexpr const char* kRelationConflict = "重复或互相冲突的关联操作";
constexpr const char* kEventConflict = "重复或互相冲突的事件操作";

// Plain substring search on the lowered clause text, with no word boundaries.
template <std::size_t N>
bool contains_any(std::string_view haystack, const std::array<std::string_view, N>& words) {
  for (std::string_view w : words)
    if (haystack.find(w) != std::string_view::npos) return true;
  return false;
}

// Everything that is not SECRET counts as visible; SECRET records are treated as missing.
bool visible(std::string_view privacy) { return privacy != "SECRET"; }

// What one call knows about the snapshot and the text, each part worked out
// once and only when a check needs it.
class Gate {
 public:
  // Map keys view the snapshot's ids, so the snapshot must outlive the Gate. When ids repeat,
  // `emplace` keeps the first entity.
  Gate(const domain::Snapshot& snapshot, std::string_view raw_text) : snapshot_(snapshot), raw_(raw_text) {
    visible_.reserve(snapshot.entities.size());
    for (const domain::Entity& e : snapshot.entities)
      if (visible(e.privacy)) visible_.emplace(e.id, &e);
  }

  const domain::Entity* visible_entity(std::string_view id) const {
    auto it = visible_.find(id);
    return it == visible_.end() ? nullptr : it->second;
  }

  // The clause split of the raw text is built on first use and shared by every later check.
  const ClauseIndex& clauses() {
    if (!clauses_) clauses_.emplace(raw_);
    return *clauses_;
  }

  // A clause that asks to delete a whole record names the entity by its
  // whole name, or by a piece of it of at least three characters, and no
  // other visible entity shares that name or piece.
  bool names_uniquely(const domain::Entity& entity) {
    // The delete flags are computed once per Gate. A clause counts as deleting a whole record when
    // it has delete intent and either names no part word, or names one together with a whole word.
    // "删除 X 的备注" is refused; "删除整条 X" is accepted.
    const std::vector<ClauseIndex::Clause>& all = clauses().clauses();
    if (!deleting_.has_value()) {
      std::vector<bool> flags;
      flags.reserve(all.size());
      for (const ClauseIndex::Clause& c : all)
        flags.push_back(c.delete_intent &&
                        (!contains_any(c.lowered, kPartWords) || contains_any(c.lowered, kWholeWords)));
      deleting_ = std::move(flags);
    }
    const std::string needle = fold_name(entity.name);
    std::optional<std::vector<std::string_view>> pieces;
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (!(*deleting_)[i]) continue;
      const std::string& clause = all[i].lowered;
      // When the full folded name is found, the clause decides on that alone: it passes only if
      // exactly one visible name folds to it. Otherwise the loop goes on to the next clause
      // without trying pieces.
      if (clause.find(needle) != std::string::npos) {
        if (count_equal(needle) == 1) return true;
        continue;
      }
      // Pieces are computed at most once per call, and only when a clause lacks the full name.
      if (!pieces) pieces = name_pieces(needle);
      // A piece passes only if exactly one visible folded name contains it.
      for (std::string_view piece : *pieces)
        if (clause.find(piece) != std::string::npos && count_containing(piece) == 1) return true;
    }
    return false;
  }

 private:
  // `folded_` gets exactly one push per visible entity after reserving that many. `equal_counts_`
  // keys view those strings, so counting starts only after the vector stops growing.
  void fold_names() {
    if (folded_known_) return;
    folded_known_ = true;
    folded_.reserve(visible_.size());
    for (const domain::Entity& e : snapshot_.entities)
      if (visible(e.privacy)) folded_.push_back(fold_name(e.name));
    equal_counts_.reserve(folded_.size());
    for (const std::string& name : folded_) ++equal_counts_[name];
  }

  std::size_t count_equal(const std::string& needle) {
    fold_names();
    auto it = equal_counts_.find(needle);
    return it == equal_counts_.end() ? 0 : it->second;
  }

  // Counts are memoized per piece, so repeated pieces across entities scan the names only once.
  std::size_t count_containing(std::string_view piece) {
    fold_names();
    auto [it, fresh] = piece_counts_.try_emplace(std::string(piece), 0);
    if (fresh)
      for (const std::string& name : folded_)
        if (name.find(piece) != std::string::npos) ++it->second;
    return it->second;
  }

  const domain::Snapshot& snapshot_;
  std::string_view raw_;
  std::unordered_map<std::string_view, const domain::Entity*> visible_;
  std::optional<ClauseIndex> clauses_;
  std::optional<std::vector<bool>> deleting_;
  bool folded_known_ = false;
  std::vector<std::string> folded_;
  std::unordered_map<std::string_view, std::size_t> equal_counts_;
  std::unordered_map<std::string, std::size_t> piece_counts_;
};

}  // namespace

// The checks run in order and the first failure wins. Entity deletions come first, then relations,
// then events, then the cascade from deleted entities.
core::Outcome<RemovalTargets> validate_removals(const domain::Snapshot& snapshot, std::string_view raw_text,
                                                const Proposal& proposal) {
  RemovalTargets targets;
  // With no deletions at all, the empty targets are returned without building a Gate.
  if (proposal.entitiesToDelete.empty() && proposal.relationsToDelete.empty() && proposal.eventsToDelete.empty())
    return targets;

  Gate gate(snapshot, raw_text);

  for (const ProposedRemoval& item : proposal.entitiesToDelete) {
    if (evidence(item.evidence, raw_text)) return core::fail(kEvidence);
    if (auto m = nonempty(item.id, 200)) return core::fail(*m);
    const domain::Entity* entity = gate.visible_entity(item.id);
    if (!entity) return core::fail("待删除记忆不存在或不可访问");
    // Checked before the version, so a text that only deactivates something fails here with the
    // deactivation message.
    if (!gate.names_uniquely(*entity)) return core::fail("停用不等于删除；请明确说出要删除的记忆名称");
    if (!item.expectedUpdatedAt) return core::fail("删除缺少版本信息，请重新解析");
    if (*item.expectedUpdatedAt != entity->updatedAt) return core::fail("待删除记忆已变化，请重新解析");
    // `insert` reports a repeated id, and the loop below refuses an id that is also being updated.
    if (!targets.entity_ids.insert(item.id).second) return core::fail(kEntityDuplicate);
    for (const ProposedEntity& update : proposal.entitiesToUpdate)
      if (update.id && *update.id == item.id) return core::fail(kEntityDuplicate);
    // Any SECRET field blocks deleting the whole entity.
    for (const domain::Field& f : entity->fields)
      if (f.privacy == "SECRET") return core::fail("这项记忆含秘密字段，请手动处理，或选择停用保留");
  }

  // Checked once for the whole text, and only when relations or events are being deleted.
  if ((!proposal.relationsToDelete.empty() || !proposal.eventsToDelete.empty()) && !has_removal_intent(raw_text))
    return core::fail("解除关联或移除提醒需要原文依据");

  for (const ProposedRemoval& item : proposal.relationsToDelete) {
    if (evidence(item.evidence, raw_text)) return core::fail(kEvidence);
    const domain::Relation* relation = nullptr;
    for (const domain::Relation& r : snapshot.relations)
      if (r.id == item.id) {
        relation = &r;
        break;
      }
    const domain::Entity* source = relation ? gate.visible_entity(relation->sourceId) : nullptr;
    const domain::Entity* target = relation ? gate.visible_entity(relation->targetId) : nullptr;
    // A hidden relation, or one with a hidden end, gets the same message as one that does not
    // exist.
    if (!relation || !visible(relation->privacy) || !source || !target) return core::fail("待删除关联不存在或不可访问");
    if (!gate.clauses().mentions(source->name) || !gate.clauses().mentions(target->name))
      return core::fail("解除关联的对象不明确，请补充两端名称");
    if (!targets.relation_ids.insert(item.id).second) return core::fail(kRelationConflict);
    // Deleting a relation while creating one with the same ends and type is refused as a conflict.
    for (const ProposedRelation& created : proposal.relationsToCreate)
      if (created.from == relation->sourceId && created.to == relation->targetId && created.type == relation->type)
        return core::fail(kRelationConflict);
  }

  for (const ProposedRemoval& item : proposal.eventsToDelete) {
    if (evidence(item.evidence, raw_text)) return core::fail(kEvidence);
    const domain::Event* event = nullptr;
    for (const domain::Event& e : snapshot.events)
      if (e.id == item.id) {
        event = &e;
        break;
      }
    // An event counts as missing when it is absent or when its entity is hidden.
    const domain::Entity* owner = event ? gate.visible_entity(event->entityId) : nullptr;
    if (!owner) return core::fail("待删除事件不存在或不可访问");
    if (!gate.clauses().mentions(owner->name)) return core::fail("待删除提醒的对象不明确，请补充名称");
    if (!targets.event_ids.insert(item.id).second) return core::fail(kEventConflict);
    // Only events with a policy are compared with creations; an absent `dueAt` compares as the
    // empty string.
    if (event->policy)
      for (const ProposedEvent& created : proposal.eventsToCreate)
        if (created.entityRef == event->entityId && created.type == event->type &&
            created.dueAt == event->dueAt.value_or("") && created.policy == *event->policy)
          return core::fail(kEventConflict);
  }

  // Deleting an entity takes every relation touching it. Any such relation that is hidden, or has
  // a hidden end, aborts the whole validation; events are taken without a check. Set inserts
  // absorb ids already listed.
  if (!targets.entity_ids.empty()) {
    for (const domain::Relation& r : snapshot.relations) {
      if (!targets.entity_ids.contains(r.sourceId) && !targets.entity_ids.contains(r.targetId)) continue;
      if (!visible(r.privacy) || !gate.visible_entity(r.sourceId) || !gate.visible_entity(r.targetId))
        return core::fail("此删除涉及隐藏关联，请先手动处理，或选择停用保留");
      targets.relation_ids.insert(r.id);
    }
    for (const domain::Event& e : snapshot.events)
      if (targets.entity_ids.contains(e.entityId)) targets.event_ids.insert(e.id);
  }
  return targets;
}

}  // namespace capture
