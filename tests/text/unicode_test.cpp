#include "text/unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Unicode, TrimRemovesWhiteSpaceOfEveryKindAtBothEnds) {
  struct Case {
    std::string input, trimmed;
  };
  const Case cases[] = {
      {"  a b  ", "a b"},
      {"\t\n\r\v\f a \n", "a"},
      {"\u3000\u4E2D\u6587\u3000", "\u4E2D\u6587"},  // ideographic space
      {"\u00A0x\u00A0", "x"},                        // no-break space
      {"\u2028\u2029\u0085\u1680\u2003x\u202F\u205F", "x"},
      {"\u200Bx\u200B", "\u200Bx\u200B"},  // zero width space is not White_Space
      {"\uFEFFx", "\uFEFFx"},              // nor is the byte order mark
      {"", ""},
      {" \u3000 ", ""},
      {"\xFF ", "\xFF"},  // an ill-formed byte is not white space
      {" x\xE3\x80 \u3000", "x\xE3\x80"},
      {"\x80\x80\x80\u3000", "\x80\x80\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(text::trim(c.input), c.trimmed) << c.input;
}

TEST(Unicode, BlankMeansOnlyWhiteSpace) {
  EXPECT_TRUE(text::is_blank(""));
  EXPECT_TRUE(text::is_blank(" \u3000\u00A0\t"));
  EXPECT_FALSE(text::is_blank(" . "));
  EXPECT_FALSE(text::is_blank("\u200B"));
}

TEST(Unicode, LowerCaseIsFullMappingNotFolding) {
  struct Case {
    std::string input, lowered;
  };
  const Case cases[] = {
      {"API_Key", "api_key"},
      {"\uFF21\uFF22", "\uFF41\uFF42"},              // full-width Ａ Ｂ
      {"\u212A", "k"},                               // Kelvin sign
      {"\u0130", "i\u0307"},                         // İ becomes two code points
      {"\u00DF", "\u00DF"},                          // ß has no lower-case change (folding would give "ss")
      {"\u1E9E", "\u00DF"},                          // capital sharp s
      {"\u03A3\u0391\u03A3", "\u03C3\u03B1\u03C2"},  // final sigma in the root locale
      {"\U00010400", "\U00010428"},                  // Deseret, outside the BMP
      {"\u4E2D\u6587", "\u4E2D\u6587"},
      {"", ""},
      {"A\xFF", "a\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(text::to_lower(c.input), c.lowered) << c.input;
}

TEST(Unicode, AlphabeticAndNumericProperties) {
  struct Case {
    char32_t cp;
    bool alphabetic, numeric;
  };
  const Case cases[] = {
      {U'a', true, false},      {U'Z', true, false},       {U'\u5BC6', true, false},  // 密
      {U'\u00E9', true, false}, {U'\u2160', true, true},   // Ⅰ roman numeral (Nl, also Alphabetic)
      {U'7', false, true},      {U'\u0663', false, true},  // Arabic-Indic three (Nd)
      {U'\u00B2', false, true}, {U'\u00BD', false, true},  // superscript two, one half (No)
      {U'\uFF11', false, true},                            // full-width one
      {U'_', false, false},     {U'-', false, false},      {U' ', false, false},
      {U'.', false, false},     {U'\u3000', false, false}, {U'\uFFFD', false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::is_alphabetic(c.cp), c.alphabetic) << std::hex << static_cast<unsigned>(c.cp);
    EXPECT_EQ(text::is_numeric(c.cp), c.numeric) << std::hex << static_cast<unsigned>(c.cp);
  }
}

}  // namespace
