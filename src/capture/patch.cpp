// Entity patching and the entity type vocabulary of proposals.

#include "capture/patch.h"

#include <array>
#include <optional>
#include <utility>

#include "capture/intent.h"
#include "domain/records/capture_checks.h"
#include "domain/records/ids.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace capture {

namespace {

// Pairs a proposal type word with the record template it uses; both lookups below compare the word
// by exact spelling.
struct TypeWord {
  std::string_view type;
  std::string_view template_id;
};

// Searched linearly by `is_entity_type` and `type_template`, so order does not matter; for example
// "Phone / SIM" maps to the template "sim".
constexpr std::array<TypeWord, 12> kTypes{{
    {"Email", "email"},
    {"Domain", "domain"},
    {"Server", "server"},
    {"Generic", "generic"},
    {"Account", "website-account"},
    {"Service", "service"},
    {"Project", "project"},
    {"Repository", "repository"},
    {"Phone / SIM", "sim"},
    {"Bank Account", "bank-account"},
    {"Payment Card", "payment-card"},
    {"Subscription", "subscription"},
}};

// Limits on one proposed entity. `kMaxNotes` is compared with `text::scalar_count`, so it counts
// scalars rather than bytes.
constexpr std::size_t kMaxName = 500;
constexpr std::size_t kMaxAttributes = 50;
constexpr std::size_t kMaxNotes = 5000;
constexpr std::size_t kMaxRemovals = 50;
constexpr std::size_t kMaxRemovalKey = 100;
constexpr std::size_t kMaxListItems = 20;

// Shared by the type, attribute-count and notes-length checks of `patch_entity`.
constexpr const char* kTypeOrAttributes = "实体类型或属性无效";
// Used for every removal key that is SECRET, repeated, or also written by the same item.
constexpr const char* kRemovalConflict = "待删除属性重复、不可访问或与修改冲突";

// The value type of an attribute value, or nothing for a refused kind.
std::optional<std::string_view> value_type(const json::Value& v) {
  // Arrays of up to `kMaxListItems` strings are stored as "json"; an empty array passes.
  // `["a","b"]` gives "json", while `[1]`, objects and null give nothing.
  if (v.is_bool()) return "boolean";
  if (v.is_number()) return "number";
  if (v.is_string()) return "text";
  if (v.is_array()) {
    const json::Array& items = v.as_array();
    if (items.size() > kMaxListItems) return std::nullopt;
    for (const json::Value& item : items)
      if (!item.is_string()) return std::nullopt;
    return "json";
  }
  return std::nullopt;
}

// Returns the first field with this key. The pointer is into `entity.fields`, so it is stale after
// a push or an erase there.
domain::Field* find_field(domain::Entity& entity, std::string_view key) {
  for (domain::Field& f : entity.fields)
    if (f.key == key) return &f;
  return nullptr;
}

// Every key is checked before anything is erased, so a failing key leaves the fields as they were.
// Removal applies only to an existing entity (`item.id`), and the captured text must both ask for
// a removal and mention the entity's name.
core::Check remove_attributes(domain::Entity& entity, const ProposedEntity& item, std::string_view captured_text) {
  if (!item.id || !has_removal_intent(captured_text)) return "只有明确提出的已有属性才能删除";
  if (!removal_mentions(captured_text, entity.name)) return "待删除属性的对象不明确，请补充名称";
  for (std::size_t i = 0; i < item.attributesToRemove.size(); ++i) {
    const std::string& key = item.attributesToRemove[i];
    if (auto m = nonempty(key, kMaxRemovalKey)) return m;
    const domain::Field* field = find_field(entity, key);
    if (!field) return "待删除属性不存在";
    if (field->privacy == "SECRET") return kRemovalConflict;
    // Checks only earlier keys, so the second copy of a key is the one that fails.
    for (std::size_t j = 0; j < i; ++j)
      if (item.attributesToRemove[j] == key) return kRemovalConflict;
    // A key that is removed and also written by the same item is refused, because the write would
    // bring it straight back.
    if (item.attributes.contains(key)) return kRemovalConflict;
    if (key == "notes" && !item.notes.empty()) return kRemovalConflict;
  }
  // Every key is known to exist at this point, so each named field is dropped, including any other
  // fields that share its key.
  std::erase_if(entity.fields, [&](const domain::Field& f) {
    for (const std::string& key : item.attributesToRemove)
      if (f.key == key) return true;
    return false;
  });
  return std::nullopt;
}

// The text written under "notes": the item's notes appended to an existing
// non-empty text notes value unless that already contains them.
std::string merged_notes(domain::Entity& entity, const std::string& notes) {
  // With old notes "a" and new notes "b" the result is "a\nb". With old notes "xab" and new notes
  // "ab" it is "xab", unchanged. A missing, empty or non-text notes field is replaced by the new
  // notes outright.
  const domain::Field* existing = find_field(entity, "notes");
  if (existing && existing->value.is_string() && !existing->value.as_string().empty()) {
    const std::string& old = existing->value.as_string();
    if (old.find(notes) != std::string::npos) return old;
    return old + "\n" + notes;
  }
  return notes;
}

}  // namespace

bool is_entity_type(std::string_view type) {
  for (const TypeWord& t : kTypes)
    if (t.type == type) return true;
  return false;
}

std::string type_template(std::string_view type) {
  for (const TypeWord& t : kTypes)
    if (t.type == type) return std::string(t.template_id);
  return "generic";
}

// `patch_entity` uses this to compare an entity's stored category with a proposal type. For
// example, a category of "Website Account" matches the type "Account".
std::string_view canonical_type(std::string_view category) {
  if (category == "SIM") return "Phone / SIM";
  if (category == "Identity" || category == "Website Account" || category == "AI Provider Account") return "Account";
  return category;
}

// The checks before the status assignment change nothing. Later failures can leave the status,
// removed fields, the name and some attribute writes already applied.
core::Check patch_entity(domain::Entity& entity, const ProposedEntity& item, std::string_view captured_text) {
  if (auto m = evidence(item.evidence, captured_text)) return m;
  if (auto m = nonempty(item.name, kMaxName)) return m;
  if (!is_entity_type(item.type)) return kTypeOrAttributes;
  if (item.attributes.size() > kMaxAttributes) return kTypeOrAttributes;
  if (text::scalar_count(item.notes) > kMaxNotes) return kTypeOrAttributes;
  // Applies only to updates: the proposed type must equal the entity's category after folding, so
  // "SIM" passes for "Phone / SIM".
  if (item.id && canonical_type(entity.category) != item.type) return "更新不可静默改变实体类型，请修改提案或重新说明";

  entity.status = item.status;

  if (item.attributesToRemove.size() > kMaxRemovals) return "待删除属性过多";
  if (!item.attributesToRemove.empty())
    if (auto m = remove_attributes(entity, item, captured_text)) return m;

  entity.name = std::string(text::trim(item.name));

  // Works on a copy so the merged notes can go under "notes" without changing `item`.
  json::Object attributes = item.attributes;
  if (!item.notes.empty()) attributes.set("notes", merged_notes(entity, item.notes));

  // Attributes are written in object order, and a bad value stops the loop after the earlier
  // entries have been written.
  for (const json::Member& entry : attributes) {
    const std::optional<std::string_view> type = value_type(entry.value);
    if (!type) return "属性必须是简单文本、数字、布尔或文本列表";
    if (domain::Field* field = find_field(entity, entry.key)) {
      // A SECRET field is never overwritten, and this also covers a SECRET "notes" field reached
      // through merged notes.
      if (field->privacy == "SECRET") return "AI 提案不可覆盖秘密字段";
      field->value = entry.value;
      field->valueType = std::string(*type);
      continue;
    }
    // A new field gets a fresh id, is tied to this entity, and starts PRIVATE and searchable.
    domain::Field field;
    field.id = domain::id();
    field.entityId = entity.id;
    field.key = entry.key;
    field.valueType = std::string(*type);
    field.value = entry.value;
    field.privacy = "PRIVATE";
    field.searchable = true;
    entity.fields.push_back(std::move(field));
  }
  return std::nullopt;
}

}  // namespace capture
