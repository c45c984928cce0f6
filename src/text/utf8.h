#pragma once
// UTF-8 text: validation, decoding to code points, encoding and counting.
//
// `valid_utf8` is the one check of outside bytes. The other functions accept
// any bytes and never fail: an ill-formed sequence is read as one U+FFFD
// REPLACEMENT CHARACTER per maximal ill-formed subpart (the usual
// "substitution of maximal subparts" practice), so callers that have already
// validated their text get exact results and others get defined ones.

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// True when `bytes` is well-formed UTF-8: shortest forms only, no surrogate
// code points (U+D800..U+DFFF), nothing above U+10FFFF.
bool valid_utf8(std::string_view bytes);

// One decoded step: the code point (U+FFFD for an ill-formed subpart) and
// the number of bytes it took (at least 1).
struct Scalar {
  char32_t code_point;
  std::size_t length;
  bool well_formed;
};

// Decodes the code point that starts at `offset`; `offset` must be below
// `bytes.size()`.
Scalar decode_at(std::string_view bytes, std::size_t offset);

// All code points of the text, in order.
std::u32string decode(std::string_view utf8);

// Appends the UTF-8 form of `code_point`; surrogates and values above
// U+10FFFF are written as U+FFFD.
void append_utf8(std::string& out, char32_t code_point);
std::string encode(std::u32string_view code_points);

// Number of Unicode scalar values (characters) of the text.
std::size_t scalar_count(std::string_view utf8);

// The first `count` characters of the text (the whole text when it has
// fewer), cut at a character boundary.
std::string_view prefix_scalars(std::string_view utf8, std::size_t count);

// The bytes with every ill-formed subpart replaced by U+FFFD; valid UTF-8
// comes back unchanged. This is the "UTF-8 decode without failure" of web
// form data.
std::string repair_utf8(std::string_view bytes);

}  // namespace text
