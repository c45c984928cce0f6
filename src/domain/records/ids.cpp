/*
 * Makes and reads the record model's ids and times: random version-4 UUIDs, RFC 3339 UTC
 * timestamps, and checks of calendar dates and date-times. current_time and random_bytes copy
 * their hook under hooks_mutex and call the copy after releasing the lock. A hook may therefore
 * call the set_*_for_testing functions itself, and a concurrent swap cannot destroy a function
 * while it runs. Text is read in layers: digits reads fixed-width numbers, read_calendar_date and
 * read_date_time check shape and ranges, and date and parse_time build on them.
 */
#include "domain/records/ids.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace domain {

namespace {

std::mutex hooks_mutex;
std::function<TimePoint()> clock_hook;
std::function<void(std::uint8_t*, std::size_t)> random_hook;

// Loops because getrandom may return fewer bytes than asked; EINTR retries, and any other error
// aborts.
void os_random(std::uint8_t* out, std::size_t size) {
  while (size > 0) {
    const ssize_t got = getrandom(out, size, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      // No randomness means no keys, nonces or ids can be made safely.
      std::abort();
    }
    out += got;
    size -= static_cast<std::size_t>(got);
  }
}

// Reads exactly count decimal digits; value is partly written on failure, so callers use it only
// when true is returned. For "2024-05-01", digits(text, 5, 2, m) gives 5.
bool digits(std::string_view text, std::size_t from, std::size_t count, int& value) {
  if (from + count > text.size()) return false;
  value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

bool leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1 to 12, which read_calendar_date checks before calling this; 2024 is a leap year
// so February gives 29, while 1900 is not and gives 28.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap_year(year) ? 29 : kDays[month - 1];
}

// "YYYY-MM-DD" at the start of `text`, naming a day that exists.
bool read_calendar_date(std::string_view text, int& year, int& month, int& day) {
  // Only the first ten characters are examined, so text may follow; date() adds the size-10 test
  // for a bare date.
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return false;
  if (!digits(text, 0, 4, year) || !digits(text, 5, 2, month) || !digits(text, 8, 2, day)) return false;
  return month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month);
}

struct DateTime {
  int year, month, day, hour, minute, second;
  std::int64_t nanos;           // sub-second part, first nine digits
  std::int64_t offset_seconds;  // local time minus UTC
};

std::optional<DateTime> read_date_time(std::string_view text) {
  DateTime t{};
  if (!read_calendar_date(text, t.year, t.month, t.day)) return std::nullopt;
  if (text.size() < 19) return std::nullopt;
  if (text[10] != 'T' && text[10] != 't' && text[10] != ' ') return std::nullopt;
  if (text[13] != ':' || text[16] != ':') return std::nullopt;
  if (!digits(text, 11, 2, t.hour) || !digits(text, 14, 2, t.minute) || !digits(text, 17, 2, t.second))
    return std::nullopt;
  // Second 60 is admitted as a leap second; parse_time then adds 60 seconds, landing on the first
  // second of the next minute.
  if (t.hour > 23 || t.minute > 59 || t.second > 60) return std::nullopt;

  std::size_t i = 19;
  if (i < text.size() && text[i] == '.') {
    ++i;
    const std::size_t start = i;
    int kept = 0;
    // Digits past the ninth are consumed but not kept; ".5" leaves kept 1 and nanos 5, and the
    // padding loop multiplies by 10 eight times to reach 500000000.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      if (kept < 9) {
        t.nanos = t.nanos * 10 + (text[i] - '0');
        ++kept;
      }
      ++i;
    }
    if (i == start) return std::nullopt;
    for (; kept < 9; ++kept) t.nanos *= 10;
  }

  if (i >= text.size()) return std::nullopt;
  if (text[i] == 'Z' || text[i] == 'z') {
    return i + 1 == text.size() ? std::optional<DateTime>(t) : std::nullopt;
  }
  if (text[i] != '+' && text[i] != '-') return std::nullopt;
  int hours = 0, minutes = 0;
  // The offset must end the text exactly; the size test comes first, so the index reads after it
  // stay in bounds.
  if (text.size() != i + 6 || text[i + 3] != ':' || !digits(text, i + 1, 2, hours) ||
      !digits(text, i + 4, 2, minutes) || hours > 23 || minutes > 59)
    return std::nullopt;
  // Stored as local time minus UTC: "+05:30" gives 19800, which parse_time subtracts to reach UTC.
  t.offset_seconds = (text[i] == '-' ? -1 : 1) * (hours * 3600 + minutes * 60);
  return t;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<Uuid> read_hex_uuid(std::string_view text, bool hyphenated) {
  Uuid out{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (hyphenated && (i == 8 || i == 13 || i == 18 || i == 23)) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    const int v = hex_value(text[i]);
    if (v < 0) return std::nullopt;
    // n counts hex digits only, so byte n/2 takes the high nibble on even n and the low nibble on
    // odd n; out starts zeroed, so OR sets each nibble once.
    out[n / 2] = static_cast<std::uint8_t>(out[n / 2] | (n % 2 == 0 ? v << 4 : v));
    ++n;
  }
  return n == 32 ? std::optional<Uuid>(out) : std::nullopt;
}

void append_two_digits(std::string& out, unsigned value) {
  out.push_back(static_cast<char>('0' + value / 10));
  out.push_back(static_cast<char>('0' + value % 10));
}

}  // namespace

TimePoint current_time() {
  std::function<TimePoint()> hook;
  {
    std::lock_guard lock(hooks_mutex);
    hook = clock_hook;
  }
  if (hook) return hook();
  return std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
}

void random_bytes(std::uint8_t* out, std::size_t size) {
  std::function<void(std::uint8_t*, std::size_t)> hook;
  {
    std::lock_guard lock(hooks_mutex);
    hook = random_hook;
  }
  if (hook) {
    hook(out, size);
  } else {
    os_random(out, size);
  }
}

void set_clock_for_testing(std::function<TimePoint()> clock) {
  std::lock_guard lock(hooks_mutex);
  clock_hook = std::move(clock);
}

void set_random_for_testing(std::function<void(std::uint8_t*, std::size_t)> random) {
  std::lock_guard lock(hooks_mutex);
  random_hook = std::move(random);
}

std::string format_uuid(const Uuid& uuid) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[uuid[i] >> 4]);
    out.push_back(kHex[uuid[i] & 0x0F]);
  }
  return out;
}

std::optional<Uuid> parse_uuid(std::string_view text) {
  if (text.size() == 32) return read_hex_uuid(text, false);
  if (text.size() == 36) return read_hex_uuid(text, true);
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') return read_hex_uuid(text.substr(1, 36), true);
  constexpr std::string_view kUrn = "urn:uuid:";
  if (text.size() == kUrn.size() + 36 && text.substr(0, kUrn.size()) == kUrn)
    return read_hex_uuid(text.substr(kUrn.size()), true);
  return std::nullopt;
}

std::string id() {
  Uuid bytes;
  random_bytes(bytes.data(), bytes.size());
  // The high nibble of byte 6 becomes 4 and the top two bits of byte 8 become 10, so the text
  // shows '4' at index 14 and one of 8, 9, a, b at index 19.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 9562 variant
  return format_uuid(bytes);
}

std::string format_time(TimePoint time) {
  using namespace std::chrono;
  // floor, not truncation, keeps in_day non-negative for instants before 1970, so hours, minutes
  // and seconds stay in range.
  const auto day = floor<days>(time);
  const year_month_day ymd{sys_days(day)};
  const nanoseconds in_day = time - day;
  const auto secs = duration_cast<seconds>(in_day);
  const std::int64_t nanos = (in_day - secs).count();
  const std::int64_t s = secs.count();

  std::string out;
  out.reserve(35);
  const int y = static_cast<int>(ymd.year());
  // Years are padded to four digits, and a negative year gets a leading minus; year 987 prints as
  // "0987".
  if (y < 0) out.push_back('-');
  const std::string year = std::to_string(y < 0 ? -y : y);
  out.append(year.size() < 4 ? 4 - year.size() : 0, '0');
  out += year;
  out.push_back('-');
  append_two_digits(out, static_cast<unsigned>(ymd.month()));
  out.push_back('-');
  append_two_digits(out, static_cast<unsigned>(ymd.day()));
  out.push_back('T');
  append_two_digits(out, static_cast<unsigned>(s / 3600));
  out.push_back(':');
  append_two_digits(out, static_cast<unsigned>(s / 60 % 60));
  out.push_back(':');
  append_two_digits(out, static_cast<unsigned>(s % 60));
  if (nanos != 0) {
    std::string fraction = std::to_string(nanos);
    fraction.insert(0, 9 - fraction.size(), '0');
    // The fraction is cut to 3 or 6 digits only when the dropped digits are zero: 120000000 ns
    // prints ".120", 120500000 ns prints ".120500", and 120500001 ns keeps all nine.
    if (nanos % 1000000 == 0) {
      fraction.resize(3);
    } else if (nanos % 1000 == 0) {
      fraction.resize(6);
    }
    out.push_back('.');
    out += fraction;
  }
  out += "+00:00";
  return out;
}

std::optional<TimePoint> parse_time(std::string_view text) {
  const auto t = read_date_time(text);
  if (!t) return std::nullopt;
  using namespace std::chrono;
  const sys_days day{year{t->year} / month{static_cast<unsigned>(t->month)} /
                     std::chrono::day{static_cast<unsigned>(t->day)}};
  // A leap second of 60 adds one more second here. Only the scaling to nanoseconds and the
  // addition of the fraction are checked for overflow, which bounds the result to the range of
  // TimePoint.
  const std::int64_t seconds_since_epoch = static_cast<std::int64_t>(day.time_since_epoch().count()) * 86400 +
                                           t->hour * 3600 + t->minute * 60 + t->second - t->offset_seconds;
  std::int64_t scaled;
  std::int64_t total;
  if (__builtin_mul_overflow(seconds_since_epoch, std::int64_t{1000000000}, &scaled) ||
      __builtin_add_overflow(scaled, t->nanos, &total))
    return std::nullopt;
  return TimePoint(nanoseconds(total));
}

std::string now() { return format_time(current_time()); }

core::Check date(std::string_view text) {
  int year = 0, month = 0, day = 0;
  // A bare date must be exactly ten characters; longer text goes to the date-time reader, which
  // needs a time and an offset.
  if (text.size() == 10 && read_calendar_date(text, year, month, day)) return std::nullopt;
  if (read_date_time(text)) return std::nullopt;
  return std::string(kDateMessage);
}

std::string active() { return "ACTIVE"; }

std::string private_() { return "PRIVATE"; }

}  // namespace domain
