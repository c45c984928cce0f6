// Parses arbitrary bytes as a URL, alone and against a fixed base. Whatever
// parses must serialise to an href that parses again to the same href, and
// its origin and form data must be computable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "url/url.h"

namespace {

void check_round_trip(const url::Url& u) {
  const std::string href = u.href();
  const auto again = url::parse(href);
  if (!again || again->href() != href) std::abort();
  (void)u.origin();
  if (u.query) (void)url::form_urlencoded_parse(*u.query);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const auto u = url::parse(input)) check_round_trip(*u);

  static const url::Url base = *url::parse("http://user:pw@example.com:8080/a/b/c?q#f");
  if (const auto u = url::parse(input, &base)) check_round_trip(*u);
  static const url::Url file_base = *url::parse("file:///C:/dir/file");
  if (const auto u = url::parse(input, &file_base)) check_round_trip(*u);
  (void)url::form_urlencoded_parse(input);
  return 0;
}
