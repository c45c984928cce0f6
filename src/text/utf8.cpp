/*
 * Decodes and encodes UTF-8 one scalar at a time, with `decode_at` as the single decoder that
 * validation, decoding, counting, prefixing and repair all loop over. Each loop advances by the
 * returned length, which is at least 1, so every byte is consumed once and each ill-formed subpart
 * becomes one U+FFFD. `append_utf8` is the single encoder, used by `encode` and by `repair_utf8`
 * for its replacement characters.
 */
#include "text/utf8.h"

namespace text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

Scalar decode_at(std::string_view bytes, std::size_t offset) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(offset);
  if (lead < 0x80) return {lead, 1, true};

  std::size_t need = 0;
  char32_t value = 0;
  // The allowed range of the second byte depends on the lead byte; this
  // refuses overlong forms, surrogates and values above U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  // Lead bytes C0, C1 and F5..FF fall to the else branch. Example: E2 82 AC starts with value 0x2,
  // then (0x2 << 6) | 0x02 = 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {kReplacement, 1, false};
  }

  std::size_t length = 1;
  for (std::size_t k = 0; k < need; ++k) {
    const std::size_t i = offset + length;
    // A truncated sequence: the bytes read so far form one subpart, so a trailing E2 82 returns
    // length 2.
    if (i >= bytes.size()) return {kReplacement, length, false};
    const unsigned char c = byte(i);
    // The offending byte is not counted, so the caller decodes it again as a new lead; E0 80 gives
    // two U+FFFD of length 1 each.
    if (c < low || c > high) return {kReplacement, length, false};
    value = (value << 6) | (c & 0x3F);
    ++length;
    // Only the second byte has a narrowed range; later continuation bytes take the full 80..BF.
    low = 0x80;
    high = 0xBF;
  }
  return {value, length, true};
}

bool valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    // An ASCII byte is a whole scalar: step over it without decoding.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const Scalar s = decode_at(bytes, i);
    if (!s.well_formed) return false;
    i += s.length;
  }
  return true;
}

std::u32string decode(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const Scalar s = decode_at(utf8, i);
    out.push_back(s.code_point);
    i += s.length;
  }
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string encode(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (char32_t cp : code_points) append_utf8(out, cp);
  return out;
}

std::size_t scalar_count(std::string_view utf8) {
  std::size_t count = 0;
  // The increment runs once per decode step, so each ill-formed subpart counts as one character.
  for (std::size_t i = 0; i < utf8.size(); ++count) i += decode_at(utf8, i).length;
  return count;
}

std::string_view prefix_scalars(std::string_view utf8, std::size_t count) {
  std::size_t i = 0;
  // Stops at the end of the text, so a count larger than the text returns the whole text.
  for (std::size_t n = 0; n < count && i < utf8.size(); ++n) i += decode_at(utf8, i).length;
  return utf8.substr(0, i);
}

std::string repair_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Scalar s = decode_at(bytes, i);
    if (s.well_formed) {
      // Well-formed sequences are copied byte for byte, which is why valid input comes back
      // unchanged.
      out.append(bytes.substr(i, s.length));
    } else {
      append_utf8(out, kReplacement);
    }
    i += s.length;
  }
  return out;
}

}  // namespace text
