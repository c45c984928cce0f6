#pragma once
// Percent-encode sets of URLs and the encoding of one code point.

#include <string>

namespace url {

// Each set contains the one before it in this list (except that the
// special-query set adds "'" to the query set and the path set adds "?",
// "`", "{" and "}" to the query set); every set contains the C0 controls and
// everything above U+007E.
enum class EncodeSet {
  C0Control,
  Fragment,      // + space " < > `
  Query,         // C0 + space " # < >
  SpecialQuery,  // query + '
  Path,          // query + ? ` { }
  Userinfo,      // path + / : ; = @ [ \ ] ^ |
  Component,     // userinfo + $ % & + ,
};

bool in_encode_set(char32_t code_point, EncodeSet set);

// Appends the code point: as its UTF-8 bytes written "%XX" (upper-case hex)
// when it is in `set`, otherwise as UTF-8.
void percent_encode(std::string& out, char32_t code_point, EncodeSet set);

}  // namespace url
