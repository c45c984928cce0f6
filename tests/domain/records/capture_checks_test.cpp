// Event dates by precision, proposal text checks and the checks of captures
// and proposal records.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "domain/records/capture_checks.h"
#include "domain/records/ids.h"
#include "domain/records/snapshot.h"
#include "support/repeat.h"

namespace {

using namespace capture;

constexpr const char* kPrecision = "事件日期必须保留正确精度";
constexpr const char* kDate = "日期必须为 YYYY-MM-DD 或 RFC3339";
constexpr const char* kText = "提案内容缺失或过长";
constexpr const char* kCredential = "检测到凭据，请改用 Vaultwarden 引用";
constexpr const char* kEvidence = "提案缺少原文依据";

using scratch::repeat;

TEST(EventDate, ShapeBeforeDate) {
  struct Case {
    const char* due;
    const char* precision;
    const char* message;
  };
  // The shape required by the precision is checked before the calendar. Day needs YYYY-MM-DD,
  // month YYYY-MM, year four ASCII digits, and unknown an empty date. Only a right shape holding
  // an impossible day or month gives the date message. Precision names are lower-case only, and an
  // empty precision is refused.
  const Case cases[] = {
      {"2026-03-01", "day", nullptr},
      {"2026-02-30", "day", kDate},
      {"2026-03", "day", kPrecision},
      {"2026-03-01T10:00:00Z", "day", kPrecision},
      {"2026-03", "month", nullptr},
      {"2026-13", "month", kDate},
      {"2026-03-01", "month", kPrecision},
      {"2026", "year", nullptr},
      {"\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x92\xEF\xBC\x96", "year", kPrecision},  // full-width digits
      {"20a6", "year", kPrecision},
      {"0000", "year", nullptr},
      {"", "unknown", nullptr},
      {"2026", "unknown", kPrecision},
      {"2026-03-01", "Day", kPrecision},
      {"2026-03-01", "DAY", kPrecision},
      {"2026-03-01", "", kPrecision},
      {"", "day", kPrecision},
  };
  for (const Case& c : cases) {
    core::Check got = event_date(c.due, c.precision);
    if (c.message) {
      EXPECT_EQ(got.value_or("<passed>"), c.message) << c.due << " " << c.precision;
    } else {
      EXPECT_FALSE(got) << c.due << " " << c.precision << ": " << *got;
    }
  }
}

TEST(TextChecks, Evidence) {
  const std::string text = "I renewed example.com today";
  struct Case {
    std::string evidence;
    bool passes;
  };
  // Evidence must occur verbatim and case-sensitively in the text and must not be blank. A leading
  // blank passes only where the text has that blank before the word, so " renewed" matches but two
  // spaces do not.
  const Case cases[] = {
      {"   ", false},       {" renewed", true},  // the blank stands before it in the text
      {"  renewed", false}, {"Renewed", false}, {text, true}, {"I", true}, {"", false}, {"example.com today!", false},
  };
  for (const Case& c : cases) {
    core::Check got = evidence(c.evidence, text);
    EXPECT_EQ(!got, c.passes) << "[" << c.evidence << "]";
    if (got) EXPECT_EQ(*got, kEvidence);
  }
}

TEST(TextChecks, Nonempty) {
  // The limit counts characters, not bytes, so 200 three-byte characters pass. Outer whitespace
  // counts toward it: 199 letters plus two spaces is 201 and fails. Blank text, ideographic space
  // included, fails, and a credential-like marker gets its own message.
  EXPECT_FALSE(nonempty(repeat("名", 200), 200));
  EXPECT_EQ(nonempty(repeat("名", 201), 200).value_or(""), kText);
  EXPECT_EQ(nonempty(" " + repeat("a", 199) + " ", 200).value_or(""), kText);
  EXPECT_FALSE(nonempty(" " + repeat("a", 198) + " ", 200));
  EXPECT_EQ(nonempty("\u3000 \t", 10000).value_or(""), kText);
  EXPECT_EQ(nonempty("", 1).value_or(""), kText);
  EXPECT_EQ(nonempty("key sk-proj-abc", 200).value_or(""), kCredential);
}

// One capture and one proposal record that pass; rows change one thing.
struct Records {
  // Inputs to validate_records; each row edits a fresh copy.
  std::vector<Capture> captures;
  std::vector<ProposalRecord> proposals;
};

// c2 takes its timestamp from domain::now(), and the proposal refers to c2 with undo data at
// revision 3. c1 has a day-precision date, so both date forms are covered.
Records valid_records() {
  Records r;
  r.captures = {Capture{"c1", "renew example.com", "text", "2026-03-01", "PENDING"},
                Capture{"c2", "delete it", "voice", domain::now(), "CONFIRMED"}};
  ProposalRecord p;
  p.id = "p1";
  p.captureId = "c2";
  p.status = "CONFIRMED";
  p.provider = "qwen";
  p.createdAt = "2026-03-01T10:00:00+08:00";
  p.undo = ProposalUndo{3, {}, {}};
  r.proposals = {p};
  return r;
}

// A proposal whose compact text has exactly `bytes` bytes.
Proposal proposal_of_size(std::size_t bytes) {
  Proposal p;
  p.uncertainty = {""};
  // Measures the compact text with an empty uncertainty entry, then fills that entry with the
  // missing number of ASCII bytes, which need no escaping. bytes must be at least the base size.
  std::size_t base = write_compact(p).size();
  p.uncertainty[0] = std::string(bytes - base, 'u');
  return p;
}

// Undo data whose compact text has exactly `bytes` bytes.
ProposalUndo undo_of_size(std::size_t bytes) {
  ProposalUndo u{1, {}, {}};
  domain::Entity e;
  e.id = "e";
  u.before.entities = {e};
  // Same technique, on the name of the single entity in before.
  std::size_t base = write_compact(u).size();
  u.before.entities[0].name = std::string(bytes - base, 'n');
  return u;
}

TEST(ValidateRecords, EachRuleGivesItsMessage) {
  struct Row {
    const char* name;
    std::function<void(Records&)> change;
    const char* message;
  };
  // Limits shown here: ids and providers up to 200 characters, raw text up to 10000, content up to
  // 100000 bytes of compact text, undo up to 524288. Content that cannot be written, here because
  // of a NaN, gets a format message. Undo that cannot be written, here because of an infinity,
  // gets the size message.
  const std::vector<Row> rows = {
      {"valid", [](Records&) {}, nullptr},
      {"blank capture id", [](Records& r) { r.captures[0].id = " "; }, kText},
      {"capture id of 201 characters", [](Records& r) { r.captures[0].id = std::string(201, 'c'); }, kText},
      {"capture id with a marker", [](Records& r) { r.captures[0].id = "ghp_1"; }, kCredential},
      {"raw text of spaces", [](Records& r) { r.captures[0].rawText = "   "; }, kText},
      {"raw text of 10000 characters", [](Records& r) { r.captures[0].rawText = repeat("字", 10000); }, nullptr},
      {"raw text of 10001 characters", [](Records& r) { r.captures[0].rawText = repeat("a", 10001); }, kText},
      {"raw text with a marker", [](Records& r) { r.captures[0].rawText = "otpauth://totp/me"; }, kCredential},
      {"empty timestamp", [](Records& r) { r.captures[0].timestamp = ""; }, kDate},
      {"timestamp with Z", [](Records& r) { r.captures[0].timestamp = "2026-03-01T00:00:00Z"; }, nullptr},
      {"two captures with one id", [](Records& r) { r.captures[1].id = "c1"; }, "无效捕获记录"},
      {"input type in capitals", [](Records& r) { r.captures[0].inputType = "Text"; }, "无效捕获记录"},
      {"capture status in lower case", [](Records& r) { r.captures[0].status = "pending"; }, "无效捕获记录"},
      {"blank record id", [](Records& r) { r.proposals[0].id = ""; }, kText},
      {"blank provider", [](Records& r) { r.proposals[0].provider = "\t"; }, kText},
      {"provider of 201 characters", [](Records& r) { r.proposals[0].provider = std::string(201, 'p'); }, kText},
      {"createdAt no date", [](Records& r) { r.proposals[0].createdAt = "yesterday"; }, kDate},
      {"record id equal to a capture id", [](Records& r) { r.proposals[0].id = "c1"; }, "无效提案记录"},
      {"two records with one id", [](Records& r) { r.proposals.push_back(r.proposals[0]); }, "无效提案记录"},
      {"record of an unknown capture", [](Records& r) { r.proposals[0].captureId = "c9"; }, "无效提案记录"},
      {"record without captures", [](Records& r) { r.captures.clear(); }, "无效提案记录"},
      {"record status unknown", [](Records& r) { r.proposals[0].status = "DONE"; }, "无效提案记录"},
      {"content of 100000 bytes", [](Records& r) { r.proposals[0].content = proposal_of_size(100000); }, nullptr},
      {"content of 100001 bytes", [](Records& r) { r.proposals[0].content = proposal_of_size(100001); },
       "提案内容过长"},
      {"content that cannot be written",
       [](Records& r) {
         ProposedEntity e;
         e.attributes.set("x", std::numeric_limits<double>::quiet_NaN());
         r.proposals[0].content.entitiesToCreate = {e};
       },
       "提案格式无效"},
      {"undo of 524288 bytes", [](Records& r) { r.proposals[0].undo = undo_of_size(524288); }, nullptr},
      {"undo of 524289 bytes", [](Records& r) { r.proposals[0].undo = undo_of_size(524289); },
       "变更过大，无法保留撤销记录，请拆分输入"},
      {"undo that cannot be written",
       [](Records& r) {
         domain::Entity e;
         domain::Field f;
         f.value = std::numeric_limits<double>::infinity();
         e.fields = {f};
         r.proposals[0].undo->after.entities = {e};
       },
       "变更过大，无法保留撤销记录，请拆分输入"},
      {"capture checked before records",
       [](Records& r) {
         // Both the capture and the record are invalid; the capture message wins, so captures are
         // checked first.
         r.captures[1].status = "gone";
         r.proposals[0].status = "gone";
       },
       "无效捕获记录"},
      {"timestamp before id uniqueness",
       [](Records& r) {
         // Each capture's timestamp is checked before duplicate ids are looked for across
         // captures.
         r.captures[1].id = "c1";
         r.captures[1].timestamp = "";
       },
       kDate},
  };
  for (const Row& row : rows) {
    Records r = valid_records();
    row.change(r);
    core::Check got = validate_records(r.captures, r.proposals);
    if (row.message) {
      EXPECT_EQ(got.value_or("<passed>"), row.message) << row.name;
    } else {
      EXPECT_FALSE(got) << row.name << ": " << *got;
    }
  }
}

TEST(ValidateRecords, CountsComeFirst) {
  // Exactly 20000 of each is accepted; every record points at c0.
  std::vector<Capture> captures(20000);
  for (std::size_t i = 0; i < captures.size(); ++i)
    captures[i] = Capture{"c" + std::to_string(i), "text", "text", "2026-03-01", "PENDING"};
  std::vector<ProposalRecord> proposals(20000);
  for (std::size_t i = 0; i < proposals.size(); ++i) {
    proposals[i].id = "p" + std::to_string(i);
    proposals[i].captureId = "c0";
    proposals[i].status = "PENDING";
    proposals[i].provider = "m";
    proposals[i].createdAt = "2026-03-01";
  }
  EXPECT_FALSE(validate_records(captures, proposals));

  // One more of either fails before any record is looked at.
  std::vector<Capture> bad_captures(20001);
  EXPECT_EQ(validate_records(bad_captures, {}).value_or(""), "捕获或提案数量超过限制");
  std::vector<ProposalRecord> bad_proposals(20001);
  EXPECT_EQ(validate_records({}, bad_proposals).value_or(""), "捕获或提案数量超过限制");
}

TEST(ValidateRecords, AcceptsACollection) {
  domain::Snapshot s;
  Records r = valid_records();
  s.captures = r.captures;
  s.proposals = r.proposals;
  // The snapshot overload checks its captures and proposals the same way; an unknown input type
  // fails.
  EXPECT_FALSE(validate_records(s));
  s.captures[0].inputType = "mail";
  EXPECT_EQ(validate_records(s).value_or(""), "无效捕获记录");
}

}  // namespace
