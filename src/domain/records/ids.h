#pragma once
// Record ids, times, dates and the default words of the record model, with
// the random source and the clock they draw on.
//
// Everything here is safe to call from any thread. Randomness comes from the
// operating system (getrandom); a failing random source is an internal fault
// and ends the process. Tests may replace the clock and the random source.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/outcome.h"

namespace domain {

// Nanosecond instants of the system clock (UTC).
using TimePoint = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;
using Uuid = std::array<std::uint8_t, 16>;

inline constexpr const char* kDateMessage = "日期必须为 YYYY-MM-DD 或 RFC3339";

// A new random version-4 UUID in hyphenated lower-case form (36 characters).
std::string id();

// The current time as RFC 3339 text in UTC with the offset "+00:00"
// (see `format_time`).
std::string now();

// Nothing when `text` is a calendar date "YYYY-MM-DD" that exists (exactly
// four-digit year, two-digit month and day) or an RFC 3339 date-time with an
// offset ("Z" or ±HH:MM, optional fraction of a second); otherwise the date
// message.
core::Check date(std::string_view text);

// The default entity status "ACTIVE".
std::string active();
// The default privacy "PRIVATE". (Named with a trailing underscore because
// `private` is a C++ keyword.)
std::string private_();

// The current time of the clock in use.
TimePoint current_time();

// Fills `out` with `size` bytes from the random source in use.
void random_bytes(std::uint8_t* out, std::size_t size);

// Writes an instant as "YYYY-MM-DDTHH:MM:SS[.fff|.ffffff|.fffffffff]+00:00":
// no fraction when the sub-second part is zero, otherwise the fewest of 3,
// 6 or 9 digits that show it exactly.
std::string format_time(TimePoint time);

// Reads an RFC 3339 date-time: "YYYY-MM-DD", "T" (or "t" or a space),
// "HH:MM:SS", an optional fraction of any length (digits past the ninth are
// dropped), then "Z"/"z" or ±HH:MM. A leap second ":60" reads as the start of
// the next second. Answers the instant, or nothing when the text is not of
// that form, names an impossible date or time, or lies outside the
// nanosecond range of `TimePoint` (about the years 1678 to 2261).
std::optional<TimePoint> parse_time(std::string_view text);

// Reads a UUID in hyphenated ("8-4-4-4-12"), bare 32-digit, braced
// ("{...}") or URN ("urn:uuid:...") form, with hexadecimal digits of either
// case. Any version and variant is accepted.
std::optional<Uuid> parse_uuid(std::string_view text);

// The hyphenated lower-case form of 16 bytes.
std::string format_uuid(const Uuid& uuid);

// Test hooks. An empty function restores the system clock / the operating
// system's random source. Safe to call while other threads use them.
void set_clock_for_testing(std::function<TimePoint()> clock);
void set_random_for_testing(std::function<void(std::uint8_t*, std::size_t)> random);

}  // namespace domain
