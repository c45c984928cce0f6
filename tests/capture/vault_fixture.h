#pragma once
// One small collection for the capture operations: several categories
// (including the record editor's "SIM" and "Website Account"), a SECRET
// entity, an entity with a SECRET field, relations (one of them to the SECRET
// entity), events, and one pending capture. Builders for proposal items keep
// the test tables short.

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "domain/records/proposal.h"
#include "core/outcome.h"
#include "domain/records/records_json.h"
#include "domain/records/snapshot.h"

namespace fixture {

inline constexpr const char* kVersion = "2026-03-01T08:05:09.120+00:00";
inline constexpr const char* kCapture = "c-1";

inline domain::Field field(std::string id, std::string entity, std::string key, json::Value value,
                           std::string privacy = "PRIVATE") {
  domain::Field f;
  f.id = std::move(id);
  f.entityId = std::move(entity);
  f.key = std::move(key);
  f.valueType = value.is_string() ? "text" : value.is_bool() ? "boolean" : "number";
  f.value = std::move(value);
  f.privacy = std::move(privacy);
  f.searchable = true;
  return f;
}

inline domain::Entity entity(std::string id, std::string name, std::string category, std::string privacy = "PRIVATE") {
  domain::Entity e;
  e.id = std::move(id);
  e.name = std::move(name);
  e.category = std::move(category);
  e.status = "ACTIVE";
  e.privacy = std::move(privacy);
  e.createdAt = "2026-01-01T00:00:00+00:00";
  e.updatedAt = kVersion;
  return e;
}

inline domain::Relation relation(std::string id, std::string from, std::string type, std::string to) {
  domain::Relation r;
  r.id = std::move(id);
  r.sourceId = std::move(from);
  r.type = std::move(type);
  r.targetId = std::move(to);
  r.privacy = "PRIVATE";
  r.createdAt = "2026-01-01T00:00:00+00:00";
  return r;
}

inline domain::Event event(std::string id, std::string entity, std::string type, std::optional<std::string> due,
                           std::optional<std::string> policy) {
  domain::Event e;
  e.id = std::move(id);
  e.entityId = std::move(entity);
  e.type = std::move(type);
  e.dueAt = due;
  if (due) e.duePrecision = due->size() == 10 ? "day" : due->size() == 7 ? "month" : "year";
  e.policy = std::move(policy);
  e.status = due ? "UPCOMING" : "UNKNOWN";
  return e;
}

// Entities:
//   e-gmail   "Gmail 主邮箱" Email, fields Address and notes "abc"
//   e-phone   "旧手机号" SIM (the editor's category)
//   e-card    "招商信用卡" Payment Card, with an EXPIRY event (policy MANUAL)
//   e-bank    "工资账户" Bank Account, with a SECRET field
//   e-vault   "Vault Server" Server, SECRET
//   e-blog    "Clinker Blog" Project, HOSTED_ON the SECRET server
//   e-github  "GitHub" Website Account
// Relations: e-gmail RECOVERS_WITH e-phone, e-github REGISTERED_WITH e-gmail,
// e-blog HOSTED_ON e-vault.
// Events: ev-card (e-card EXPIRY 2027-05, MANUAL), ev-gmail (e-gmail REVIEW,
// no date, no policy).
inline domain::Snapshot snapshot(std::string raw_text = "记录一下") {
  domain::Snapshot s;
  s.revision = 10;

  domain::Entity gmail = entity("e-gmail", "Gmail 主邮箱", "Email");
  gmail.fields.push_back(field("f-gmail-address", "e-gmail", "Address", "me@gmail.com"));
  gmail.fields.push_back(field("f-gmail-notes", "e-gmail", "notes", "abc"));
  domain::Entity bank = entity("e-bank", "工资账户", "Bank Account");
  bank.fields.push_back(field("f-bank-branch", "e-bank", "Branch", "深圳"));
  bank.fields.push_back(field("f-bank-routing", "e-bank", "Routing", "0099", "SECRET"));

  s.entities = {gmail,
                entity("e-phone", "旧手机号", "SIM"),
                entity("e-card", "招商信用卡", "Payment Card"),
                bank,
                entity("e-vault", "Vault Server", "Server", "SECRET"),
                entity("e-blog", "Clinker Blog", "Project"),
                entity("e-github", "GitHub", "Website Account", "PUBLIC")};
  s.relations = {relation("r-gmail-phone", "e-gmail", "RECOVERS_WITH", "e-phone"),
                 relation("r-github-gmail", "e-github", "REGISTERED_WITH", "e-gmail"),
                 relation("r-blog-vault", "e-blog", "HOSTED_ON", "e-vault")};
  s.events = {event("ev-card", "e-card", "EXPIRY", "2027-05", "MANUAL"),
              event("ev-gmail", "e-gmail", "REVIEW", std::nullopt, std::nullopt)};
  s.captures = {capture::Capture{kCapture, std::move(raw_text), "text", "2026-03-02T10:00:00+00:00", "PENDING"}};
  return s;
}

inline capture::ProposedEntity create(std::string ref, std::string name, std::string type, std::string evidence) {
  capture::ProposedEntity e;
  e.ref = std::move(ref);
  e.name = std::move(name);
  e.type = std::move(type);
  e.status = "ACTIVE";
  e.evidence = std::move(evidence);
  return e;
}

// An update stamped with the fixture's version.
inline capture::ProposedEntity update(std::string id, std::string name, std::string type, std::string evidence) {
  capture::ProposedEntity e;
  e.id = std::move(id);
  e.expectedUpdatedAt = kVersion;
  e.name = std::move(name);
  e.type = std::move(type);
  e.status = "ACTIVE";
  e.evidence = std::move(evidence);
  return e;
}

inline capture::ProposedRelation link(std::string from, std::string type, std::string to, std::string evidence) {
  return capture::ProposedRelation{std::move(from), std::move(to), std::move(type), "", std::move(evidence)};
}

inline capture::ProposedEvent due(std::string entity, std::string type, std::string date, std::string precision,
                                  std::string policy, std::string evidence) {
  return capture::ProposedEvent{std::move(entity), std::move(type), std::move(date),    std::move(precision),
                                std::move(policy), std::string(),   std::move(evidence)};
}

// An entity removal stamped with the fixture's version; relation and event
// removals carry none.
inline capture::ProposedRemoval drop_entity(std::string id, std::string evidence) {
  return capture::ProposedRemoval{std::move(id), std::string(kVersion), std::move(evidence)};
}
inline capture::ProposedRemoval drop(std::string id, std::string evidence) {
  return capture::ProposedRemoval{std::move(id), std::nullopt, std::move(evidence)};
}

// Records compared as the JSON values the record model writes.
template <class Record>
json::Value values(const std::vector<Record>& list) {
  json::Array out;
  for (const Record& r : list) out.push_back(domain::to_value(r));
  return out;
}

// What the vault's save does, as far as the capture operations rely on it:
// the collection must be valid and carry the stored revision; an entity that
// a stored relation names may be dropped only when the unlink list names
// it; the revision goes up by one; and the records come back in another
// order (storage ids are drawn anew on every save).
inline core::Outcome<domain::Snapshot> save(const domain::Snapshot& stored, domain::Snapshot next,
                                            const std::vector<std::string>& unlink = {}) {
  if (auto m = domain::Snapshot::validate(next)) return core::fail(*m);
  if (next.revision != stored.revision) return core::fail("数据已在插件或其他入口更新；请刷新后重试");
  std::unordered_set<std::string> kept;
  for (const domain::Entity& e : next.entities) kept.insert(e.id);
  const std::unordered_set<std::string> allowed(unlink.begin(), unlink.end());
  for (const domain::Relation& r : stored.relations)
    for (const std::string* end : {&r.sourceId, &r.targetId})
      if (!kept.contains(*end) && !allowed.contains(*end))
        return core::fail("实体仍有关系；需要明确确认解除关系后删除");
  next.revision = stored.revision + 1;
  std::reverse(next.entities.begin(), next.entities.end());
  std::reverse(next.relations.begin(), next.relations.end());
  std::reverse(next.events.begin(), next.events.end());
  std::reverse(next.captures.begin(), next.captures.end());
  std::reverse(next.proposals.begin(), next.proposals.end());
  return next;
}

// A record list as a map from id to the JSON value the record model writes.
template <class Record>
json::Object by_id(const std::vector<Record>& list) {
  json::Object out;
  for (const Record& r : list) out.set(r.id, domain::to_value(r));
  return out;
}

}  // namespace fixture
