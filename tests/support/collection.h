#pragma once
// Building collections for the tests: one builder for each record kind, with
// defaults under which a record passes every rule as built; the proposal
// items of the capture tests; the named collections that the suites start
// from; and the record comparisons they share. Everything here is plain
// data: no vault, no files.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/outcome.h"
#include "domain/records/proposal.h"
#include "domain/records/records_json.h"
#include "domain/records/snapshot.h"

namespace collection {

// The `createdAt` of every built record that has one.
inline constexpr const char* kCreated = "2026-03-01T08:05:09+00:00";
// The `updatedAt` of every built entity, and so the version that proposal
// items are stamped with.
inline constexpr const char* kVersion = "2026-03-01T08:05:09.120+00:00";
// The id of the one pending capture of `capture_snapshot`.
inline constexpr const char* kCapture = "c-1";

// ---------------------------------------------------------------------------
// Records

inline domain::Entity entity(std::string id, std::string name, std::string category = "Email",
                             std::string privacy = "PRIVATE") {
  domain::Entity e;
  e.id = std::move(id);
  e.name = std::move(name);
  e.category = std::move(category);
  e.status = "ACTIVE";
  e.privacy = std::move(privacy);
  e.createdAt = kCreated;
  e.updatedAt = kVersion;
  return e;
}

// `type` empty: the value type follows the value ("text" for a string,
// "boolean", "number", else "json").
inline domain::Field field(std::string id, std::string entity_id, std::string key, json::Value value,
                           std::string type = {}) {
  domain::Field f;
  f.id = std::move(id);
  f.entityId = std::move(entity_id);
  f.key = std::move(key);
  if (type.empty())
    type = value.is_string() ? "text" : value.is_bool() ? "boolean" : value.is_number() ? "number" : "json";
  f.valueType = std::move(type);
  f.value = std::move(value);
  f.privacy = "PRIVATE";
  return f;
}

inline domain::Relation relation(std::string id, std::string from, std::string type, std::string to) {
  domain::Relation r;
  r.id = std::move(id);
  r.sourceId = std::move(from);
  r.type = std::move(type);
  r.targetId = std::move(to);
  r.privacy = "PRIVATE";
  r.createdAt = kCreated;
  return r;
}

// The precision follows the date's length ("day", "month", "year"); an
// event without a date is "UNKNOWN", one with a date "UPCOMING".
inline domain::Event event(std::string id, std::string entity_id, std::string type = "RENEWAL",
                           std::optional<std::string> due = "2026-04-01",
                           std::optional<std::string> policy = std::nullopt) {
  domain::Event e;
  e.id = std::move(id);
  e.entityId = std::move(entity_id);
  e.type = std::move(type);
  e.dueAt = due;
  if (due) e.duePrecision = due->size() == 10 ? "day" : due->size() == 7 ? "month" : "year";
  e.policy = std::move(policy);
  e.status = due ? "UPCOMING" : "UNKNOWN";
  return e;
}

inline capture::Capture capture_record(std::string id, std::string raw_text, std::string status = "PENDING") {
  return capture::Capture{std::move(id), std::move(raw_text), "text", kCreated, std::move(status)};
}

inline ai::AiConfig ai_config(std::string model = "qwen3.5:4b-q4_K_M") {
  return ai::AiConfig{"ollama", "http://localhost:11434", std::move(model), "", "json_object"};
}

inline cloud::CloudSession cloud_session() { return {"token-0123456789abcdef", "me@example.com", 1}; }

// ---------------------------------------------------------------------------
// Proposal items

inline capture::ProposedEntity create(std::string ref, std::string name, std::string type, std::string evidence) {
  capture::ProposedEntity e;
  e.ref = std::move(ref);
  e.name = std::move(name);
  e.type = std::move(type);
  e.status = "ACTIVE";
  e.evidence = std::move(evidence);
  return e;
}

// An update stamped with the built entities' version.
inline capture::ProposedEntity update(std::string id, std::string name, std::string type, std::string evidence) {
  capture::ProposedEntity e = create({}, std::move(name), std::move(type), std::move(evidence));
  e.ref.reset();
  e.id = std::move(id);
  e.expectedUpdatedAt = kVersion;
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

// An entity removal stamped with the built entities' version; relation and
// event removals carry none.
inline capture::ProposedRemoval drop_entity(std::string id, std::string evidence) {
  return capture::ProposedRemoval{std::move(id), std::string(kVersion), std::move(evidence)};
}
inline capture::ProposedRemoval drop(std::string id, std::string evidence) {
  return capture::ProposedRemoval{std::move(id), std::nullopt, std::move(evidence)};
}

// ---------------------------------------------------------------------------
// Named collections

// One small collection that passes every rule and touches every record
// kind and every field value type: tests change one thing in it and look at
// the message.
inline domain::Snapshot valid_snapshot() {
  domain::Snapshot s;
  s.revision = 7;

  domain::Entity mail = entity("e-mail", "me@example.com");
  mail.tags = {"primary", ""};
  mail.fields.push_back(field("f-text", "e-mail", "Address", "me@example.com"));
  mail.fields.push_back(field("f-number", "e-mail", "Quota", 15));
  mail.fields.push_back(field("f-date", "e-mail", "Opened", "2020-02-29", "date"));
  mail.fields.push_back(field("f-url", "e-mail", "Webmail", "https://mail.example.com/?lang=en", "url"));
  mail.fields.push_back(field("f-bool", "e-mail", "Two factor", true));
  json::Object extra;
  extra.set("b", 1);
  extra.set("a", json::Array{1.5, nullptr});
  mail.fields.push_back(field("f-json", "e-mail", "Extra", extra));
  domain::Field login = field("f-login", "e-mail", "Login", "");
  login.sourceOfTruth = domain::SourceOfTruth{"EXTERNAL", "Vaultwarden", "https://vault.example.com/item/1"};
  mail.fields.push_back(login);

  domain::Entity account = entity("e-account", "Example account", "Account", "PUBLIC");
  account.templateId = "account";

  s.entities = {mail, account};
  domain::Relation registered = relation("r-1", "e-account", "REGISTERED_WITH", "e-mail");
  registered.createdAt = "2026-03-01T08:05:09Z";
  s.relations = {registered};
  domain::Event renewal = event("v-1", "e-account", "RENEWAL", "2026-04", "AUTO_RENEW");
  renewal.recurrence = "yearly";
  renewal.note = "renew in April";
  s.events = {renewal};

  s.captures = {capture_record("c-1", "I opened an example account with me@example.com", "CONFIRMED")};

  capture::ProposalRecord p;
  p.id = "p-1";
  p.captureId = "c-1";
  p.status = "CONFIRMED";
  p.content.entitiesToCreate = {create("new-1", "Example account", "Account", "example account")};
  p.provider = "qwen3.5:4b-q4_K_M";
  p.createdAt = "2026-03-01";
  p.entityIds = {"e-account"};
  p.baseRevision = 6;
  p.undo = capture::ProposalUndo{7, {}, {{account}, {}, {}}};
  s.proposals = {p};

  s.aiConfig = ai_config();
  s.cloudSession = cloud_session();
  return s;
}

// The collection of the capture operations: several categories (the
// record editor's "SIM" and "Website Account" among them), a SECRET entity,
// an entity with a SECRET field, relations (one of them to the SECRET
// entity), events, and one pending capture of `raw_text`.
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
inline domain::Snapshot capture_snapshot(std::string raw_text = "记录一下") {
  domain::Snapshot s;
  s.revision = 10;

  auto searchable = [](domain::Field f, std::string privacy = "PRIVATE") {
    f.privacy = std::move(privacy);
    f.searchable = true;
    return f;
  };
  domain::Entity gmail = entity("e-gmail", "Gmail 主邮箱", "Email");
  gmail.fields.push_back(searchable(field("f-gmail-address", "e-gmail", "Address", "me@gmail.com")));
  gmail.fields.push_back(searchable(field("f-gmail-notes", "e-gmail", "notes", "abc")));
  domain::Entity bank = entity("e-bank", "工资账户", "Bank Account");
  bank.fields.push_back(searchable(field("f-bank-branch", "e-bank", "Branch", "深圳")));
  bank.fields.push_back(searchable(field("f-bank-routing", "e-bank", "Routing", "0099"), "SECRET"));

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
  capture::Capture pending = capture_record(kCapture, std::move(raw_text));
  pending.timestamp = "2026-03-02T10:00:00+00:00";
  s.captures = {pending};
  return s;
}

// Two e-mail addresses, an account registered with the first, an event on
// the account.
inline domain::Snapshot small_snapshot(std::uint64_t revision = 0) {
  domain::Snapshot s;
  s.revision = revision;
  domain::Entity mail = entity("e-mail", "me@example.com");
  mail.fields.push_back(field("f-mail", "e-mail", "Address", "me@example.com"));
  s.entities = {mail, entity("e-other", "other@example.com"), entity("e-account", "Example", "Account")};
  s.relations = {relation("r-1", "e-account", "REGISTERED_WITH", "e-mail")};
  s.events = {event("v-1", "e-account")};
  return s;
}

inline domain::Snapshot with_entities(std::vector<domain::Entity> entities) {
  domain::Snapshot s;
  s.entities = std::move(entities);
  return s;
}

// ---------------------------------------------------------------------------
// Looking at collections

inline const domain::Entity* find_entity(const domain::Snapshot& s, std::string_view id) {
  for (const auto& e : s.entities)
    if (e.id == id) return &e;
  return nullptr;
}

// The ids of the entities of a collection, sorted.
inline std::vector<std::string> entity_ids(const domain::Snapshot& s) {
  std::vector<std::string> ids;
  for (const auto& e : s.entities) ids.push_back(e.id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Records compared as the JSON values the record model writes.
template <class Record>
json::Value values(const std::vector<Record>& list) {
  json::Array out;
  for (const Record& r : list) out.push_back(domain::to_value(r));
  return out;
}

// A record list as a map from id to the JSON value the record model writes.
template <class Record>
json::Object by_id(const std::vector<Record>& list) {
  json::Object out;
  for (const Record& r : list) out.set(r.id, domain::to_value(r));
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

}  // namespace collection
