/*
 * Looks up headers by name in a request's header list, ignoring ASCII case, and cuts a request
 * target at its first "?".
 */
#include "http/request.h"

namespace http {
namespace {

bool equal_ascii_caseless(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    // Only A to Z are folded; other bytes, including those at or above 0x80, must match exactly.
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

const std::string* first_header(const std::vector<Header>& headers, std::string_view name) {
  for (const Header& h : headers) {
    if (equal_ascii_caseless(h.name, name)) return &h.value;
  }
  return nullptr;
}

std::size_t header_count(const std::vector<Header>& headers, std::string_view name) {
  std::size_t count = 0;
  for (const Header& h : headers) {
    if (equal_ascii_caseless(h.name, name)) ++count;
  }
  return count;
}

// When there is no "?", find returns npos and the whole target is kept.
std::string_view path_of(std::string_view target) { return target.substr(0, target.find('?')); }

}  // namespace http
