// JSON forms of the collection's records: object and array forms, defaults,
// null rules, refused keys on every input path, and what the writers leave
// out.

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "domain/records/ids.h"
#include "domain/records/records_json.h"
#include "domain/records/snapshot_json.h"
#include "json/reader.h"
#include "support/collection.h"

namespace {

using namespace domain;

json::Value parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

// A fixed clock that moves by one nanosecond per reading.
class SteppingClock : public ::testing::Test {
 protected:
  void SetUp() override {
    set_clock_for_testing([this] { return start_ + std::chrono::nanoseconds(ticks_++); });
  }
  void TearDown() override { set_clock_for_testing({}); }
  TimePoint start_ = *parse_time("2026-03-01T08:05:09Z");
  long ticks_ = 0;
};

TEST_F(SteppingClock, EntityWithOnlyIdAndNameTakesTheDefaults) {
  for (const char* text : {R"({"id":"e1","name":"Mail"})", R"(["e1","Mail",null])"}) {
    auto e = read_entity(std::string_view(text));
    ASSERT_TRUE(e) << text;
    EXPECT_EQ(e->templateId, std::nullopt);
    EXPECT_EQ(e->category, "");
    EXPECT_EQ(e->status, "ACTIVE");
    EXPECT_EQ(e->privacy, "PRIVATE");
    EXPECT_TRUE(e->tags.empty());
    EXPECT_TRUE(e->fields.empty());
    // Each time default is a reading of its own, in the form of domain::now.
    EXPECT_NE(e->createdAt, e->updatedAt);
    EXPECT_TRUE(e->createdAt.ends_with("+00:00"));
    EXPECT_TRUE(parse_time(e->createdAt));
    EXPECT_TRUE(parse_time(e->updatedAt));

    json::Value back = parse(write_compact(*e));
    EXPECT_EQ(back.as_object().size(), 10u);
    EXPECT_TRUE(back.find("templateId")->is_null());
  }
}

TEST_F(SteppingClock, RelationAndFieldDefaults) {
  auto r = read_relation(std::string_view(R"(["r1","a","USES","b",null])"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->privacy, "PRIVATE");
  EXPECT_EQ(r->createdAt, "2026-03-01T08:05:09+00:00");

  auto f = read_field(std::string_view(R"({"id":"f","entityId":"e","key":"k","valueType":"json","value":null})"));
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->value.is_null());
  EXPECT_EQ(f->privacy, "PRIVATE");
  EXPECT_FALSE(f->searchable);
  EXPECT_FALSE(f->sourceOfTruth);
}

TEST(RecordArrayForms, LengthsAndLeftOutRuns) {
  struct Case {
    const char* kind;
    const char* text;
    bool read;
  };
  const Case cases[] = {
      {"entity", R"(["e","n"])", false},  // templateId must be given
      {"entity", R"(["e","n",null,"c","ACTIVE","PUBLIC",["t"],[],"2026-03-01T00:00:00Z","2026-03-01T00:00:00Z"])",
       true},
      {"entity", R"(["e","n",null,"c","ACTIVE","PUBLIC",[],[],"x","y","z"])", false},
      {"event", R"(["v","e","EXPIRY",null,null,null,null,"DONE"])", false},
      {"event", R"(["v","e","EXPIRY",null,null,null,null,"DONE",null])", true},
      {"event", R"(["v","e","EXPIRY",null,null,null,null,"DONE",null,null])", false},
      {"relation", R"(["r","a","USES","b"])", false},  // note must be given
      {"relation", R"(["r","a","USES","b",null,"PUBLIC"])", true},
      {"relation", R"(["r","a","USES","b",null,"PUBLIC","2026-03-01T00:00:00Z","x"])", false},
      {"field", R"(["f","e","k","text"])", false},
      {"field", R"(["f","e","k","text","v"])", true},
      {"field", R"(["f","e","k","text","v","PUBLIC",true,["VARNEL",null,null]])", true},
      {"field", R"(["f","e","k","text","v","PUBLIC",true,null,1])", false},
      {"source", R"(["VARNEL",null])", false},
      {"source", R"(["VARNEL",null,null])", true},
      {"snapshot", R"([[],[],[]])", false},  // revision must be given
      {"snapshot", R"([0,[],[],[]])", true},
      {"snapshot", R"([0,[],[],[],[],[],null])", true},
      {"snapshot", R"([0,[],[],[],[],[],null,1])", false},
      {"entity", R"("e")", false},
      {"entity", R"(null)", false},
  };
  for (const Case& c : cases) {
    std::string_view text = c.text;
    bool got = false;
    std::string kind = c.kind;
    if (kind == "entity") got = read_entity(text).has_value();
    if (kind == "event") got = read_event(text).has_value();
    if (kind == "relation") got = read_relation(text).has_value();
    if (kind == "field") got = read_field(text).has_value();
    if (kind == "source") got = read_source_of_truth(text).has_value();
    if (kind == "snapshot") got = read_snapshot(text).has_value();
    EXPECT_EQ(got, c.read) << c.kind << " " << c.text;
    // The generic-value path accepts and refuses the same documents.
    json::Value v = parse(text);
    bool by_value = false;
    if (kind == "entity") by_value = read_entity(v).has_value();
    if (kind == "event") by_value = read_event(v).has_value();
    if (kind == "relation") by_value = read_relation(v).has_value();
    if (kind == "field") by_value = read_field(v).has_value();
    if (kind == "source") by_value = read_source_of_truth(v).has_value();
    if (kind == "snapshot") by_value = read_snapshot(v).has_value();
    EXPECT_EQ(by_value, c.read) << "value path: " << c.kind << " " << c.text;
  }
}

TEST(RecordNullRules, OnlyOptionalMembersAndFieldValueTakeNull) {
  const char* field = R"({"id":"f","entityId":"e","key":"k","valueType":"text","value":"v")";
  EXPECT_FALSE(read_entity(std::string_view(R"({"id":"e","name":"n","status":null})")));
  EXPECT_FALSE(read_entity(std::string_view(R"({"id":"e","name":"n","tags":null})")));
  EXPECT_FALSE(read_entity(std::string_view(R"({"id":null,"name":"n"})")));
  EXPECT_TRUE(read_entity(std::string_view(R"({"id":"e","name":"n","templateId":null})")));
  EXPECT_FALSE(read_field(std::string(field) + R"(,"searchable":null})"));
  EXPECT_TRUE(read_field(std::string(field) + R"(,"sourceOfTruth":null})"));
  EXPECT_FALSE(read_field(std::string_view(R"({"id":"f","entityId":"e","key":"k","valueType":"text"})")));
  EXPECT_FALSE(read_relation(std::string_view(R"({"id":"r","sourceId":"a","type":"USES","targetId":null})")));
  EXPECT_FALSE(read_event(std::string_view(R"({"id":"v","entityId":"e","type":"EXPIRY"})")));  // status required
  EXPECT_FALSE(read_event(std::string_view(R"({"id":"v","entityId":"e","type":"EXPIRY","status":null})")));
  auto ev =
      read_event(std::string_view(R"({"id":"v","entityId":"e","type":"EXPIRY","status":"DONE","duePrecision":null})"));
  ASSERT_TRUE(ev);
  EXPECT_FALSE(ev->duePrecision);
  // A value of another type refuses the record.
  EXPECT_FALSE(read_entity(std::string_view(R"({"id":"e","name":1})")));
  EXPECT_FALSE(read_field(std::string(field) + R"(,"searchable":"true"})"));
}

TEST(RecordKeys, UnknownKeysRefusedOnEveryPathRepeatsOnlyOnText) {
  const std::string unknown = R"({"id":"e","name":"n","colour":"red"})";
  const std::string repeated = R"({"id":"e","name":"n","name":"m"})";
  EXPECT_FALSE(read_entity(unknown));
  EXPECT_FALSE(read_entity(parse(unknown)));
  EXPECT_FALSE(read_entity(repeated));
  // The generic value already kept the last value, as command arguments do.
  auto e = read_entity(parse(repeated));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "m");

  // A repeat in a nested record's own object is refused too.
  const std::string nested =
      R"({"id":"e","name":"n","fields":[{"id":"f","entityId":"e","key":"k","key":"k","valueType":"text","value":""}]})";
  EXPECT_FALSE(read_entity(nested));
  // A reader over a captured span (the vault's buffered path) refuses it.
  json::TextReader r(nested, 2);
  EXPECT_THROW(read_entity(static_cast<json::Reader&>(r)), json::Error);
}

TEST(RecordValues, FieldValueKeepsLastOfRepeatedKeysAndSortsThem) {
  auto f = read_field(
      std::string_view(R"({"id":"f","entityId":"e","key":"k","valueType":"json","value":{"b":1,"a":2,"a":3}})"));
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->value.is_object());
  EXPECT_EQ(f->value.as_object().size(), 2u);
  EXPECT_EQ(*f->value.find("a"), json::Value(3));
  EXPECT_NE(write_compact(*f).find(R"("value":{"a":3,"b":1})"), std::string::npos);

  // Numbers keep their kind: 1 stays an integer, 1.0 stays a double.
  auto g = read_field(std::string_view(
      R"({"id":"f","entityId":"e","key":"k","valueType":"json","value":[1,1.0,-1,-0,18446744073709551615]})"));
  ASSERT_TRUE(g);
  const auto& a = g->value.as_array();
  EXPECT_TRUE(a[0].is_unsigned());
  EXPECT_TRUE(a[1].is_double());
  EXPECT_TRUE(a[2].is_signed());
  EXPECT_TRUE(a[3].is_double());
  EXPECT_TRUE(a[4].is_unsigned());
  EXPECT_NE(write_compact(*g).find("[1,1.0,-1,"), std::string::npos);

  // A number beyond the range of a double refuses the record.
  EXPECT_FALSE(
      read_field(std::string_view(R"({"id":"f","entityId":"e","key":"k","valueType":"number","value":1e400})")));
}

TEST(RecordWriters, LeftOutMembers) {
  domain::Field f = collection::field("f", "e", "k", "v");
  EXPECT_EQ(
      write_compact(f),
      R"({"id":"f","entityId":"e","key":"k","valueType":"text","value":"v","privacy":"PRIVATE","searchable":false})");
  f.sourceOfTruth = SourceOfTruth{"EXTERNAL", std::nullopt, "ref"};
  EXPECT_NE(write_compact(f).find(R"("sourceOfTruth":{"kind":"EXTERNAL","provider":null,"reference":"ref"})"),
            std::string::npos);

  domain::Event e;
  e.id = "v";
  e.entityId = "e";
  e.type = "EXPIRY";
  e.status = "UNKNOWN";
  EXPECT_EQ(
      write_compact(e),
      R"({"id":"v","entityId":"e","type":"EXPIRY","dueAt":null,"recurrence":null,"policy":null,"status":"UNKNOWN","note":null})");
  e.duePrecision = "day";
  EXPECT_NE(write_compact(e).find(R"("dueAt":null,"duePrecision":"day","recurrence")"), std::string::npos);
  EXPECT_EQ(*to_value(e).find("duePrecision"), json::Value("day"));
}

TEST(SnapshotJson, MissingOptionalListsAndRevision) {
  auto s = read_snapshot(std::string_view(R"({"entities":[],"relations":[],"events":[]})"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->revision, 0u);
  EXPECT_TRUE(s->captures.empty());
  EXPECT_TRUE(s->proposals.empty());
  EXPECT_FALSE(s->aiConfig);
  EXPECT_EQ(write_compact(*s), R"({"revision":0,"entities":[],"relations":[],"events":[]})");
  EXPECT_EQ(json::write_compact(to_value(*s)), R"({"entities":[],"events":[],"relations":[],"revision":0})");
  EXPECT_TRUE(read_snapshot(std::string_view(R"({"entities":[],"relations":[],"events":[],"aiConfig":null})")));
  EXPECT_FALSE(read_snapshot(std::string_view(R"({"entities":[],"relations":[]})")));
  EXPECT_FALSE(read_snapshot(std::string_view(R"({"entities":[],"relations":[],"events":[],"captures":null})")));
  EXPECT_FALSE(read_snapshot(std::string_view(R"({"entities":[],"relations":[],"events":[],"cloudSession":null})")));
}

TEST(SnapshotJson, RevisionNumbers) {
  struct Case {
    const char* revision;
    bool read;
  };
  const Case cases[] = {{"-1", false},
                        {"-0", false},
                        {"1.5", false},
                        {"1.0", false},
                        {"1e3", false},
                        {"\"1\"", false},
                        {"null", false},
                        {"18446744073709551616", false},
                        {"18446744073709551615", true},
                        {"0", true}};
  for (const Case& c : cases) {
    std::string text = std::string(R"({"revision":)") + c.revision + R"(,"entities":[],"relations":[],"events":[]})";
    auto s = read_snapshot(text);
    EXPECT_EQ(s.has_value(), c.read) << c.revision;
    EXPECT_EQ(read_snapshot(parse(text)).has_value(), c.read) << "value path " << c.revision;
  }
  auto max =
      read_snapshot(std::string_view(R"({"revision":18446744073709551615,"entities":[],"relations":[],"events":[]})"));
  EXPECT_EQ(max->revision, 18446744073709551615ull);
  EXPECT_EQ(write_compact(*max).substr(0, 33), R"({"revision":18446744073709551615,)");
}

TEST(SnapshotJson, RoundTripsOnEveryPathWithoutTheLoginRecord) {
  Snapshot s = collection::valid_snapshot();
  std::string text = write_compact(s);
  EXPECT_EQ(text.find("cloudSession"), std::string::npos);
  EXPECT_EQ(text.find("token-0123456789abcdef"), std::string::npos);

  Snapshot expected = s;
  expected.cloudSession.reset();
  auto from_text = read_snapshot(text);
  ASSERT_TRUE(from_text);
  EXPECT_EQ(*from_text, expected);

  json::Value v = to_value(s);
  auto from_value = read_snapshot(v);
  ASSERT_TRUE(from_value);
  EXPECT_EQ(*from_value, expected);

  // Both writers produce the same members; the value's keys are sorted.
  EXPECT_EQ(parse(text), v);
  std::string sorted = json::write_compact(v);
  EXPECT_EQ(sorted.substr(0, 13), R"({"aiConfig":{)");
  EXPECT_LT(sorted.find(R"("captures")"), sorted.find(R"("entities")"));
  EXPECT_LT(sorted.find(R"("proposals")"), sorted.find(R"("relations")"));
  EXPECT_LT(sorted.find(R"("relations")"), sorted.find(R"("revision")"));
}

TEST(VarnelFileJson, PrettyTextAndItsReader) {
  VarnelFile f{"tovik-varnel", 1, Snapshot{}};
  std::string text = write_pretty(f);
  EXPECT_EQ(text,
            "{\n  \"format\": \"tovik-varnel\",\n  \"version\": 1,\n  \"snapshot\": {\n    \"revision\": 0,\n"
            "    \"entities\": [],\n    \"relations\": [],\n    \"events\": []\n  }\n}");
  EXPECT_TRUE(read_varnel_file(text + "\n"));
  EXPECT_TRUE(read_varnel_file(" \t\r\n" + text + " \r\n\t"));
  EXPECT_FALSE(read_varnel_file(text + "x"));
  EXPECT_FALSE(read_varnel_file("\xEF\xBB\xBF" + text));  // a byte-order mark is no white space
  EXPECT_FALSE(
      read_varnel_file(std::string_view(R"({"format":"tovik-varnel","version":4294967296,"snapshot":[0,[],[],[]]})")));
  auto max = read_varnel_file(std::string_view(R"(["x",4294967295,[0,[],[],[]]])"));
  ASSERT_TRUE(max);
  EXPECT_EQ(max->version, 4294967295u);
  EXPECT_FALSE(read_varnel_file(std::string_view(R"(["x",1])")));
}

// An export file whose deepest value nests `depth` levels in all.
std::string nested_file(int depth) {
  // file, snapshot, entities, entity, fields, field: six levels before value.
  int inner = depth - 6;
  std::string value = std::string(inner, '[') + std::string(inner, ']');
  return R"({"format":"tovik-varnel","version":1,"snapshot":{"entities":[{"id":"e","name":"n","fields":[)"
         R"({"id":"f","entityId":"e","key":"k","valueType":"json","value":)" +
         value + "}]}],\"relations\":[],\"events\":[]}}";
}

TEST(VarnelFileJson, NestingLimit) {
  EXPECT_TRUE(read_varnel_file(nested_file(127)));
  EXPECT_FALSE(read_varnel_file(nested_file(128)));
}

TEST(RecordBytes, InvalidUtf8InATextRefusesTheRecord) {
  EXPECT_FALSE(read_entity(std::string_view("{\"id\":\"e\",\"name\":\"\xC3\x28\"}")));
  EXPECT_FALSE(read_entity(std::string_view("{\"id\":\"e\",\"na\xFFme\":\"n\"}")));
  EXPECT_TRUE(read_entity(std::string_view("{\"id\":\"e\",\"name\":\"\xC3\xA9\"}")));
}

TEST(CaptureRequestJson, FromGenericValues) {
  auto r = read_capture_request(parse(R"({"title":"Site","url":"https://x.example/","identityId":"e1"})"));
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->favicon);
  EXPECT_TRUE(read_capture_request(parse(R"(["Site","https://x.example/",null,"e1"])")));
  EXPECT_FALSE(read_capture_request(parse(R"(["Site","https://x.example/","e1"])")));
  EXPECT_FALSE(read_capture_request(parse(R"({"title":"Site","url":"u"})")));
  EXPECT_FALSE(read_capture_request(parse(R"({"title":"Site","url":"u","identityId":"e","x":1})")));
}

TEST(Records, DropEntitiesByIdKeepsTheOrderOfTheRest) {
  std::vector<Entity> list = {collection::entity("a", "A"), collection::entity("b", "B"), collection::entity("c", "C"),
                              collection::entity("d", "D")};
  std::unordered_set<std::string> ids = {"b", "d", "z"};
  drop_entities_by_id(list, ids);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "a");
  EXPECT_EQ(list[1].id, "c");
}

}  // namespace
