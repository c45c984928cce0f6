// The open-addressing set behind the collection checks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domain/flat_set.h"

namespace {

TEST(FlatSet, GrowsPastItsExpectedSizeAndKeepsEveryKey) {
  std::vector<std::string> keys;
  for (int i = 0; i < 5000; ++i) keys.push_back("id-" + std::to_string(i));
  domain::FlatSet<std::string_view> set;  // expects nothing: must grow many times
  for (const auto& k : keys) EXPECT_TRUE(set.insert(k));
  EXPECT_EQ(set.size(), keys.size());
  for (const auto& k : keys) {
    EXPECT_TRUE(set.contains(k));
    EXPECT_FALSE(set.insert(k));
  }
  EXPECT_FALSE(set.contains("id-5000"));
  EXPECT_FALSE(set.contains(""));
  EXPECT_TRUE(set.insert(""));
  EXPECT_TRUE(set.contains(""));
}

}  // namespace

namespace {

// Positions of a list whose elements the caller compares: equal elements at
// other positions are found again after the set has grown many times, also
// when every element has the same hash.
TEST(IndexSet, FindsEqualElementsAfterGrowingAndUnderOneHash) {
  std::vector<std::string> list;
  for (int i = 0; i < 3000; ++i) list.push_back(std::to_string(i % 1000));
  for (bool one_hash : {false, true}) {
    domain::IndexSet set;  // expects nothing: must grow many times
    auto hash = [&](const std::string& s) { return one_hash ? 7u : std::hash<std::string>{}(s); };
    for (std::uint32_t i = 0; i < list.size(); ++i) {
      bool added = set.insert(hash(list[i]), i, [&](std::uint32_t seen) { return list[seen] == list[i]; });
      EXPECT_EQ(added, i < 1000) << i;
    }
    EXPECT_EQ(set.size(), 1000u);
  }
}

}  // namespace
