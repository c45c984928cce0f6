#include "text/unicode.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <cstdlib>
#include <vector>

#include "text/utf8.h"

namespace text {

bool is_white_space(char32_t cp) {
  if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_WHITE_SPACE);
}

bool is_alphabetic(char32_t cp) { return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC); }

bool is_numeric(char32_t cp) {
  switch (u_charType(static_cast<UChar32>(cp))) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER: return true;
    default: return false;
  }
}

std::string_view trim(std::string_view utf8) {
  std::size_t begin = 0;
  while (begin < utf8.size()) {
    const Scalar s = decode_at(utf8, begin);
    if (!s.well_formed || !is_white_space(s.code_point)) break;
    begin += s.length;
  }
  // From the end, step back over continuation bytes to the lead byte of the
  // last character. A lead byte always starts a new character in forward
  // decoding too, so this agrees with reading the text from the start.
  std::size_t end = utf8.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80) --start;
    const Scalar s = decode_at(utf8, start);
    if (!s.well_formed || start + s.length != end || !is_white_space(s.code_point)) break;
    end = start;
  }
  return utf8.substr(begin, end - begin);
}

bool is_blank(std::string_view utf8) { return trim(utf8).empty(); }

std::string to_lower(std::string_view utf8) {
  std::vector<UChar> source;
  source.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const Scalar s = decode_at(utf8, i);
    i += s.length;
    const char32_t cp = s.code_point;
    if (cp >= 0x10000) {
      source.push_back(static_cast<UChar>(0xD800 + ((cp - 0x10000) >> 10)));
      source.push_back(static_cast<UChar>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      source.push_back(static_cast<UChar>(cp));
    }
  }
  if (source.empty()) return {};

  // Lower-casing can grow a text (U+0130 becomes two code points); ICU
  // reports the size it needs when the first buffer is too small.
  std::vector<UChar> lowered(source.size() + 16);
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = u_strToLower(lowered.data(), static_cast<int32_t>(lowered.size()), source.data(),
                                static_cast<int32_t>(source.size()), "", &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    lowered.resize(static_cast<std::size_t>(length));
    status = U_ZERO_ERROR;
    length = u_strToLower(lowered.data(), static_cast<int32_t>(lowered.size()), source.data(),
                          static_cast<int32_t>(source.size()), "", &status);
  }
  // Valid UTF-16 in and a big enough buffer: ICU cannot fail here.
  if (U_FAILURE(status)) std::abort();

  std::string out;
  out.reserve(static_cast<std::size_t>(length));
  for (int32_t i = 0; i < length; ++i) {
    char32_t unit = lowered[static_cast<std::size_t>(i)];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length) {
      const char32_t next = lowered[static_cast<std::size_t>(i) + 1];
      if (next >= 0xDC00 && next <= 0xDFFF) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
        ++i;
      }
    }
    append_utf8(out, unit);
  }
  return out;
}

}  // namespace text
