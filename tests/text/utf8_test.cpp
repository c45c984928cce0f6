#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, ValidationAcceptsWellFormedAndRefusesIllFormed) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\xC3\xA9", true},                  // é
      {"\xE4\xB8\xAD\xE6\x96\x87", true},  // 中文
      {"\xF0\x9F\x98\x80", true},          // U+1F600
      {"\xF4\x8F\xBF\xBF", true},          // U+10FFFF
      {std::string("a\0b", 3), true},      // NUL is a character
      {"\x80", false},                     // lone continuation byte
      {"\xC3", false},                     // truncated
      {"\xC0\xAF", false},                 // overlong "/"
      {"\xE0\x80\xAF", false},             // overlong three-byte form
      {"\xED\xA0\x80", false},             // surrogate U+D800
      {"\xF4\x90\x80\x80", false},         // above U+10FFFF
      {"\xF5\x80\x80\x80", false},         // invalid lead byte
      {"\xFF", false},
      {"ok\xE4\xB8", false},  // truncated at the end
  };
  for (const Case& c : cases) EXPECT_EQ(text::valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

TEST(Utf8, DecodingReplacesEachMaximalIllFormedSubpart) {
  // "\xE4\xB8" is one truncated sequence (one U+FFFD); "\x80" another; a
  // lead byte followed by a non-continuation byte loses only itself.
  EXPECT_EQ(text::decode("a\xE4\xB8"
                         "b\x80"
                         "c\xC3(d"),
            U"a\uFFFDb\uFFFDc\uFFFD(d");
  EXPECT_EQ(text::decode("\xF0\x9F\x98\x80\xED\xA0\x80"), U"\U0001F600\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(text::repair_utf8("ok\xFF!"), "ok\xEF\xBF\xBD!");
  EXPECT_EQ(text::repair_utf8("\xE4\xB8\xAD"), "\xE4\xB8\xAD");
}

TEST(Utf8, EncodingRoundTripsAndReplacesNonScalars) {
  const std::u32string points = U"a\u00E9\u4E2D\U0001F600";
  EXPECT_EQ(text::decode(text::encode(points)), points);
  std::string out;
  text::append_utf8(out, 0xD800);
  text::append_utf8(out, 0x110000);
  EXPECT_EQ(out, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8, CountsAndCutsCharactersNotBytes) {
  const std::string mixed = "a\xE4\xB8\xAD\xF0\x9F\x98\x80z";  // a 中 😀 z
  EXPECT_EQ(text::scalar_count(mixed), 4u);
  EXPECT_EQ(text::scalar_count(""), 0u);
  EXPECT_EQ(text::prefix_scalars(mixed, 2), "a\xE4\xB8\xAD");
  EXPECT_EQ(text::prefix_scalars(mixed, 3), "a\xE4\xB8\xAD\xF0\x9F\x98\x80");
  EXPECT_EQ(text::prefix_scalars(mixed, 100), mixed);
  EXPECT_EQ(text::prefix_scalars(mixed, 0), "");
}

}  // namespace
