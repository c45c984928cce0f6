// Whole-collection validation: one valid collection, one fault per row.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "domain/records/snapshot.h"
#include "support/collection.h"
#include "support/repeat.h"

namespace {

using domain::Snapshot;

constexpr const char* kText = "文本缺失或超过长度限制";
constexpr const char* kId = "缺失或重复 ID";
constexpr const char* kCredential = "检测到凭据，请改用 Vaultwarden 引用";
constexpr const char* kCredentialKey = "凭据请保存在 Vaultwarden；Varnel 仅接受引用";
constexpr const char* kMismatch = "字段类型与值不一致";
constexpr const char* kDate = "日期必须为 YYYY-MM-DD 或 RFC3339";
constexpr const char* kPrecision = "事件日期必须保留正确精度";

using scratch::repeat;

struct Row {
  const char* name;
  std::function<void(Snapshot&)> change;
  const char* message;  // nullptr: the collection still passes
};

domain::Entity& mail(Snapshot& s) { return s.entities[0]; }
domain::Field& field_of(Snapshot& s, const char* id) {
  for (auto& f : mail(s).fields)
    if (f.id == id) return f;
  throw std::logic_error("no such field");
}
domain::Relation& rel(Snapshot& s) { return s.relations[0]; }
domain::Event& ev(Snapshot& s) { return s.events[0]; }

const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"valid", [](Snapshot&) {}, nullptr},

      // ids
      {"empty entity id", [](Snapshot& s) { s.entities[1].id = ""; }, kId},
      {"entity id of 201 bytes", [](Snapshot& s) { s.entities[1].id = std::string(201, 'x'); }, kId},
      {"entity id of 200 bytes",
       [](Snapshot& s) {
         s.entities[1].id = std::string(200, 'x');
         rel(s).sourceId = s.entities[1].id;
         ev(s).entityId = s.entities[1].id;
       },
       nullptr},
      {"blank id of one space", [](Snapshot& s) { field_of(s, "f-text").id = " "; }, nullptr},
      {"field id equal to an entity id", [](Snapshot& s) { field_of(s, "f-bool").id = "e-account"; }, kId},
      {"field id equal to a relation id", [](Snapshot& s) { field_of(s, "f-bool").id = "r-1"; }, kId},
      {"field id equal to an event id", [](Snapshot& s) { field_of(s, "f-bool").id = "v-1"; }, kId},
      {"two fields with one id", [](Snapshot& s) { field_of(s, "f-bool").id = "f-text"; }, kId},
      {"event id equal to a field id", [](Snapshot& s) { ev(s).id = "f-json"; }, kId},
      {"empty field id", [](Snapshot& s) { field_of(s, "f-bool").id = ""; }, kId},

      // entity texts and words
      {"name of 2000 bytes", [](Snapshot& s) { mail(s).name = std::string(2000, 'n'); }, nullptr},
      {"name of 2001 bytes", [](Snapshot& s) { mail(s).name = std::string(2001, 'n'); }, kText},
      {"name of 667 characters, 2001 bytes", [](Snapshot& s) { mail(s).name = repeat("名", 667); }, kText},
      {"name of spaces", [](Snapshot& s) { mail(s).name = "   "; }, kText},
      {"name of ideographic spaces", [](Snapshot& s) { mail(s).name = "\u3000\u3000"; }, kText},
      {"name with a credential marker", [](Snapshot& s) { mail(s).name = "tokenghp_abc"; }, kCredential},
      {"empty category", [](Snapshot& s) { mail(s).category = ""; }, nullptr},
      {"category of 401 bytes", [](Snapshot& s) { mail(s).category = std::string(401, 'c'); }, kText},
      {"category with a credential marker", [](Snapshot& s) { mail(s).category = "sk-proj-x"; }, kCredential},
      {"status in lower case", [](Snapshot& s) { mail(s).status = "active"; }, "无效资产状态"},
      {"entity privacy unknown", [](Snapshot& s) { mail(s).privacy = "Private"; }, "未知隐私级别"},
      {"createdAt a plain date", [](Snapshot& s) { mail(s).createdAt = "2026-03-01"; }, "无效时间戳"},
      {"updatedAt empty", [](Snapshot& s) { mail(s).updatedAt = ""; }, "无效时间戳"},
      {"tag of 400 bytes", [](Snapshot& s) { mail(s).tags.push_back(std::string(400, 't')); }, nullptr},
      {"tag of 401 bytes", [](Snapshot& s) { mail(s).tags.push_back(std::string(401, 't')); }, kText},
      {"tag with a credential marker", [](Snapshot& s) { mail(s).tags.push_back("otpauth://totp/x"); }, kCredential},
      {"templateId and dueAt are not searched",
       [](Snapshot& s) {
         mail(s).templateId = "ghp_template";
         ev(s).dueAt = "2026-04";
       },
       nullptr},

      // fields
      {"field of another entity", [](Snapshot& s) { field_of(s, "f-text").entityId = "e-account"; },
       "字段归属与实体不一致"},
      {"blank field key", [](Snapshot& s) { field_of(s, "f-text").key = " \t"; }, kText},
      {"field key of 401 bytes", [](Snapshot& s) { field_of(s, "f-text").key = std::string(401, 'k'); }, kText},
      {"field privacy unknown", [](Snapshot& s) { field_of(s, "f-text").privacy = "HIDDEN"; }, "未知隐私级别"},
      {"key API-Key", [](Snapshot& s) { field_of(s, "f-text").key = "API-Key"; }, kCredentialKey},
      {"key Card Number", [](Snapshot& s) { field_of(s, "f-text").key = "Card Number"; }, kCredentialKey},
      {"key access_token", [](Snapshot& s) { field_of(s, "f-text").key = "access_token"; }, kCredentialKey},
      {"key with a spaced Chinese word", [](Snapshot& s) { field_of(s, "f-text").key = "密 码"; }, kCredentialKey},
      {"key PIN", [](Snapshot& s) { field_of(s, "f-text").key = "P.I.N"; }, kCredentialKey},
      {"key passcode", [](Snapshot& s) { field_of(s, "f-text").key = "passcode"; }, nullptr},
      {"key pin码", [](Snapshot& s) { field_of(s, "f-text").key = "pin码"; }, nullptr},
      {"key api", [](Snapshot& s) { field_of(s, "f-text").key = "api"; }, nullptr},
      {"number holding a text", [](Snapshot& s) { field_of(s, "f-number").value = "5"; }, kMismatch},
      {"number holding a double", [](Snapshot& s) { field_of(s, "f-number").value = 2.5; }, nullptr},
      {"boolean holding 1", [](Snapshot& s) { field_of(s, "f-bool").value = 1; }, kMismatch},
      {"text holding null", [](Snapshot& s) { field_of(s, "f-text").value = nullptr; }, kMismatch},
      {"json holding null", [](Snapshot& s) { field_of(s, "f-json").value = nullptr; }, nullptr},
      {"empty date", [](Snapshot& s) { field_of(s, "f-date").value = ""; }, nullptr},
      {"impossible date", [](Snapshot& s) { field_of(s, "f-date").value = "2025-13-01"; }, kMismatch},
      {"empty url", [](Snapshot& s) { field_of(s, "f-url").value = ""; }, nullptr},
      {"url with a user name", [](Snapshot& s) { field_of(s, "f-url").value = "https://me@mail.example.com/"; },
       kMismatch},
      {"url with a token query", [](Snapshot& s) { field_of(s, "f-url").value = "https://x.example/?token=1"; },
       kMismatch},
      {"unknown value type", [](Snapshot& s) { field_of(s, "f-text").valueType = "string"; }, kMismatch},
      {"text of 100000 bytes as JSON", [](Snapshot& s) { field_of(s, "f-text").value = std::string(99998, 'a'); },
       nullptr},
      {"text of 100001 bytes as JSON", [](Snapshot& s) { field_of(s, "f-text").value = std::string(99999, 'a'); },
       "字段内容过长"},
      {"newlines count two bytes", [](Snapshot& s) { field_of(s, "f-text").value = std::string(99997, 'a') + "\n"; },
       "字段内容过长"},
      {"credential in a json member name",
       [](Snapshot& s) {
         json::Object o;
         o.set("ghp_member", 1);
         field_of(s, "f-json").value = o;
       },
       kCredential},
      {"credential in a text value",
       [](Snapshot& s) { field_of(s, "f-text").value = "-----BEGIN RSA PRIVATE KEY-----"; }, kCredential},
      {"value that cannot be written",
       [](Snapshot& s) { field_of(s, "f-json").value = json::Array{std::numeric_limits<double>::infinity()}; },
       "字段无法序列化"},

      // sources of truth
      {"unknown source kind", [](Snapshot& s) { field_of(s, "f-login").sourceOfTruth->kind = "VAULT"; },
       "无效数据来源"},
      {"provider of 801 bytes",
       [](Snapshot& s) { field_of(s, "f-login").sourceOfTruth->provider = std::string(801, 'p'); }, kText},
      {"reference of 8001 bytes",
       [](Snapshot& s) { field_of(s, "f-login").sourceOfTruth->reference = std::string(8001, 'r'); }, kText},
      {"reference with user info",
       [](Snapshot& s) { field_of(s, "f-login").sourceOfTruth->reference = "https://me@vault.example.com/"; },
       "仅接受不含凭据的 http/https URL"},
      {"reference with a token query",
       [](Snapshot& s) { field_of(s, "f-login").sourceOfTruth->reference = "https://vault.example.com/?Token=1"; },
       "URL 含凭据参数，请保存在 Vaultwarden"},
      {"reference that is no URL", [](Snapshot& s) { field_of(s, "f-login").sourceOfTruth->reference = "://"; },
       "URL 无效"},
      {"reference without a scheme mark",
       [](Snapshot& s) { field_of(s, "f-login").sourceOfTruth->reference = "me@vault item?token=1"; }, nullptr},
      {"absent provider and reference",
       [](Snapshot& s) {
         field_of(s, "f-login").sourceOfTruth = domain::SourceOfTruth{"VARNEL", std::nullopt, std::nullopt};
       },
       nullptr},

      // relations
      {"relation to a missing entity", [](Snapshot& s) { rel(s).targetId = "e-none"; }, "关系引用了不存在的实体"},
      {"relation from a field id", [](Snapshot& s) { rel(s).sourceId = "f-text"; }, "关系引用了不存在的实体"},
      {"relation to itself with an unknown type",
       [](Snapshot& s) {
         rel(s).targetId = rel(s).sourceId;
         rel(s).type = "LIKES";
       },
       "不支持实体关联自身"},
      {"relation type in lower case", [](Snapshot& s) { rel(s).type = "uses"; }, "未知关系类型"},
      {"repeated triple under a new id",
       [](Snapshot& s) {
         auto r = rel(s);
         r.id = "r-2";
         r.note = "other";
         s.relations.push_back(r);
       },
       "重复关系"},
      {"same ends with another type",
       [](Snapshot& s) {
         auto r = rel(s);
         r.id = "r-2";
         r.type = "AUTHENTICATES_WITH";
         s.relations.push_back(r);
       },
       nullptr},
      {"relation privacy unknown", [](Snapshot& s) { rel(s).privacy = ""; }, "未知隐私级别"},
      {"relation createdAt without offset", [](Snapshot& s) { rel(s).createdAt = "2026-03-01T10:00:00"; },
       "无效时间戳"},
      {"relation note of 20001 bytes", [](Snapshot& s) { rel(s).note = std::string(20001, 'n'); }, kText},
      {"relation note with a marker", [](Snapshot& s) { rel(s).note = "github_pat_x"; }, kCredential},
      {"relations in a collection without entities",
       [](Snapshot& s) {
         s.entities.clear();
         s.events.clear();
         s.proposals.clear();
       },
       "关系引用了不存在的实体"},

      // events
      {"event of a missing entity", [](Snapshot& s) { ev(s).entityId = "e-none"; }, "事件引用了不存在的实体"},
      {"unknown event type", [](Snapshot& s) { ev(s).type = "BIRTHDAY"; }, "未知事件类型"},
      {"unknown event status", [](Snapshot& s) { ev(s).status = "upcoming"; }, "未知事件状态"},
      {"upcoming without a date", [](Snapshot& s) { ev(s).dueAt.reset(); },
       "即将到期事件需要明确日期；未知日期请标记 UNKNOWN"},
      {"done without a date",
       [](Snapshot& s) {
         ev(s).dueAt.reset();
         ev(s).status = "DONE";
       },
       nullptr},
      {"unknown status without a date, any precision",
       [](Snapshot& s) {
         ev(s).dueAt.reset();
         ev(s).status = "UNKNOWN";
         ev(s).duePrecision = "whatever";
       },
       nullptr},
      {"upcoming with an empty date",
       [](Snapshot& s) {
         ev(s).dueAt = "";
         ev(s).duePrecision.reset();
       },
       kDate},
      {"date without precision, RFC 3339",
       [](Snapshot& s) {
         ev(s).dueAt = "2026-04-01T10:00:00+08:00";
         ev(s).duePrecision.reset();
       },
       nullptr},
      {"month precision with a day", [](Snapshot& s) { ev(s).dueAt = "2026-04-01"; }, kPrecision},
      {"month precision with month 13", [](Snapshot& s) { ev(s).dueAt = "2026-13"; }, kDate},
      {"unknown policy and recurrence",
       [](Snapshot& s) {
         ev(s).policy = "SOMETIMES";
         ev(s).recurrence = "weekly";
       },
       "未知续费策略"},
      {"empty policy", [](Snapshot& s) { ev(s).policy = ""; }, "未知续费策略"},
      {"weekly recurrence", [](Snapshot& s) { ev(s).recurrence = "weekly"; }, "首版仅支持 monthly/yearly 重复标记"},
      {"event note of 20001 bytes", [](Snapshot& s) { ev(s).note = std::string(20001, 'n'); }, kText},

      // the checks of the carried records, and their order
      {"capture failing its check", [](Snapshot& s) { s.captures[0].status = "pending"; }, "无效捕获记录"},
      {"model settings failing", [](Snapshot& s) { s.aiConfig->kind = "Ollama"; }, "模型配置无效"},
      {"login record failing", [](Snapshot& s) { s.cloudSession->expiresAt = 0; }, "云会话损坏，请重新登录"},
      {"entity before relation",
       [](Snapshot& s) {
         mail(s).status = "gone";
         rel(s).type = "gone";
       },
       "无效资产状态"},
      {"name before field",
       [](Snapshot& s) {
         mail(s).name = "";
         field_of(s, "f-text").entityId = "x";
       },
       kText},
      {"event before capture",
       [](Snapshot& s) {
         ev(s).type = "gone";
         s.captures[0].status = "gone";
       },
       "未知事件类型"},
      {"capture before model settings",
       [](Snapshot& s) {
         s.captures[0].inputType = "mail";
         s.aiConfig->kind = "gone";
       },
       "无效捕获记录"},
      {"model settings before login record",
       [](Snapshot& s) {
         s.aiConfig->responseFormat = "xml";
         s.cloudSession->token = "short";
       },
       "模型配置无效"},
  };
  return table;
}

TEST(SnapshotValidate, EachRuleGivesItsMessage) {
  for (const Row& row : rows()) {
    Snapshot s = collection::valid_snapshot();
    row.change(s);
    core::Check result = Snapshot::validate(s);
    if (row.message == nullptr) {
      EXPECT_FALSE(result) << row.name << ": " << *result;
    } else {
      EXPECT_EQ(result.value_or("<passed>"), row.message) << row.name;
    }
  }
}

TEST(SnapshotValidate, ListSizesAreCheckedBeforeAnyRecord) {
  // Records that would fail on their own: the size message comes first.
  Snapshot s;
  s.entities.resize(20001);
  EXPECT_EQ(Snapshot::validate(s).value_or(""), "清单超过 V0.1 容量限制");
  s.entities.resize(20000);
  EXPECT_EQ(Snapshot::validate(s).value_or(""), kId);

  Snapshot r;
  r.relations.resize(100001);
  EXPECT_EQ(Snapshot::validate(r).value_or(""), "清单超过 V0.1 容量限制");
  r.relations.resize(100000);
  EXPECT_EQ(Snapshot::validate(r).value_or(""), kId);

  Snapshot e;
  e.events.resize(100001);
  EXPECT_EQ(Snapshot::validate(e).value_or(""), "清单超过 V0.1 容量限制");
  e.events.resize(100000);
  EXPECT_EQ(Snapshot::validate(e).value_or(""), kId);
}

TEST(SnapshotValidate, TwentyThousandEntitiesPass) {
  Snapshot s;
  for (int i = 0; i < 20000; ++i) s.entities.push_back(collection::entity("e" + std::to_string(i), "n"));
  EXPECT_FALSE(Snapshot::validate(s));
}

TEST(SnapshotValidate, EmptyCollectionPasses) { EXPECT_FALSE(Snapshot::validate(Snapshot{})); }

}  // namespace
