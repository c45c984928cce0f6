// Deletion intent in the captured text: clauses, negations, unlink and
// reminder wording, and naming a target.

#include "capture/intent.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace capture;

struct TextCase {
  const char* text;
  bool expected;
};

TEST(DeleteIntent, VerbsNegationsAndClauses) {
  const TextCase cases[] = {
      {"删除 Gmail 账号", true},
      {"不要删除 Gmail", false},  // negated phrase 不要删
      {"别 删除 Gmail", false},   // compact clause holds 别删除
      {"暂时不删除这个", false},  // 不 followed by 删除
      {"这个账号别忘了", false},  // 忘 alone is no delete verb
      {"先不移除这张卡", false},
      {"请勿删掉", false},
      {"不能忘掉它", false},
      {"不用删去备注", false},
      {"不想 删 掉", false},  // white space gone in the compact clause
      {"忘掉旧号码", true},
      {"移除旧卡", true},
      {"Please delete the old card", true},
      {"PLEASE DELETE THE OLD CARD", true},
      {"Don\u2019t delete the old card", false},  // curly apostrophe folds to '
      {"don't  delete", true},                    // two spaces: the phrase is not there
      {"never remove it", false},
      {"do not forget the card", false},
      {"never forget", false},
      // Substrings: no word boundaries.
      {"the deleted card", true},
      {"undelete", true},
      {"removal of the card", false},
      {"forgotten card", false},
      // Negation covers only its own clause.
      {"不要删除邮箱，删除旧卡", true},
      {"删除旧卡。不要删除邮箱", true},
      {"不要删除邮箱\n删除旧卡", true},
      {"不要删除邮箱！删除旧卡", true},
      {"不要删除邮箱; delete card", true},
      // 、 : . and carriage return do not split.
      {"删除A、不要删除B", false},
      {"删除A：不要删除B", false},
      {"删除A. 不要删除B", false},
      {"删除A\r不要删除B", false},
      {"", false},
      {"，，，", false},
  };
  for (const TextCase& c : cases) EXPECT_EQ(has_delete_intent(c.text), c.expected) << c.text;
}

TEST(RemovalIntent, DeleteUnlinkOrCancelledReminder) {
  const TextCase cases[] = {
      {"解绑手机号", true},       {"取消提醒", true},
      {"提醒我取消订阅", true},  // both words anywhere, either order
      {"取消订阅", false},        {"Disconnect the card", true},
      {"UNLINK it", true},        {"不要解绑", true},  // unlink words have no negated forms
      {"不再关联这个邮箱", true}, {"删除旧卡", true},
      {"不要删除旧卡", false},    {"", false},
  };
  for (const TextCase& c : cases) EXPECT_EQ(has_removal_intent(c.text), c.expected) << c.text;
}

TEST(RemovalMentions, WholeNeedleOrLongPiecesInAnIntentClause) {
  struct Case {
    const char* target;
    const char* text;
    bool expected;
  };
  const Case cases[] = {
      {"  Gmail 主邮箱 ", "删除 gmail", true},  // piece gmail
      {"  Gmail 主邮箱 ", "解绑主邮箱", true},  // piece 主邮箱 has 3 characters
      {"  Gmail 主邮箱 ", "删除邮箱", false},
      {"  Gmail 主邮箱 ", "删除。Gmail 主邮箱", false},  // intent and name in different clauses
      {"  Gmail 主邮箱 ", "不要删除 Gmail 主邮箱", false},
      {"  Gmail 主邮箱 ", "把 GMAIL 主邮箱 和旧号解绑", true},
      {"QQ", "删除qq", true},                       // the whole needle has no minimum length
      {"QQ 邮箱", "删除qq", false},                 // both pieces are shorter than 3
      {"Old-Card#2024", "remove card 2024", true},  // pieces split at - and #
      {"Old-Card#2024", "remove old", true},
      {"Old-Card#2024", "remove ca", false},
      {"旧手机号", "取消提醒，旧手机号", false},  // 取消 and 提醒 in another clause
      {"旧手机号", "取消旧手机号的提醒", true},
  };
  for (const Case& c : cases) EXPECT_EQ(removal_mentions(c.text, c.target), c.expected) << c.target << " / " << c.text;
}

TEST(ClauseSplitting, SeparatorsBelongToNoClause) {
  const std::vector<std::string_view> got = split_clauses("a,b\xEF\xBC\x8C\xE3\x80\x82;c!");
  const std::vector<std::string_view> want{"a", "b", "", "", "c", ""};
  EXPECT_EQ(got, want);
  EXPECT_EQ(split_clauses("no separator").size(), 1u);
}

}  // namespace
