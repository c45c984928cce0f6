#pragma once
// The capture record of a text that the user typed, pasted or spoke, before
// any proposal is made for it.

#include <optional>
#include <string_view>

#include "core/outcome.h"
#include "domain/records/capture.h"

namespace capture {

// A new "PENDING" capture of `text`, trimmed, with a new id and the current
// time. The text must be 1 to 10,000 characters, counted as sent with its
// surrounding white space ("请输入 1–10000 字的记忆"), and must not look like
// a credential; then `input_type` must be "text", "clipboard" or "voice"
// ("输入来源无效"); none stands for "text".
core::Outcome<Capture> text_capture(std::string_view text, std::optional<std::string_view> input_type);

}  // namespace capture
