// Proposal application: the one place where a proposal becomes changes of
// the collection.

#include "capture/apply.h"

#include <array>
#include <deque>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "capture/intent.h"
#include "capture/patch.h"
#include "capture/removals.h"
#include "domain/records/capture_checks.h"
#include "domain/records/ids.h"

namespace capture {

namespace {

// Per-list caps that over_limits checks before anything else. One list above its cap rejects the
// whole proposal: 21 entities to create fail even when every other list is empty.
constexpr std::size_t kMaxEntitiesToCreate = 20;
constexpr std::size_t kMaxEntitiesToUpdate = 20;
constexpr std::size_t kMaxRelationsToCreate = 50;
constexpr std::size_t kMaxEventsToCreate = 30;
constexpr std::size_t kMaxUncertainty = 30;
constexpr std::size_t kMaxEntitiesToDelete = 20;
constexpr std::size_t kMaxRelationsToDelete = 50;
constexpr std::size_t kMaxEventsToDelete = 30;
// Longest ref accepted for a new entity, passed to nonempty together with the ref.
constexpr std::size_t kMaxRef = 200;

// kSameNameAndType is given both for two new entities of one proposal and for a new entity that
// meets an existing one. kBadUpdate and kBadRelation likewise each cover several distinct
// rejections.
constexpr const char* kSameNameAndType = "同名同类实体已存在，请重新解析或修改名称";
constexpr const char* kBadUpdate = "重复或无效实体更新";
constexpr const char* kBadRelation = "重复或无效关系";

// The only relation types create_relations accepts. Matching is exact, so a lower-case "uses" is
// refused.
constexpr std::array<std::string_view, 20> kRelationTypes{
    "USES",          "OWNS",          "MANAGES",         "MANAGED_BY",
    "OWNS_ADDRESS",  "RECOVERS_WITH", "REGISTERED_WITH", "AUTHENTICATES_WITH",
    "HOSTS",         "HOSTED_ON",     "PAID_BY",         "DEPENDS_ON",
    "CONNECTED_VIA", "EXPOSED_AT",    "SOURCE_IN",       "DEPLOYED_ON",
    "BILLED_FOR",    "ISSUED_BY",     "STORED_IN",       "RELATED_TO"};

// The only event types create_events accepts, matched exactly.
constexpr std::array<std::string_view, 5> kProposalEventTypes{"EXPIRY", "RENEWAL", "REVIEW", "REMINDER",
                                                              "CANCELLATION"};

template <std::size_t N>
bool one_of(std::string_view word, const std::array<std::string_view, N>& words) {
  for (std::string_view w : words)
    if (w == word) return true;
  return false;
}

// Counts uncertainty too, so a proposal can be refused for too many uncertainty notes alone.
bool over_limits(const Proposal& p) {
  return p.entitiesToCreate.size() > kMaxEntitiesToCreate || p.entitiesToUpdate.size() > kMaxEntitiesToUpdate ||
         p.relationsToCreate.size() > kMaxRelationsToCreate || p.eventsToCreate.size() > kMaxEventsToCreate ||
         p.uncertainty.size() > kMaxUncertainty || p.entitiesToDelete.size() > kMaxEntitiesToDelete ||
         p.relationsToDelete.size() > kMaxRelationsToDelete || p.eventsToDelete.size() > kMaxEventsToDelete;
}

// Uncertainty is left out, so a proposal holding only uncertainty notes has nothing to save and is
// refused.
bool nothing_to_save(const Proposal& p) {
  return p.entitiesToCreate.empty() && p.entitiesToUpdate.empty() && p.relationsToCreate.empty() &&
         p.eventsToCreate.empty() && p.entitiesToDelete.empty() && p.relationsToDelete.empty() &&
         p.eventsToDelete.empty();
}

// The canonical types of the existing entities under each folded name.
using NameTypes = std::unordered_map<std::string, std::vector<std::string_view>>;

// Built from the collection before removals. Entities this proposal deletes, and SECRET ones,
// therefore still block a new entity of the same folded name and type. One name may map to several
// types.
NameTypes existing_name_types(const domain::Snapshot& snapshot) {
  NameTypes out;
  out.reserve(snapshot.entities.size());
  for (const domain::Entity& e : snapshot.entities) out[fold_name(e.name)].push_back(canonical_type(e.category));
  return out;
}

// The collection being changed and what the phases of one application
// share: reference texts to entity ids (visible entities that stay, by their
// id, and the entities this proposal creates, by their `ref`), and the
// entities touched so far.
struct Applying {
  const domain::Snapshot& before;
  const std::string& text;
  domain::Snapshot work;
  // Keys are views into the ids of `before` or into the proposal's ref strings. Values are views
  // into those ids or into `new_ids`. So the snapshot, capture and proposal given to
  // apply_proposal must all outlive this struct.
  std::unordered_map<std::string_view, std::string_view> refs;
  // A deque, since emplace_back never moves existing elements; a vector's reallocation would leave
  // the views in `refs` dangling.
  std::deque<std::string> new_ids;  // stable storage for the views in `refs`
  // An ordered set, so Application::entity_ids comes out with each id once and in ascending byte
  // order.
  std::set<std::string> affected;
  // One timestamp, set once after the removals and shared by every entity created or updated in
  // this call.
  std::string now;
};

// Takes what the removal gate let through out of the collection.
void remove_targets(domain::Snapshot& work, const RemovalTargets& targets) {
  // Removes from `work` only. `before` keeps the removed records, which refer_to_staying_entities
  // and touch_removal_ends still read.
  if (!targets.entity_ids.empty()) domain::drop_entities_by_id(work.entities, targets.entity_ids);
  if (!targets.relation_ids.empty())
    std::erase_if(work.relations, [&](const domain::Relation& r) { return targets.relation_ids.contains(r.id); });
  if (!targets.event_ids.empty())
    std::erase_if(work.events, [&](const domain::Event& e) { return targets.event_ids.contains(e.id); });
}

// The visible entities that stay may be referred to by their id.
void refer_to_staying_entities(Applying& a, const RemovalTargets& targets) {
  // Keys are ids of `before` minus the deleted entities. SECRET entities get no key, so relations
  // and events aimed at them fail as having a missing end.
  a.refs.reserve(a.before.entities.size());
  for (const domain::Entity& e : a.before.entities)
    if (e.privacy != "SECRET" && !targets.entity_ids.contains(e.id)) a.refs.emplace(e.id, e.id);
}

// The deleted entities and those at either end of the deleted relations and
// events are touched.
void touch_removal_ends(Applying& a, const RemovalTargets& targets) {
  a.affected.insert(targets.entity_ids.begin(), targets.entity_ids.end());
  // Reads `before`, not `work`, because the deleted relations and events are already gone from
  // `work`.
  for (const domain::Relation& r : a.before.relations)
    if (targets.relation_ids.contains(r.id)) {
      a.affected.insert(r.sourceId);
      a.affected.insert(r.targetId);
    }
  for (const domain::Event& e : a.before.events)
    if (targets.event_ids.contains(e.id)) a.affected.insert(e.entityId);
}

// Appends the new entities, each with a new id under its `ref`; no two of
// them, and none of them with an existing entity, share a folded name and a
// type.
core::Check create_entities(Applying& a, const std::vector<ProposedEntity>& items) {
  a.refs.reserve(a.refs.size() + items.size());
  // Built lazily on the first item that passes the ref checks, so a proposal without creations
  // never indexes the collection.
  std::optional<NameTypes> existing;
  std::set<std::pair<std::string, std::string>> creation_keys;
  for (const ProposedEntity& item : items) {
    if (!item.ref) return "新实体缺少 ref";
    if (auto m = nonempty(*item.ref, kMaxRef)) return m;
    // A ref equal to a visible staying entity's id or to an earlier new ref is refused, so each
    // key in `refs` names one entity.
    if (item.id || item.expectedUpdatedAt || a.refs.contains(*item.ref)) return "新实体引用无效或重复";
    std::string folded = fold_name(item.name);
    // Example: "GitHub" and " github " of one type fold to the same key "github", so the second is
    // refused.
    if (!creation_keys.emplace(folded, item.type).second) return kSameNameAndType;
    if (!existing) existing = existing_name_types(a.before);
    if (auto it = existing->find(folded); it != existing->end())
      for (std::string_view type : it->second)
        if (type == item.type) return kSameNameAndType;

    // Registered in `refs` before patch_entity runs. If the patch fails, the whole application
    // fails, so the half-made entry is never read.
    const std::string& id = a.new_ids.emplace_back(domain::id());
    a.refs.emplace(*item.ref, id);
    a.affected.insert(id);

    domain::Entity entity;
    entity.id = id;
    entity.name = item.name;
    entity.templateId = type_template(item.type);
    entity.category = item.type;
    entity.status = item.status;
    // New entities always start PRIVATE, with both timestamps set to a.now.
    entity.privacy = "PRIVATE";
    entity.createdAt = a.now;
    entity.updatedAt = a.now;
    if (auto m = patch_entity(entity, item, a.text)) return m;
    a.work.entities.push_back(std::move(entity));
  }
  return std::nullopt;
}

// Patches each visible entity named once, at the version the update was
// made against.
core::Check update_entities(Applying& a, const std::vector<ProposedEntity>& items) {
  // Views into the items' ids, which live in the proposal for the whole loop; naming one id twice
  // is refused.
  std::set<std::string_view> update_ids;
  for (const ProposedEntity& item : items) {
    if (!item.id) return "更新缺少实体 ID";
    if (item.ref) return kBadUpdate;
    if (!update_ids.insert(*item.id).second) return kBadUpdate;
    domain::Entity* entity = nullptr;
    // Searches `work`, so entities removed in this call are not found and fail as missing, and
    // SECRET entities can never be updated.
    for (domain::Entity& e : a.work.entities)
      if (e.id == *item.id && e.privacy != "SECRET") {
        entity = &e;
        break;
      }
    if (!entity) return "更新实体不存在";
    // Version check: a missing expectedUpdatedAt fails just like a stale one, so every update must
    // carry the updatedAt it was made against.
    if (!item.expectedUpdatedAt || *item.expectedUpdatedAt != entity->updatedAt) return "记忆已变化，请重新解析后确认";
    if (auto m = patch_entity(*entity, item, a.text)) return m;
    // Stamped with a.now only after the patch succeeds.
    entity->updatedAt = a.now;
    a.affected.insert(*item.id);
  }
  return std::nullopt;
}

// Appends each relation between two referred entities that the collection
// does not hold yet; one already there counts as made.
core::Check create_relations(Applying& a, const std::vector<ProposedRelation>& items) {
  // Keys are source id, type and target id after ref resolution. The same relation given once by
  // ref and once by id is therefore still caught as a duplicate.
  std::set<std::array<std::string_view, 3>> relation_keys;
  for (const ProposedRelation& item : items) {
    if (auto m = evidence(item.evidence, a.text)) return m;
    auto from = a.refs.find(item.from);
    if (from == a.refs.end()) return "关系起点不存在";
    auto to = a.refs.find(item.to);
    if (to == a.refs.end()) return "关系终点不存在";
    const std::string_view source = from->second;
    const std::string_view target = to->second;
    // The duplicate test comes before the self-link and type tests; all three give kBadRelation.
    if (!relation_keys.insert({source, std::string_view(item.type), target}).second) return kBadRelation;
    if (source == target) return kBadRelation;
    if (!one_of(item.type, kRelationTypes)) return kBadRelation;
    bool exists = false;
    // Compared against `work`, from which the relations deleted in this call are already gone.
    // Deleting and re-creating a relation therefore yields one with a new id.
    for (const domain::Relation& r : a.work.relations)
      if (r.sourceId == source && r.targetId == target && r.type == item.type) {
        exists = true;
        break;
      }
    if (!exists) {
      domain::Relation relation;
      relation.id = domain::id();
      relation.sourceId = std::string(source);
      relation.type = item.type;
      relation.targetId = std::string(target);
      relation.note = item.note;
      relation.privacy = "PRIVATE";
      relation.createdAt = a.now;
      a.work.relations.push_back(std::move(relation));
    }
    // Both ends count as touched even when the relation already existed and nothing was appended.
    a.affected.insert(std::string(source));
    a.affected.insert(std::string(target));
  }
  return std::nullopt;
}

// Appends each event of a referred entity that the collection does not hold
// yet with the same type, date and policy.
core::Check create_events(Applying& a, const std::vector<ProposedEvent>& items) {
  for (const ProposedEvent& item : items) {
    if (auto m = evidence(item.evidence, a.text)) return m;
    if (!one_of(item.type, kProposalEventTypes)) return "未知提案事件类型";
    if (auto m = event_date(item.dueAt, item.precision)) return m;
    auto owner = a.refs.find(item.entityRef);
    if (owner == a.refs.end()) return "事件实体不存在";
    const std::string_view entity_id = owner->second;
    bool exists = false;
    // An existing event matches only when it has a policy equal to the proposed one. An absent
    // dueAt compares as an empty string, so it matches a proposed empty dueAt.
    for (const domain::Event& e : a.work.events)
      if (e.entityId == entity_id && e.type == item.type && e.dueAt.value_or("") == item.dueAt && e.policy &&
          *e.policy == item.policy) {
        exists = true;
        break;
      }
    if (!exists) {
      domain::Event event;
      event.id = domain::id();
      event.entityId = std::string(entity_id);
      event.type = item.type;
      // Example: precision "unknown" leaves duePrecision unset and gives status UNKNOWN. Any other
      // precision is stored and gives UPCOMING.
      if (!item.dueAt.empty()) event.dueAt = item.dueAt;
      if (item.precision != "unknown") event.duePrecision = item.precision;
      event.policy = item.policy;
      event.status = item.precision == "unknown" ? "UNKNOWN" : "UPCOMING";
      event.note = item.note;
      a.work.events.push_back(std::move(event));
    }
    a.affected.insert(std::string(entity_id));
  }
  return std::nullopt;
}

}  // namespace

core::Outcome<Application> apply_proposal(const domain::Snapshot& snapshot, const Capture& capture,
                                          const Proposal& proposal) {
  if (over_limits(proposal)) return core::fail("提案过大，请拆分输入");
  if (nothing_to_save(proposal)) return core::fail("提案没有可保存的记忆");

  // `work` starts as a clone; `now` stays empty until the removals are done.
  Applying a{snapshot, capture.rawText, domain::Snapshot::clone(snapshot), {}, {}, {}, {}};

  // Removals are checked against the untouched snapshot and the captured raw text before anything
  // changes.
  core::Outcome<RemovalTargets> removal = validate_removals(snapshot, a.text, proposal);
  if (!removal) return removal.failure();
  remove_targets(a.work, *removal);
  refer_to_staying_entities(a, *removal);
  touch_removal_ends(a, *removal);

  a.now = domain::now();
  // Order matters. Creations register the refs that relations and events resolve, and updates run
  // after creations. The first failing phase ends the call.
  if (auto m = create_entities(a, proposal.entitiesToCreate)) return core::fail(*m);
  if (auto m = update_entities(a, proposal.entitiesToUpdate)) return core::fail(*m);
  if (auto m = create_relations(a, proposal.relationsToCreate)) return core::fail(*m);
  if (auto m = create_events(a, proposal.eventsToCreate)) return core::fail(*m);

  // Only this check sees the finished collection whole, covering rules that no single phase tests.
  if (auto m = domain::Snapshot::validate(a.work)) return core::fail(*m);
  return Application{std::move(a.work), std::vector<std::string>(a.affected.begin(), a.affected.end())};
}

}  // namespace capture
