// JSON forms of captures, proposals with their items, undo data and proposal
// records.

#include <gtest/gtest.h>

#include <string>

#include "domain/records/capture.h"
#include "domain/records/proposal.h"
#include "domain/records/proposal_record.h"
#include "domain/records/records_json.h"
#include "domain/records/undo.h"
#include "json/reader.h"

namespace {

using namespace capture;

// Parses text and records a test failure when it is not JSON, returning a default value so the
// test can go on.
json::Value parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

// Runs one reader over a whole document. The helpers below each bind the reader of one item type.
template <class T, class F>
std::optional<T> read_text(std::string_view text, F read) {
  return json::read_document(text, read);
}

std::optional<ProposedEntity> entity(std::string_view text) {
  return read_text<ProposedEntity>(text, [](json::Reader& r) { return read_proposed_entity(r); });
}
std::optional<ProposedRemoval> removal(std::string_view text) {
  return read_text<ProposedRemoval>(text, [](json::Reader& r) { return read_proposed_removal(r); });
}
std::optional<ProposedRelation> relation(std::string_view text) {
  return read_text<ProposedRelation>(text, [](json::Reader& r) { return read_proposed_relation(r); });
}
std::optional<ProposedEvent> event(std::string_view text) {
  return read_text<ProposedEvent>(text, [](json::Reader& r) { return read_proposed_event(r); });
}
std::optional<ProposalUndo> undo(std::string_view text) {
  return read_text<ProposalUndo>(text, [](json::Reader& r) { return read_proposal_undo(r); });
}

// Writes a record through the overloaded write into a string, giving its compact form.
template <class T>
std::string compact(const T& record) {
  std::string out;
  json::Writer w(out);
  write(w, record);
  return out;
}

// The five proposal lists that are always required, in the order they are written.
constexpr const char* kEmptyLists =
    R"("entitiesToCreate":[],"entitiesToUpdate":[],"relationsToCreate":[],"eventsToCreate":[],"uncertainty":[])";

TEST(ProposalJson, DeletionListsAreOptionalAndLeftOutWhenEmpty) {
  std::string without = std::string("{") + kEmptyLists + "}";
  std::string with_empty =
      std::string("{") + kEmptyLists + R"(,"entitiesToDelete":[],"relationsToDelete":[],"eventsToDelete":[]})";
  for (const std::string& text : {without, with_empty}) {
    // Absent and empty deletion lists read the same and are written back without them, so the
    // object has only the five required members.
    auto p = read_proposal(text);
    ASSERT_TRUE(p) << text;
    EXPECT_TRUE(p->entitiesToDelete.empty());
    EXPECT_EQ(write_compact(*p), without);
    EXPECT_EQ(to_value(*p).as_object().size(), 5u);
  }
  // Each of the first five keys is required.
  for (const char* key :
       {"entitiesToCreate", "entitiesToUpdate", "relationsToCreate", "eventsToCreate", "uncertainty"}) {
    json::Value v = parse(without);
    v.as_object().erase(key);
    EXPECT_FALSE(read_proposal(v)) << key;
  }
  // A null deletion list is refused; the optional lists may be missing or arrays, but not null.
  EXPECT_FALSE(read_proposal(std::string("{") + kEmptyLists + R"(,"entitiesToDelete":null})"));
}

TEST(ProposalJson, ArrayFormAndLimitsLeftToApplication) {
  // Array form: five and eight elements read, four and nine do not.
  EXPECT_TRUE(read_proposal(parse("[[],[],[],[],[]]")));
  EXPECT_TRUE(read_proposal(parse(R"([[],[],[],[],[],[{"id":"e","evidence":"x"}],[],[]])")));
  EXPECT_FALSE(read_proposal(parse("[[],[],[],[]]")));
  EXPECT_FALSE(read_proposal(parse("[[],[],[],[],[],[],[],[],[]]")));

  // Twenty-one entities to create still read.
  std::string items;
  // Items are joined with commas, and each gets a distinct ref from r0 to r20.
  for (int i = 0; i < 21; ++i) {
    if (i) items += ",";
    items += R"({"ref":"r)" + std::to_string(i) +
             R"(","name":"n","type":"Email","status":"ACTIVE","attributes":{},"notes":"","evidence":"e"})";
  }
  auto p = read_proposal(R"({"entitiesToCreate":[)" + items +
                         R"(],"entitiesToUpdate":[],"relationsToCreate":[],"eventsToCreate":[],"uncertainty":["?"]})");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->entitiesToCreate.size(), 21u);
}

TEST(ProposedEntityJson, RequiredMembersOmissionsAndOrder) {
  // Only the six required members. They are written back byte for byte, so absent optional members
  // are left out.
  const char* six = R"({"name":"Mail","type":"Email","status":"ACTIVE","attributes":{},"notes":"","evidence":"mail"})";
  auto e = entity(six);
  ASSERT_TRUE(e);
  EXPECT_FALSE(e->ref);
  EXPECT_FALSE(e->id);
  EXPECT_FALSE(e->expectedUpdatedAt);
  EXPECT_TRUE(e->attributesToRemove.empty());
  EXPECT_EQ(compact(*e), six);

  // A null ref reads as absent and is not written back.
  auto with_null_ref =
      entity(R"({"ref":null,"name":"M","type":"Email","status":"ACTIVE","attributes":{},"notes":"","evidence":"m"})");
  ASSERT_TRUE(with_null_ref);
  EXPECT_FALSE(with_null_ref->ref);
  EXPECT_EQ(compact(*with_null_ref).find("ref"), std::string::npos);

  // Missing notes, attributes as an array, an unknown fields member and a repeated name are each
  // refused.
  EXPECT_FALSE(entity(R"({"name":"M","type":"Email","status":"ACTIVE","attributes":{},"evidence":"m"})"));
  EXPECT_FALSE(entity(R"({"name":"M","type":"Email","status":"ACTIVE","attributes":[],"notes":"","evidence":"m"})"));
  EXPECT_FALSE(
      entity(R"({"name":"M","type":"Email","status":"ACTIVE","attributes":{},"notes":"","evidence":"m","fields":[]})"));
  EXPECT_FALSE(
      entity(R"({"name":"M","name":"N","type":"Email","status":"ACTIVE","attributes":{},"notes":"","evidence":"m"})"));

  // Inside attributes a repeated key keeps the last value and keys are written in key order, while
  // a repeated member at item level is refused. The optional id, expectedUpdatedAt and
  // attributesToRemove are written in fixed places.
  auto update = entity(
      R"({"id":"e1","expectedUpdatedAt":"t","name":"M","type":"Email","status":"ACTIVE","attributes":{"b":1,"a":"x","a":"y"},"notes":"n","evidence":"m","attributesToRemove":["old"]})");
  ASSERT_TRUE(update);
  EXPECT_EQ(update->attributes.size(), 2u);
  EXPECT_EQ(*update->attributes.find("a"), json::Value("y"));
  EXPECT_EQ(
      compact(*update),
      R"({"id":"e1","expectedUpdatedAt":"t","name":"M","type":"Email","status":"ACTIVE","attributes":{"a":"y","b":1},"notes":"n","evidence":"m","attributesToRemove":["old"]})");
}

TEST(ProposedEntityJson, ArrayForm) {
  // Three leading optional slots, with null for absent, then the six required members, with an
  // optional tenth list of keys to remove.
  EXPECT_TRUE(entity(R"([null,null,null,"M","Email","ACTIVE",{},"","m"])"));
  EXPECT_TRUE(entity(R"(["r",null,null,"M","Email","ACTIVE",{},"","m",["k"]])"));
  EXPECT_FALSE(entity(R"([null,null,null,"M","Email","ACTIVE",{},""])"));
  EXPECT_FALSE(entity(R"(["M","Email","ACTIVE",{},"","m"])"));
}

TEST(ProposedRelationAndRemovalJson, Forms) {
  // The expectedUpdatedAt slot may be missing or null in an object but must be present in the
  // array form; evidence is always required.
  for (const char* text :
       {R"({"id":"e1","evidence":"delete it"})", R"({"id":"e1","expectedUpdatedAt":null,"evidence":"delete it"})",
        R"(["e1",null,"delete it"])"}) {
    auto r = removal(text);
    ASSERT_TRUE(r) << text;
    EXPECT_FALSE(r->expectedUpdatedAt);
    EXPECT_EQ(compact(*r), R"({"id":"e1","evidence":"delete it"})");
  }
  EXPECT_FALSE(removal(R"(["e1","delete it"])"));
  EXPECT_FALSE(removal(R"({"id":"e1"})"));
  // A present version is written between id and evidence.
  auto versioned = removal(R"({"id":"e1","expectedUpdatedAt":"t1","evidence":"x"})");
  EXPECT_EQ(compact(*versioned), R"({"id":"e1","expectedUpdatedAt":"t1","evidence":"x"})");

  // Relations require note even when empty; the array form has five slots.
  EXPECT_FALSE(relation(R"({"from":"a","to":"b","type":"USES","evidence":"e"})"));
  auto r = relation(R"({"from":"a","to":"b","type":"USES","note":"","evidence":"e"})");
  ASSERT_TRUE(r);
  EXPECT_EQ(compact(*r), R"({"from":"a","to":"b","type":"USES","note":"","evidence":"e"})");
  EXPECT_TRUE(relation(R"(["a","b","USES","","e"])"));
  EXPECT_FALSE(relation(R"(["a","b","USES",""])"));

  // A refused item refuses the whole proposal.
  EXPECT_FALSE(read_proposal(std::string_view(
      R"({"entitiesToCreate":[],"entitiesToUpdate":[],"relationsToCreate":[{"from":"a","to":"b","type":"USES","note":"","evidence":"e","x":1}],"eventsToCreate":[],"uncertainty":[]})")));
  // Deletion items are checked as strictly as creation items.
  EXPECT_FALSE(
      read_proposal(std::string("{") + kEmptyLists + R"(,"eventsToDelete":[{"id":"v","evidence":"e","why":"x"}]})"));
}

TEST(ProposedEventJson, SevenRequiredTexts) {
  // All seven members are strings. An empty dueAt with unknown precision reads here, and writing
  // keeps member order, matching the generic value too.
  const char* text =
      R"({"entityRef":"r1","type":"EXPIRY","dueAt":"","precision":"unknown","policy":"MANUAL","note":"","evidence":"e"})";
  auto e = event(text);
  ASSERT_TRUE(e);
  EXPECT_EQ(compact(*e), text);
  EXPECT_EQ(to_value(*e), parse(text));
  EXPECT_TRUE(event(R"(["r1","EXPIRY","2026","year","","n","e"])"));
  EXPECT_FALSE(event(R"(["r1","EXPIRY","2026","year","","n"])"));
  // The member is named precision, not duePrecision; a missing note or a null dueAt is refused.
  EXPECT_FALSE(event(
      R"({"entityRef":"r1","type":"EXPIRY","dueAt":"","duePrecision":"unknown","policy":"MANUAL","note":"","evidence":"e"})"));
  EXPECT_FALSE(
      event(R"({"entityRef":"r1","type":"EXPIRY","dueAt":"","precision":"unknown","policy":"MANUAL","evidence":"e"})"));
  EXPECT_FALSE(event(
      R"({"entityRef":"r1","type":"EXPIRY","dueAt":null,"precision":"unknown","policy":"MANUAL","note":"","evidence":"e"})"));
}

TEST(CaptureJson, FiveRequiredTexts) {
  const char* text = R"({"id":"c1","rawText":"hello","inputType":"text","timestamp":"2026-03-01","status":"PENDING"})";
  // Reads from text, writes back identically, and reads the same record from its generic value.
  auto c = read_capture(std::string_view(text));
  ASSERT_TRUE(c);
  EXPECT_EQ(write_compact(*c), text);
  EXPECT_EQ(read_capture(to_value(*c)), c);
  // The array form has five slots; a missing or null status is refused.
  EXPECT_TRUE(read_capture(parse(R"(["c1","hello","text","2026-03-01","PENDING"])")));
  EXPECT_FALSE(read_capture(parse(R"(["c1","hello","text","2026-03-01"])")));
  EXPECT_FALSE(read_capture(parse(R"({"id":"c1","rawText":"hello","inputType":"text","timestamp":"2026-03-01"})")));
  EXPECT_FALSE(read_capture(
      parse(R"({"id":"c1","rawText":"hello","inputType":"text","timestamp":"2026-03-01","status":null})")));
}

TEST(UndoJson, EveryMemberRequired) {
  // appliedRevision plus before and after, each with exactly entities, relations and events.
  const char* empty =
      R"({"appliedRevision":7,"before":{"entities":[],"relations":[],"events":[]},"after":{"entities":[],"relations":[],"events":[]}})";
  auto u = undo(empty);
  ASSERT_TRUE(u);
  EXPECT_EQ(write_compact(*u), empty);
  EXPECT_EQ(to_value(*u), parse(empty));

  // Array form: the revision, then two arrays of three lists. Inner parts may also be objects, as
  // with_entity mixes them.
  auto arr = undo("[7,[[],[],[]],[[],[],[]]]");
  ASSERT_TRUE(arr);
  EXPECT_EQ(arr->appliedRevision, 7u);
  EXPECT_FALSE(undo("[7,[[],[],[]]]"));
  EXPECT_FALSE(undo(R"({"appliedRevision":7,"after":{"entities":[],"relations":[],"events":[]}})"));
  EXPECT_FALSE(undo(
      R"({"appliedRevision":7,"before":{"entities":[],"relations":[]},"after":{"entities":[],"relations":[],"events":[]}})"));
  EXPECT_FALSE(undo(
      R"({"appliedRevision":7,"before":{"entities":[],"relations":[],"events":[]},"after":{"entities":[],"relations":[],"events":[]},"note":""})"));
  EXPECT_FALSE(undo(
      R"({"appliedRevision":7,"before":{"entities":[],"relations":[],"events":[],"note":""},"after":{"entities":[],"relations":[],"events":[]}})"));
  // The revision takes the full unsigned 64-bit range (18446744073709551615 is 2^64 − 1) but no
  // negative or fractional number.
  EXPECT_TRUE(undo("[18446744073709551615,[[],[],[]],[[],[],[]]]"));
  EXPECT_FALSE(undo("[-1,[[],[],[]],[[],[],[]]]"));
  EXPECT_FALSE(undo("[2.5,[[],[],[]],[[],[],[]]]"));

  // Records inside take the record model's defaults and writing rules.
  auto with_entity = undo(
      R"([1,{"entities":[{"id":"e","name":"n","createdAt":"2026-03-01T00:00:00Z","updatedAt":"2026-03-01T00:00:00Z"}],"relations":[],"events":[]},[[],[],[]]])");
  ASSERT_TRUE(with_entity);
  EXPECT_EQ(with_entity->before.entities[0].status, "ACTIVE");
  EXPECT_NE(write_compact(*with_entity).find(R"("tags":[])"), std::string::npos);
}

TEST(ProposalRecordJson, OptionalMembersAndArrayForm) {
  // base lacks baseRevision and undo; an absent or null value for either reads as absent and is
  // not written.
  const std::string base = std::string(R"({"id":"p1","captureId":"c1","status":"PENDING","content":{)") + kEmptyLists +
                           R"(},"provider":"m","createdAt":"2026-03-01","entityIds":[])";
  for (const std::string& text : {base + "}", base + R"(,"baseRevision":null,"undo":null})"}) {
    auto p = read_proposal_record(text);
    ASSERT_TRUE(p) << text;
    EXPECT_FALSE(p->baseRevision);
    EXPECT_FALSE(p->undo);
    EXPECT_EQ(write_compact(*p), base + "}");
  }
  // Without entityIds the record is refused, so that list is required.
  EXPECT_FALSE(read_proposal_record(std::string(R"({"id":"p1","captureId":"c1","status":"PENDING","content":{)") +
                                    kEmptyLists + R"(},"provider":"m","createdAt":"2026-03-01"})"));

  struct Case {
    const char* base_revision;
    bool read;
  };
  // baseRevision must be a whole non-negative number written without an exponent; the 64-bit
  // maximum reads.
  for (const Case& c :
       {Case{"-1", false}, Case{"1.5", false}, Case{"1e2", false}, Case{"18446744073709551615", true}}) {
    auto p = read_proposal_record(base + R"(,"baseRevision":)" + c.base_revision + "}");
    EXPECT_EQ(p.has_value(), c.read) << c.base_revision;
  }

  // Array form: seven required slots, then optional baseRevision and undo; six slots are refused.
  const char* seven = R"(["p1","c1","PENDING",[[],[],[],[],[]],"m","2026-03-01",[]])";
  auto p7 = read_proposal_record(parse(seven));
  ASSERT_TRUE(p7);
  EXPECT_FALSE(p7->baseRevision);
  EXPECT_FALSE(read_proposal_record(parse(R"(["p1","c1","PENDING",[[],[],[],[],[]],"m","2026-03-01"])")));
  auto p9 = read_proposal_record(
      parse(R"(["p1","c1","CONFIRMED",[[],[],[],[],[]],"m","2026-03-01",["e"],3,[4,[[],[],[]],[[],[],[]]]])"));
  ASSERT_TRUE(p9);
  EXPECT_EQ(p9->baseRevision, 3u);
  ASSERT_TRUE(p9->undo);
  EXPECT_EQ(p9->undo->appliedRevision, 4u);
  // Writing gives the object form, with baseRevision and undo after entityIds when present.
  EXPECT_EQ(
      write_compact(*p9),
      std::string(R"({"id":"p1","captureId":"c1","status":"CONFIRMED","content":{)") + kEmptyLists +
          R"(},"provider":"m","createdAt":"2026-03-01","entityIds":["e"],"baseRevision":3,"undo":{"appliedRevision":4,"before":{"entities":[],"relations":[],"events":[]},"after":{"entities":[],"relations":[],"events":[]}}})");
  // The generic value carries the same members.
  EXPECT_EQ(read_proposal_record(to_value(*p9)), p9);
  EXPECT_EQ(to_value(*p9), parse(write_compact(*p9)));
}

}  // namespace
