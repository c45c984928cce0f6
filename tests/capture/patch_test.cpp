// Entity patching: checks in their order, attribute kinds, notes merging,
// attribute removal, and the type vocabulary.

#include "capture/patch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/collection.h"
#include "support/repeat.h"

namespace {

using namespace capture;

// The default captured text. The full-width colon does not split clauses, so the delete wording
// and the whole name "Gmail 主邮箱" sit in one clause. That single clause is what lets attribute
// removals in the rows below pass the intent and naming checks.
constexpr const char* kText = "更新 Gmail 主邮箱：删除 Gmail 主邮箱的旧地址";

using scratch::repeat;

// Returns a copy of the first snapshot entity. The tests below rely on it being e-gmail with two
// fields: the address first and the notes field, holding "abc", second.
domain::Entity gmail() { return collection::capture_snapshot().entities[0]; }
// Linear search by id over a fresh snapshot. An unknown id yields a default-constructed entity
// rather than failing.
domain::Entity entity_named(std::string_view id) {
  for (const domain::Entity& e : collection::capture_snapshot().entities)
    if (e.id == id) return e;
  return {};
}

// A patch that passes every check as built. Each row constructs a fresh one, so every row starts
// from the same entity, item and text, and one row's change never leaks into another.
struct Patch {
  domain::Entity entity = gmail();
  ProposedEntity item = collection::update("e-gmail", "Gmail 主邮箱", "Email", "Gmail");
  std::string text = kText;
};

// Each row applies one change and expects the first failing message, or a pass when the message is
// nullptr.
TEST(PatchEntity, ChecksAndTheirMessages) {
  struct Row {
    const char* name;
    std::function<void(Patch&)> change;
    const char* message;
  };
  // Evidence must occur in the text with the same case. The 500-character limit counts characters,
  // not bytes: 500 copies of a three-byte character pass. The limit is measured before trimming,
  // so 499 characters plus two blanks (501) fail. The ideographic space alone counts as blank.
  const Row rows[] = {
      {"evidence in other case", [](Patch& p) { p.item.evidence = "gmail"; }, "提案缺少原文依据"},
      {"evidence of spaces", [](Patch& p) { p.item.evidence = "   "; }, "提案缺少原文依据"},
      {"name of 500 characters", [](Patch& p) { p.item.name = repeat("名", 500); }, nullptr},
      {"name of 499 and two blanks", [](Patch& p) { p.item.name = " " + repeat("名", 499) + " "; },
       "提案内容缺失或过长"},
      {"blank name", [](Patch& p) { p.item.name = "\u3000"; }, "提案内容缺失或过长"},
      {"credential in name", [](Patch& p) { p.item.name = "key sk-proj-abc"; }, "检测到凭据，请改用 Vaultwarden 引用"},
      {"synonym SIM is no type word",
       [](Patch& p) {
         // "SIM" canonicalises to "Phone / SIM", but the item type must already be a type word. A
         // synonym is rejected even when the stored category equals it.
         p.item = collection::create("n", "卡", "SIM", "Gmail");
         p.entity.category = "SIM";
       },
       "实体类型或属性无效"},
      {"synonym Website Account is no type word",
       [](Patch& p) {
         // The stored category may be a synonym, but the proposed type "Website Account" may not.
         p.entity = entity_named("e-github");
         p.item = collection::update("e-github", "GitHub", "Website Account", "Gmail");
       },
       "实体类型或属性无效"},
      {"Account updates a Website Account",
       [](Patch& p) {
         // "Account" passes because it equals the canonical form of the stored "Website Account"
         // category.
         p.entity = entity_named("e-github");
         p.item = collection::update("e-github", "GitHub", "Account", "Gmail");
       },
       nullptr},
      {"Email updates a Website Account",
       [](Patch& p) {
         // "Email" canonicalises to itself, differing from "Account", so the update would change
         // the entity's type.
         p.entity = entity_named("e-github");
         p.item = collection::update("e-github", "GitHub", "Email", "Gmail");
       },
       "更新不可静默改变实体类型，请修改提案或重新说明"},
      {"empty category never matches",
       [](Patch& p) {
         // An empty category canonicalises to "", which equals no type word, so even "Generic"
         // counts as a type change.
         p.entity.category = "";
         p.item.type = "Generic";
       },
       "更新不可静默改变实体类型，请修改提案或重新说明"},
      {"50 attributes",
       [](Patch& p) {
         // Fifty attributes is the largest count that passes; the next row adds one more and
         // fails.
         for (int i = 0; i < 50; ++i) p.item.attributes.set("k" + std::to_string(i), i);
       },
       nullptr},
      {"51 attributes",
       [](Patch& p) {
         for (int i = 0; i < 51; ++i) p.item.attributes.set("k" + std::to_string(i), i);
       },
       "实体类型或属性无效"},
      {"notes of 5000 characters", [](Patch& p) { p.item.notes = repeat("注", 5000); }, nullptr},
      {"notes of 5001 characters", [](Patch& p) { p.item.notes = repeat("注", 5001); }, "实体类型或属性无效"},
      {"null value", [](Patch& p) { p.item.attributes.set("Plan", nullptr); },
       "属性必须是简单文本、数字、布尔或文本列表"},
      {"object value", [](Patch& p) { p.item.attributes.set("Plan", json::Object()); },
       "属性必须是简单文本、数字、布尔或文本列表"},
      {"21 texts",
       [](Patch& p) {
         // Every item is text, yet a list of 21 items is rejected for its length alone.
         json::Array a(21, json::Value("x"));
         p.item.attributes.set("Plan", a);
       },
       "属性必须是简单文本、数字、布尔或文本列表"},
      {"list holding a number",
       [](Patch& p) {
         // Lists must hold text only; a single number makes the value invalid.
         p.item.attributes.set("Plan", json::Array{"x", 1});
       },
       "属性必须是简单文本、数字、布尔或文本列表"},
      {"overwriting a SECRET field",
       [](Patch& p) {
         // Writing any key that names a SECRET field fails, whatever the new value.
         p.entity = entity_named("e-bank");
         p.item = collection::update("e-bank", "工资账户", "Bank Account", "Gmail");
         p.item.attributes.set("Routing", "1");
       },
       "AI 提案不可覆盖秘密字段"},
      {"notes over a SECRET notes field",
       [](Patch& p) {
         // Marking fields[1], the notes field, SECRET makes merging notes into it count as an
         // overwrite.
         p.entity.fields[1].privacy = "SECRET";
         p.item.notes = "xyz";
       },
       "AI 提案不可覆盖秘密字段"},
      // Attribute removal.
      {"51 keys to remove", [](Patch& p) { p.item.attributesToRemove = std::vector<std::string>(51, "Address"); },
       "待删除属性过多"},
      {"removal in a new entity",
       [](Patch& p) {
         // Removals are only allowed on updates of an existing entity.
         p.item = collection::create("n", "Gmail 主邮箱", "Email", "Gmail");
         p.item.attributesToRemove = {"Address"};
       },
       "只有明确提出的已有属性才能删除"},
      {"removal without intent in the text",
       [](Patch& p) {
         // This text names the entity but has no delete wording, so the removal lacks intent.
         p.text = "Gmail 主邮箱换了地址";
         p.item.attributesToRemove = {"Address"};
       },
       "只有明确提出的已有属性才能删除"},
      {"removal naming another record",
       [](Patch& p) {
         // The 。 splits the text. The delete clause names no piece of "Gmail 主邮箱", and the clause
         // naming Gmail has no intent.
         p.text = "Gmail 换号了。删除旧地址";
         p.item.attributesToRemove = {"Address"};
       },
       "待删除属性的对象不明确，请补充名称"},
      {"removal named by the new name only",
       [](Patch& p) {
         // Only the stored name counts as the target. The delete clause names only the proposed
         // new name.
         p.text = "Gmail 改名 Work Mail。删除 Work Mail 地址";
         p.item.name = "Work Mail";
         p.item.attributesToRemove = {"Address"};
       },
       "待删除属性的对象不明确，请补充名称"},
      {"blank key", [](Patch& p) { p.item.attributesToRemove = {" "}; }, "提案内容缺失或过长"},
      {"key with a surrounding space", [](Patch& p) { p.item.attributesToRemove = {" Address"}; }, "待删除属性不存在"},
      {"key listed twice",
       [](Patch& p) {
         // The same key listed twice is a conflict, even though it exists.
         p.item.attributesToRemove = {"Address", "Address"};
       },
       "待删除属性重复、不可访问或与修改冲突"},
      {"key also set",
       [](Patch& p) {
         // A key cannot be both removed and set in one proposal.
         p.item.attributesToRemove = {"Address"};
         p.item.attributes.set("Address", "new@gmail.com");
       },
       "待删除属性重复、不可访问或与修改冲突"},
      {"notes removed while notes are given",
       [](Patch& p) {
         // Removing the "notes" key while also giving notes is a conflict.
         p.item.attributesToRemove = {"notes"};
         p.item.notes = "n";
       },
       "待删除属性重复、不可访问或与修改冲突"},
      {"SECRET field",
       [](Patch& p) {
         // With intent, name and evidence all present in one clause, a SECRET field still cannot
         // be removed.
         p.entity = entity_named("e-bank");
         p.text = "删除工资账户的 Routing";
         p.item = collection::update("e-bank", "工资账户", "Bank Account", "Routing");
         p.item.attributesToRemove = {"Routing"};
       },
       "待删除属性重复、不可访问或与修改冲突"},
  };
  // value_or turns a pass into "<passed>", so an unexpected pass shows up in the failure output. A
  // failure on a passing row prints its message.
  for (const Row& row : rows) {
    Patch p;
    row.change(p);
    core::Check got = patch_entity(p.entity, p.item, p.text);
    if (row.message)
      EXPECT_EQ(got.value_or("<passed>"), row.message) << row.name;
    else
      EXPECT_FALSE(got) << row.name << ": " << *got;
  }
}

// A trimmed name, a copied status, and one new field per value kind; "Address" updates the
// existing field in place.
TEST(PatchEntity, NameStatusAndValueTypes) {
  Patch p;
  p.item.name = "  Work Gmail ";
  p.item.status = "INACTIVE";
  p.item.attributes.set("b", true);
  p.item.attributes.set("B", 1.5);
  p.item.attributes.set("a", json::Array{});
  p.item.attributes.set("Address", "new@gmail.com");
  ASSERT_FALSE(patch_entity(p.entity, p.item, p.text));

  EXPECT_EQ(p.entity.name, "Work Gmail");
  EXPECT_EQ(p.entity.status, "INACTIVE");
  // Two existing fields plus three new keys. "Address" updates in place, so it adds no field.
  ASSERT_EQ(p.entity.fields.size(), 5u);
  // Existing fields keep their place; new ones follow in byte order of keys.
  EXPECT_EQ(p.entity.fields[0].id, "f-gmail-address");
  EXPECT_EQ(p.entity.fields[0].value, json::Value("new@gmail.com"));
  // Byte order puts "B" (0x42) before "a" (0x61) before "b" (0x62). A bool maps to boolean, a
  // double to number, and an empty array to json.
  const char* keys[] = {"B", "a", "b"};
  const char* types[] = {"number", "json", "boolean"};
  for (int i = 0; i < 3; ++i) {
    const domain::Field& f = p.entity.fields[2 + i];
    EXPECT_EQ(f.key, keys[i]);
    EXPECT_EQ(f.valueType, types[i]);
    EXPECT_EQ(f.entityId, "e-gmail");
    EXPECT_EQ(f.privacy, "PRIVATE");
    EXPECT_TRUE(f.searchable);
    EXPECT_FALSE(f.sourceOfTruth);
    // New fields get a generated 36-character id, unlike the fixed ids of existing fields.
    EXPECT_EQ(f.id.size(), 36u);
  }
}

// Updating an existing field replaces only its value and value type, which becomes "text".
TEST(PatchEntity, ExistingFieldKeepsItsIdentity) {
  Patch p;
  domain::Field& web =
      p.entity.fields.emplace_back(collection::field("f-web", "e-gmail", "Web", "https://mail.google.com"));
  web.valueType = "url";
  web.privacy = "PUBLIC";
  web.searchable = false;
  web.sourceOfTruth = domain::SourceOfTruth{"VARNEL", std::nullopt, std::nullopt};
  const domain::Field before = web;

  p.item.attributes.set("Web", "gmail.com");
  ASSERT_FALSE(patch_entity(p.entity, p.item, p.text));
  // Index 2 because "Web" was appended after the two fields of the fixture entity.
  domain::Field after = p.entity.fields[2];
  EXPECT_EQ(after.valueType, "text");
  EXPECT_EQ(after.value, json::Value("gmail.com"));
  // After restoring the two changed members, whole-field equality proves the id, privacy,
  // searchable flag and source of truth all survive the update.
  after.valueType = before.valueType;
  after.value = before.value;
  EXPECT_EQ(after, before);
}

// Merging into the existing notes "abc": the new notes are appended on a new line unless the old
// text already contains them.
TEST(PatchEntity, NotesMerge) {
  struct Row {
    const char* name;
    std::function<void(Patch&)> change;
    json::Value notes;  // the value under "notes" afterwards
  };
  const Row rows[] = {
      {"appended on a new line", [](Patch& p) { p.item.notes = "xyz"; }, "abc\nxyz"},
      {"already contained", [](Patch& p) { p.item.notes = "b"; }, "abc"},
      {"no notes field",
       [](Patch& p) {
         // Dropping the last field removes the notes field, so the merge creates one holding just
         // the new notes.
         p.entity.fields.pop_back();
         p.item.notes = "xyz";
       },
       "xyz"},
      {"empty existing text",
       [](Patch& p) {
         // An empty existing text is replaced, with no leading newline.
         p.entity.fields[1].value = "";
         p.item.notes = "xyz";
       },
       "xyz"},
      {"existing value no text",
       [](Patch& p) {
         // A non-text existing value is replaced, and the value type is reset to "text".
         p.entity.fields[1].value = 3;
         p.entity.fields[1].valueType = "number";
         p.item.notes = "xyz";
       },
       "xyz"},
      {"notes override the attribute",
       [](Patch& p) {
         // Given notes win over a "notes" attribute, which is then ignored. With empty notes, the
         // attribute is written as is.
         p.item.notes = "xyz";
         p.item.attributes.set("notes", "ignored");
       },
       "abc\nxyz"},
      {"attribute written when notes are empty", [](Patch& p) { p.item.attributes.set("notes", "plain"); }, "plain"},
  };
  for (const Row& row : rows) {
    Patch p;
    row.change(p);
    ASSERT_FALSE(patch_entity(p.entity, p.item, p.text)) << row.name;
    // Looks up the field by key, since the notes field may have been newly created at a different
    // index.
    const domain::Field* notes = nullptr;
    for (const domain::Field& f : p.entity.fields)
      if (f.key == "notes") notes = &f;
    ASSERT_TRUE(notes) << row.name;
    EXPECT_EQ(notes->value, row.notes) << row.name;
    EXPECT_EQ(notes->valueType, "text") << row.name;
  }
}

// Removing "Address" drops only that field. The remaining fields keep their relative order.
TEST(PatchEntity, RemovesNamedAttributes) {
  Patch p;
  p.entity.fields.push_back(collection::field("f-extra", "e-gmail", "Extra", "x"));
  p.item.attributesToRemove = {"Address"};
  ASSERT_FALSE(patch_entity(p.entity, p.item, p.text));
  ASSERT_EQ(p.entity.fields.size(), 2u);
  EXPECT_EQ(p.entity.fields[0].id, "f-gmail-notes");
  EXPECT_EQ(p.entity.fields[1].id, "f-extra");
}

// type_template maps only exact canonical type words to their template. Lowercase "email" and the
// synonym "SIM" fall back to "generic". canonical_type maps synonyms to their type word and
// returns anything else unchanged, including "sim" and "".
TEST(EntityTypes, TemplatesAndSynonyms) {
  EXPECT_EQ(type_template("Account"), "website-account");
  EXPECT_EQ(type_template("Phone / SIM"), "sim");
  EXPECT_EQ(type_template("Bank Account"), "bank-account");
  EXPECT_EQ(type_template("email"), "generic");
  EXPECT_EQ(type_template("SIM"), "generic");
  EXPECT_EQ(canonical_type("SIM"), "Phone / SIM");
  EXPECT_EQ(canonical_type("Identity"), "Account");
  EXPECT_EQ(canonical_type("Website Account"), "Account");
  EXPECT_EQ(canonical_type("AI Provider Account"), "Account");
  EXPECT_EQ(canonical_type("sim"), "sim");
  EXPECT_EQ(canonical_type(""), "");
}

}  // namespace
