// The whole-collection check that every stored, imported, synced or changed
// collection passes. One pass over each list; ids, entity references and
// relation triples are kept in hash sets, so the check is linear in size.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "domain/flat_set.h"
#include "domain/records/capture_checks.h"
#include "domain/records/guards.h"
#include "domain/records/ids.h"
#include "domain/records/snapshot.h"
#include "domain/relation_key.h"
#include "json/record_form.h"
#include "json/writer.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace domain {
namespace form = json::form;
}  // namespace domain

namespace domain {

namespace {

// Caps on the number of records and on text sizes in bytes. kMaxValue applies to a field value's
// written JSON text.
constexpr std::size_t kMaxEntities = 20000;
constexpr std::size_t kMaxRelations = 100000;
constexpr std::size_t kMaxEvents = 100000;
constexpr std::size_t kMaxId = 200;
constexpr std::size_t kMaxName = 2000;
constexpr std::size_t kMaxCategory = 400;
constexpr std::size_t kMaxTag = 400;
constexpr std::size_t kMaxKey = 400;
constexpr std::size_t kMaxValue = 100000;
constexpr std::size_t kMaxProvider = 800;
constexpr std::size_t kMaxReference = 8000;
constexpr std::size_t kMaxNote = 20000;

// Shared failure messages. kText covers both over-long and blank text.
constexpr const char* kText = "文本缺失或超过长度限制";
constexpr const char* kId = "缺失或重复 ID";
constexpr const char* kPrivacy = "未知隐私级别";
constexpr const char* kTimestamp = "无效时间戳";

// A linear scan, enough for lists of at most 20 words. Matching is exact and case-sensitive.
template <std::size_t N>
bool one_of(std::string_view word, const std::array<std::string_view, N>& words) {
  for (std::string_view w : words)
    if (w == word) return true;
  return false;
}

constexpr std::array<std::string_view, 5> entity_statuses{"ACTIVE", "PLANNED", "ARCHIVED", "INACTIVE", "NEEDS_REVIEW"};
constexpr std::array<std::string_view, 3> privacies{"PUBLIC", "PRIVATE", "SECRET"};
constexpr std::array<std::string_view, 2> source_kinds{"VARNEL", "EXTERNAL"};
constexpr std::array<std::string_view, 20> relation_types{
    "REGISTERED_WITH", "AUTHENTICATES_WITH", "RECOVERS_WITH", "OWNS_ADDRESS", "MANAGES",   "USES",        "DEPENDS_ON",
    "HOSTS",           "HOSTED_ON",          "CONNECTED_VIA", "EXPOSED_AT",   "SOURCE_IN", "DEPLOYED_ON", "PAID_BY",
    "BILLED_FOR",      "ISSUED_BY",          "STORED_IN",     "RELATED_TO",   "OWNS",      "MANAGED_BY"};
constexpr std::array<std::string_view, 7> event_types{"EXPIRY",       "RENEWAL",  "REVIEW", "PAYMENT_DUE",
                                                      "CANCELLATION", "REMINDER", "CUSTOM"};
constexpr std::array<std::string_view, 4> event_statuses{"UPCOMING", "DONE", "DISMISSED", "UNKNOWN"};
constexpr std::array<std::string_view, 4> policies{"AUTO_RENEW", "MANUAL", "DO_NOT_RENEW", "REVIEW"};
constexpr std::array<std::string_view, 2> recurrences{"monthly", "yearly"};

// Field keys that name a credential, after folding.
constexpr std::array<std::string_view, 18> credential_keys{
    "pwd",        "pin",         "cvv",          "cvc",      "pan",        "passwd",
    "apikey",     "otpseed",     "password",     "apitoken", "privatekey", "totpsecret",
    "cardnumber", "accesstoken", "refreshtoken", "密码",     "口令",       "私钥"};

// Lower-cases the key and keeps only alphabetic and numeric characters.
std::string fold_key(std::string_view key) {
  // For example, "API-Key" folds to "apikey" and "Pass word" to "password", both of which are in
  // credential_keys.
  std::string out;
  bool ascii = true;
  for (char c : key)
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  if (ascii) {
    // For ASCII the Unicode mapping and properties are the plain ones.
    out.reserve(key.size());
    for (char c : key) {
      if (c >= 'A' && c <= 'Z')
        out.push_back(static_cast<char>(c - 'A' + 'a'));
      else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        out.push_back(c);
    }
    return out;
  }
  // Non-ASCII keys are lower-cased as a whole, then decoded scalar by scalar. Each alphabetic or
  // numeric scalar is copied with all of its bytes.
  std::string lower = text::to_lower(key);
  out.reserve(lower.size());
  for (std::size_t i = 0; i < lower.size();) {
    text::Scalar s = text::decode_at(lower, i);
    if (text::is_alphabetic(s.code_point) || text::is_numeric(s.code_point)) out.append(lower, i, s.length);
    i += s.length;
  }
  return out;
}

// A timestamp is valid exactly when parse_time yields a value.
bool is_time(std::string_view t) { return parse_time(t).has_value(); }

// A bounded text that passes the credential search.
core::Check bounded(std::string_view value, std::size_t max) {
  // The size test comes first, so an over-long text is reported as kText without the credential
  // search.
  if (value.size() > max) return kText;
  return reject_credential(value);
}

// A text that must also not be blank.
core::Check named(std::string_view value, std::size_t max) {
  if (value.size() > max || text::is_blank(value)) return kText;
  return reject_credential(value);
}

// Only the six value types are accepted; any other valueType fails. date() and valid_url() report
// a problem as a non-empty Check, so !date(...) means the text passed. An empty string is accepted
// for "date" and "url".
bool value_fits(const Field& f) {
  const json::Value& v = f.value;
  if (f.valueType == "text") return v.is_string();
  if (f.valueType == "number") return v.is_number();
  if (f.valueType == "boolean") return v.is_bool();
  if (f.valueType == "date") return v.is_string() && (v.as_string().empty() || !date(v.as_string()));
  if (f.valueType == "url") return v.is_string() && (v.as_string().empty() || !valid_url(v.as_string()));
  if (f.valueType == "json") return true;
  return false;
}

// Runs a single check. ids_ and entity_ids_ hold views into the snapshot's strings, so the
// snapshot must outlive the Validator. Each set is sized up front from the counts it will hold.
class Validator {
 public:
  explicit Validator(const Snapshot& s)
      : s_(s), ids_(id_count(s)), entity_ids_(s.entities.size()), triples_(s.relations.size()) {}

  core::Check run() {
    // The counts are checked before any set work, so oversized input is refused at once.
    if (s_.entities.size() > kMaxEntities || s_.relations.size() > kMaxRelations || s_.events.size() > kMaxEvents)
      return "清单超过 V0.1 容量限制";
    // A large collection's sets do not fit the processor's caches: the
    // slots that the records a few places ahead will look at are fetched
    // while the current one is checked.
    constexpr std::size_t ahead = 4;
    const auto& entities = s_.entities;
    for (std::size_t i = 0; i < entities.size(); ++i) {
      if (i + ahead < entities.size()) {
        const Entity& next = entities[i + ahead];
        ids_.prefetch(next.id);
        entity_ids_.prefetch(next.id);
        for (const auto& f : next.fields) ids_.prefetch(f.id);
      }
      // The first failure ends the check. Entities must be checked before relations and events,
      // because those look up entity_ids_, which only this loop fills.
      if (auto m = entity(entities[i])) return m;
    }
    const auto& relations = s_.relations;
    for (std::size_t i = 0; i < relations.size(); ++i) {
      if (i + ahead < relations.size()) {
        const Relation& next = relations[i + ahead];
        ids_.prefetch(next.id);
        entity_ids_.prefetch(next.sourceId);
        entity_ids_.prefetch(next.targetId);
      }
      // The cast cannot lose bits, since the count was capped at kMaxRelations above.
      if (auto m = relation(relations[i], static_cast<std::uint32_t>(i))) return m;
    }
    const auto& events = s_.events;
    for (std::size_t i = 0; i < events.size(); ++i) {
      if (i + ahead < events.size()) {
        ids_.prefetch(events[i + ahead].id);
        entity_ids_.prefetch(events[i + ahead].entityId);
      }
      if (auto m = event(events[i])) return m;
    }
    if (auto m = capture::validate_records(s_)) return m;
    if (s_.aiConfig)
      if (auto m = ai::AiConfig::validate(*s_.aiConfig)) return m;
    if (s_.cloudSession)
      if (auto m = cloud::CloudSession::validate(*s_.cloudSession)) return m;
    return std::nullopt;
  }

 private:
  // A new id of an entity, field, relation or event.
  bool fresh_id(std::string_view id) {
    // One set serves all four kinds of record. For example, a field that reuses an entity's id is
    // refused as a duplicate.
    if (id.empty() || id.size() > kMaxId) return false;
    return ids_.insert(id);
  }

  core::Check entity(const Entity& e) {
    if (!fresh_id(e.id)) return kId;
    // Only entity ids go into this set, so a relation or event that points at a field id is
    // refused.
    entity_ids_.insert(e.id);
    if (auto m = named(e.name, kMaxName)) return m;
    if (auto m = bounded(e.category, kMaxCategory)) return m;
    if (!one_of(e.status, entity_statuses)) return "无效资产状态";
    if (!one_of(e.privacy, privacies)) return kPrivacy;
    if (!is_time(e.createdAt) || !is_time(e.updatedAt)) return kTimestamp;
    for (const auto& tag : e.tags)
      if (auto m = bounded(tag, kMaxTag)) return m;
    for (const auto& f : e.fields)
      if (auto m = field(e, f)) return m;
    return std::nullopt;
  }

  core::Check field(const Entity& owner, const Field& f) {
    if (!fresh_id(f.id)) return kId;
    if (f.entityId != owner.id) return "字段归属与实体不一致";
    if (auto m = named(f.key, kMaxKey)) return m;
    if (!one_of(f.privacy, privacies)) return kPrivacy;
    // Runs after named(), so the key is not blank here. For example, "Api_Key" folds to "apikey"
    // and is refused.
    if (one_of(std::string_view(fold_key(f.key)), credential_keys))
      return "凭据请保存在 Vaultwarden；Varnel 仅接受引用";
    if (!value_fits(f)) return "字段类型与值不一致";
    if (!form::writable(f.value)) return "字段无法序列化";
    // One buffer for every value: the check writes each value once.
    written_.clear();
    json::Writer w(written_);
    w.value(f.value);
    if (written_.size() > kMaxValue) return "字段内容过长";
    if (auto m = reject_credential(written_)) return m;
    if (f.sourceOfTruth) {
      const SourceOfTruth& src = *f.sourceOfTruth;
      if (!one_of(src.kind, source_kinds)) return "无效数据来源";
      if (src.provider)
        if (auto m = bounded(*src.provider, kMaxProvider)) return m;
      if (src.reference) {
        if (auto m = bounded(*src.reference, kMaxReference)) return m;
        // A reference is checked as a URL only when it contains "://"; any other reference is free
        // text within kMaxReference.
        if (src.reference->find("://") != std::string::npos)
          if (auto m = valid_url(*src.reference)) return m;
      }
    }
    return std::nullopt;
  }

  // `index`: the relation's place in the list (there are at most 100000).
  core::Check relation(const Relation& r, std::uint32_t index) {
    if (!fresh_id(r.id)) return kId;
    // Any entity counts as a valid end, because every entity was inserted before the first
    // relation was checked.
    if (!entity_ids_.contains(r.sourceId) || !entity_ids_.contains(r.targetId)) return "关系引用了不存在的实体";
    if (r.sourceId == r.targetId) return "不支持实体关联自身";
    if (!one_of(r.type, relation_types)) return "未知关系类型";
    // The key views strings inside s_.relations, while triples_ stores only indexes. The lambda
    // lets triples_ compare a stored index's relation with this key. Two relations with the same
    // source, type and target are duplicates even when their ids differ. The same pair of entities
    // with a different type passes.
    const RelationKey key = RelationKey::of(r);
    if (!triples_.insert(RelationKeyHash{}(key), index,
                         [&](std::uint32_t seen) { return RelationKey::of(s_.relations[seen]) == key; }))
      return "重复关系";
    if (!one_of(r.privacy, privacies)) return kPrivacy;
    if (!is_time(r.createdAt)) return kTimestamp;
    if (r.note)
      if (auto m = bounded(*r.note, kMaxNote)) return m;
    return std::nullopt;
  }

  core::Check event(const Event& e) {
    if (!fresh_id(e.id)) return kId;
    if (!entity_ids_.contains(e.entityId)) return "事件引用了不存在的实体";
    if (!one_of(e.type, event_types)) return "未知事件类型";
    if (!one_of(e.status, event_statuses)) return "未知事件状态";
    // An UPCOMING event must carry dueAt.
    if (e.status == "UPCOMING" && !e.dueAt) return "即将到期事件需要明确日期；未知日期请标记 UNKNOWN";
    if (e.dueAt) {
      // With a precision, capture::event_date checks the date at that precision; without one,
      // date() checks it as a full date.
      if (e.duePrecision) {
        if (auto m = capture::event_date(*e.dueAt, *e.duePrecision)) return m;
      } else if (auto m = date(*e.dueAt)) {
        return m;
      }
    }
    if (e.policy && !one_of(*e.policy, policies)) return "未知续费策略";
    if (e.recurrence && !one_of(*e.recurrence, recurrences)) return "首版仅支持 monthly/yearly 重复标记";
    if (e.note)
      if (auto m = bounded(*e.note, kMaxNote)) return m;
    return std::nullopt;
  }

  // The number of ids the set will hold. For example, 2 entities with 3 and 1 fields, plus 4
  // relations and 5 events, give 2+4+5+4 = 15.
  static std::size_t id_count(const Snapshot& s) {
    std::size_t n = s.entities.size() + s.relations.size() + s.events.size();
    for (const auto& e : s.entities) n += e.fields.size();
    return n;
  }

  const Snapshot& s_;
  std::string written_;
  FlatSet<std::string_view> ids_;
  FlatSet<std::string_view> entity_ids_;
  // The relations seen so far, by their (source, type, target).
  IndexSet triples_;
};

}  // namespace

// A fresh Validator is built for each call, so no state carries over between snapshots.
core::Check Snapshot::validate(const Snapshot& snapshot) { return Validator(snapshot).run(); }

}  // namespace domain
