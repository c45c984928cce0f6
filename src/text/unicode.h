#pragma once
// Unicode character properties and case mapping of UTF-8 text (ICU).
//
// Inputs are expected to be valid UTF-8 (see text/utf8.h); ill-formed bytes
// are read as U+FFFD, which is neither white space, alphabetic nor numeric,
// and is written as U+FFFD by `to_lower`.

#include <string>
#include <string_view>

namespace text {

// The Unicode White_Space property (space, tab, line breaks, NBSP, U+3000
// ideographic space, U+2028, ...).
bool is_white_space(char32_t code_point);

// The Unicode Alphabetic property.
bool is_alphabetic(char32_t code_point);

// General category Nd, Nl or No (decimal digits, letter numbers such as
// Roman numerals, other numbers such as superscripts and fractions).
bool is_numeric(char32_t code_point);

// The text without White_Space characters at both ends.
std::string_view trim(std::string_view utf8);

// True when the text is empty after `trim`.
bool is_blank(std::string_view utf8);

// Full Unicode lower-case mapping with the root locale (not case folding):
// one character may become several, "İ" becomes "i̇", the Kelvin sign
// becomes "k", full-width "Ａ" becomes "ａ".
std::string to_lower(std::string_view utf8);

}  // namespace text
