#include "domain/records/ids.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono;

domain::TimePoint at(sys_days day, nanoseconds offset) { return domain::TimePoint(day.time_since_epoch() + offset); }

class FixedHooks : public testing::Test {
 protected:
  void TearDown() override {
    domain::set_clock_for_testing({});
    domain::set_random_for_testing({});
  }
};

TEST(DomainId, IsAHyphenatedLowerCaseVersion4Uuid) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const std::string id = domain::id();
    ASSERT_EQ(id.size(), 36u);
    for (std::size_t k = 0; k < id.size(); ++k) {
      if (k == 8 || k == 13 || k == 18 || k == 23) {
        EXPECT_EQ(id[k], '-') << id;
      } else {
        EXPECT_NE(std::string("0123456789abcdef").find(id[k]), std::string::npos) << id;
      }
    }
    EXPECT_EQ(id[14], '4') << id;
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 64u);
}

TEST_F(FixedHooks, IdSetsVersionAndVariantOverAnyRandomBytes) {
  domain::set_random_for_testing([](std::uint8_t* out, std::size_t n) { std::fill(out, out + n, 0xFF); });
  EXPECT_EQ(domain::id(), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  domain::set_random_for_testing([](std::uint8_t* out, std::size_t n) { std::fill(out, out + n, 0x00); });
  EXPECT_EQ(domain::id(), "00000000-0000-4000-8000-000000000000");
}

TEST_F(FixedHooks, NowWritesTheFewestFractionDigitsThatAreExact) {
  const sys_days day = 2026y / March / 1;
  struct Case {
    nanoseconds offset;
    const char* text;
  };
  const Case cases[] = {
      {8h + 5min + 9s, "2026-03-01T08:05:09+00:00"},
      {8h + 5min + 9s + 120ms, "2026-03-01T08:05:09.120+00:00"},
      {8h + 5min + 9s + 120500us, "2026-03-01T08:05:09.120500+00:00"},
      {8h + 5min + 9s + 1ns, "2026-03-01T08:05:09.000000001+00:00"},
      {8h + 5min + 9s + 1us, "2026-03-01T08:05:09.000001+00:00"},
      {23h + 59min + 59s + 999999999ns, "2026-03-01T23:59:59.999999999+00:00"},
      {0ns, "2026-03-01T00:00:00+00:00"},
  };
  for (const Case& c : cases) {
    const domain::TimePoint fixed = at(day, c.offset);
    domain::set_clock_for_testing([fixed] { return fixed; });
    EXPECT_EQ(domain::now(), c.text);
  }
  EXPECT_EQ(domain::format_time(at(1969y / December / 31, 23h + 59min + 59s + 500ms)), "1969-12-31T23:59:59.500+00:00");
}

TEST(DomainNow, ReadsTheSystemClockInUtc) {
  const std::string text = domain::now();
  ASSERT_TRUE(text.size() == 25 || text.size() == 29 || text.size() == 32 || text.size() == 35) << text;
  EXPECT_EQ(text.substr(text.size() - 6), "+00:00");
  const auto parsed = domain::parse_time(text);
  ASSERT_TRUE(parsed);
  EXPECT_LT(abs(duration_cast<seconds>(system_clock::now() - *parsed).count()), 5);
}

TEST(DomainDate, AcceptsCalendarDatesAndRfc3339DateTimes) {
  const char* accepted[] = {
      "2024-02-29",
      "2000-02-29",
      "2025-12-31",
      "0001-01-01",
      "2025-03-01T10:00:00+08:00",
      "2025-03-01T10:00:00Z",
      "2025-03-01t10:00:00z",
      "2025-03-01T10:00:00.5-05:30",
      "2025-03-01T10:00:00.123456789012Z",
      "2025-03-01 10:00:00+00:00",
      "2016-12-31T23:59:60Z",
  };
  for (const char* text : accepted) EXPECT_EQ(domain::date(text), std::nullopt) << text;
  const char* refused[] = {
      "2025-02-29",
      "1900-02-29",
      "2025-03",
      "2025/03/01",
      "2025-03-01T10:00:00",
      "",
      "2025-3-1",
      "2025-13-01",
      "2025-00-10",
      "2025-04-31",
      "2025-03-01 ",
      " 2025-03-01",
      "+2025-03-01",
      "20250301",
      "2025-03-01T24:00:00Z",
      "2025-03-01T10:60:00Z",
      "2025-03-01T10:00:61Z",
      "2025-03-01T10:00:00.Z",
      "2025-03-01T10:00:00+8:00",
      "2025-03-01T10:00:00+08:60",
      "2025-03-01T10:00:00+24:00",
      "2025-03-01T10:00:00+0800",
      "2025-03-01T10:00Z",
      "2025-03-01T10:00:00Zjunk",
      "2025-02-29T10:00:00Z",
      "2025-03-01X10:00:00Z",
  };
  for (const char* text : refused) EXPECT_EQ(domain::date(text), "日期必须为 YYYY-MM-DD 或 RFC3339") << text;
}

TEST(DomainTime, ParsesOffsetsFractionsAndLeapSeconds) {
  const sys_days day = 2025y / March / 1;
  struct Case {
    const char* text;
    domain::TimePoint instant;
  };
  const Case cases[] = {
      {"2025-03-01T10:00:00+08:00", at(day, 2h)},
      {"2025-03-01T10:00:00Z", at(day, 10h)},
      {"2025-03-01T01:00:00-05:30", at(day, 6h + 30min)},
      {"2025-03-01T00:30:00+01:00", at(2025y / February / 28, 23h + 30min)},
      {"2025-03-01T10:00:00.1Z", at(day, 10h + 100ms)},
      {"2025-03-01T10:00:00.123456789999Z", at(day, 10h + 123456789ns)},
      {"2025-03-01T23:59:60Z", at(2025y / March / 2, 0s)},
      {"1970-01-01T00:00:00+00:00", domain::TimePoint{}},
  };
  for (const Case& c : cases) {
    const auto parsed = domain::parse_time(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(*parsed, c.instant) << c.text;
  }
  EXPECT_FALSE(domain::parse_time("2025-03-01"));
  EXPECT_FALSE(domain::parse_time("9999-12-31T00:00:00Z"));  // beyond the nanosecond range
  EXPECT_EQ(domain::date("9999-12-31T00:00:00Z"), std::nullopt);
  // What this module writes reads back to the same instant.
  const domain::TimePoint t = at(day, 13h + 7min + 120500us);
  EXPECT_EQ(domain::parse_time(domain::format_time(t)), t);
}

TEST(DomainUuid, ParsesEveryTextForm) {
  const domain::Uuid expected = {0x12, 0x3e, 0x45, 0x67, 0xe8, 0x9b, 0x12, 0xd3,
                                 0xa4, 0x56, 0x42, 0x66, 0x14, 0x17, 0x40, 0x00};
  const char* forms[] = {
      "123e4567-e89b-12d3-a456-426614174000",
      "123E4567-E89B-12D3-A456-426614174000",
      "123e4567e89b12d3a456426614174000",
      "{123e4567-e89b-12d3-a456-426614174000}",
      "urn:uuid:123e4567-e89b-12d3-a456-426614174000",
  };
  for (const char* form : forms) EXPECT_EQ(domain::parse_uuid(form), expected) << form;
  const char* refused[] = {
      "",
      "123e4567-e89b-12d3-a456-42661417400",
      "123e4567-e89b-12d3-a456-4266141740000",
      "123e4567-e89b-12d3-a456_426614174000",
      "123e4567e89b12d3a45642661417400g",
      "{123e4567e89b12d3a456426614174000}",
      "123e4567-e89b-12d3-a456-426614174000}",
      "urn:uuid:123e4567e89b12d3a456426614174000",
      "URN:UUID:123e4567-e89b-12d3-a456-426614174000",
      "123e-4567-e89b-12d3-a456-426614174000",
  };
  for (const char* text : refused) EXPECT_FALSE(domain::parse_uuid(text)) << text;
  EXPECT_EQ(domain::format_uuid(expected), forms[0]);
  EXPECT_TRUE(domain::parse_uuid(domain::id()));
}

TEST(DomainWords, DefaultsAreFreshTexts) {
  EXPECT_EQ(domain::active(), "ACTIVE");
  EXPECT_EQ(domain::private_(), "PRIVATE");
}

TEST_F(FixedHooks, HooksCanBeSwappedWhileOtherThreadsDrawFromThem) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> users;
  for (int i = 0; i < 4; ++i) {
    users.emplace_back([&] {
      while (!stop) {
        EXPECT_EQ(domain::id().size(), 36u);
        EXPECT_FALSE(domain::now().empty());
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    domain::set_clock_for_testing([] { return domain::TimePoint{}; });
    domain::set_random_for_testing([](std::uint8_t* out, std::size_t n) { std::fill(out, out + n, 7); });
    domain::set_clock_for_testing({});
    domain::set_random_for_testing({});
  }
  stop = true;
  for (auto& t : users) t.join();
}

}  // namespace
