/*
 * Checks a typed, pasted or spoken text and turns it into a new "PENDING" capture record. The
 * checks run in a fixed order: first length, then credentials, then input source.
 */
#include "capture/text_capture.h"

#include <string>

#include "domain/records/guards.h"
#include "domain/records/ids.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace capture {
namespace {

constexpr std::size_t max_capture_characters = 10000;

}  // namespace

core::Outcome<Capture> text_capture(std::string_view text, std::optional<std::string_view> input_type) {
  // Length is counted in Unicode scalars of the untrimmed text. For example, 9,999 characters with
  // a space on each side give 10,001 and fail, even though the stored trimmed text would fit.
  if (text::is_blank(text) || text::scalar_count(text) > max_capture_characters)
    return core::fail("请输入 1–10000 字的记忆");
  if (core::Check credential = domain::reject_credential(text)) return core::fail(*credential);
  std::string_view type = input_type.value_or("text");
  if (type != "clipboard" && type != "voice" && type != "text") return core::fail("输入来源无效");
  return Capture{domain::id(), std::string(text::trim(text)), std::string(type), domain::now(), "PENDING"};
}

}  // namespace capture
