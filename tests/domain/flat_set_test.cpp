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
