// Deletion intent in the captured text: clause splitting, the word lists and
// the three tests.

#include "capture/intent.h"

#include <array>

#include "text/unicode.h"
#include "text/utf8.h"

namespace capture {

namespace {

// Matched as substrings of the normalised clause, so "deleted" or "removing" also count.
constexpr std::array<std::string_view, 8> kDeleteVerbs{"删除", "删掉",   "删去",   "移除",
                                                       "忘掉", "delete", "remove", "forget"};

// Any of these anywhere in a clause cancels its delete intent, even when another verb in the same
// clause is not negated.
constexpr std::array<std::string_view, 16> kNegatedPhrases{
    "不要删",       "别删",          "不能删",       "不想删",       "不用删",        "不要移除",
    "不要忘",       "do not delete", "don't delete", "never delete", "do not remove", "don't remove",
    "never remove", "do not forget", "don't forget", "never forget"};

// negated_forms joins each prefix with each stem: 10 prefixes times 7 stems give 70 forms. They
// are matched after white space is removed, so "不要 删除" is caught as "不要删除". The lone "不" prefix
// makes any "不删" or "不忘" cancel the clause.
constexpr std::array<std::string_view, 10> kNegationPrefixes{"不要", "别", "不能", "不想", "不用",
                                                             "请勿", "勿", "不",   "暂不", "先不"};

constexpr std::array<std::string_view, 7> kNegatedStems{"删除", "删掉", "删去", "删", "移除", "忘掉", "忘"};

// Any of these in the text gives removal intent without a delete verb.
constexpr std::array<std::string_view, 8> kUnlinkWords{"解绑",     "解除",     "去掉",   "清空",
                                                       "不再绑定", "不再关联", "unlink", "disconnect"};

// Newline, ASCII ! , ; ? with their fullwidth forms, and the ideographic full stop. The ASCII full
// stop is not among them, so "delete a. keep b" stays one clause.
bool is_separator(char32_t cp) {
  switch (cp) {
    case U'\n':
    case U'!':
    case U',':
    case U';':
    case U'?':
    case U'\uFF01':
    case U'\uFF0C':
    case U'\uFF1B':
    case U'\uFF1F':
    case U'\u3002': return true;
    default: return false;
  }
}

// An empty needle is found in any text.
bool contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

template <std::size_t N>
bool contains_any(std::string_view haystack, const std::array<std::string_view, N>& words) {
  for (std::string_view w : words)
    if (contains(haystack, w)) return true;
  return false;
}

// Every negation prefix immediately followed by every negated stem.
const std::vector<std::string>& negated_forms() {
  // A function-local static, built once on first use.
  static const std::vector<std::string> forms = [] {
    std::vector<std::string> out;
    out.reserve(kNegationPrefixes.size() * kNegatedStems.size());
    for (std::string_view prefix : kNegationPrefixes)
      for (std::string_view stem : kNegatedStems) out.push_back(std::string(prefix) + std::string(stem));
    return out;
  }();
  return forms;
}

// Lower-cased, with U+2019 RIGHT SINGLE QUOTATION MARK written as "'".
std::string normalise(std::string_view clause) {
  std::string lowered = text::to_lower(clause);
  // The UTF-8 bytes of U+2019, so a typographic apostrophe, as in "don’t delete", still matches
  // the negated phrases.
  constexpr std::string_view kRightQuote = "\xE2\x80\x99";
  std::string out;
  out.reserve(lowered.size());
  for (std::size_t i = 0; i < lowered.size();) {
    if (lowered.compare(i, kRightQuote.size(), kRightQuote) == 0) {
      out += '\'';
      i += kRightQuote.size();
    } else {
      out += lowered[i++];
    }
  }
  return out;
}

// Without any White_Space character.
std::string compact(std::string_view normalised) {
  std::string out;
  out.reserve(normalised.size());
  for (std::size_t i = 0; i < normalised.size();) {
    const text::Scalar s = text::decode_at(normalised, i);
    // Malformed bytes are always kept; only well-formed white space is dropped.
    if (!(s.well_formed && text::is_white_space(s.code_point))) out.append(normalised, i, s.length);
    i += s.length;
  }
  return out;
}

bool clause_has_delete_intent(std::string_view clause) {
  const std::string normalised = normalise(clause);
  // A clause needs a verb first. It must then pass the spaced English phrases on the normalised
  // text, and then the Chinese forms on the compacted text.
  if (!contains_any(normalised, kDeleteVerbs)) return false;
  if (contains_any(normalised, kNegatedPhrases)) return false;
  const std::string squeezed = compact(normalised);
  for (const std::string& form : negated_forms())
    if (contains(squeezed, form)) return false;
  return true;
}

bool is_ascii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

std::vector<std::string_view> split_clauses(std::string_view text) {
  std::vector<std::string_view> clauses;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    const text::Scalar s = text::decode_at(text, i);
    // Malformed bytes never split. A trailing separator leaves a final empty clause: "a,b," gives
    // "a", "b" and "".
    if (s.well_formed && is_separator(s.code_point)) {
      clauses.push_back(text.substr(start, i - start));
      start = i + s.length;
    }
    i += s.length;
  }
  clauses.push_back(text.substr(start));
  return clauses;
}

std::string fold_name(std::string_view name) {
  const std::string_view trimmed = text::trim(name);
  if (is_ascii(trimmed)) {
    // The full lower-case mapping of ASCII is A-Z to a-z and nothing else.
    std::string out(trimmed);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  return text::to_lower(trimmed);
}

std::vector<std::string_view> name_pieces(std::string_view needle) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  std::size_t chars = 0;
  auto close = [&](std::size_t end) {
    // Length counts code points, not bytes. Example: "my-aws-key" gives "aws" and "key"; "my" has
    // two characters and is dropped.
    if (chars >= 3) pieces.push_back(needle.substr(start, end - start));
    chars = 0;
  };
  for (std::size_t i = 0; i < needle.size();) {
    const text::Scalar s = text::decode_at(needle, i);
    const bool alphanumeric = s.well_formed && (text::is_alphabetic(s.code_point) || text::is_numeric(s.code_point));
    if (alphanumeric) {
      ++chars;
    } else {
      close(i);
      start = i + s.length;
    }
    i += s.length;
  }
  close(needle.size());
  return pieces;
}

// Each clause is normalised inside clause_has_delete_intent, so the text need not be lowered
// first.
bool has_delete_intent(std::string_view text) {
  for (std::string_view clause : split_clauses(text))
    if (clause_has_delete_intent(clause)) return true;
  return false;
}

bool has_removal_intent(std::string_view text) {
  const std::string lowered = text::to_lower(text);
  if (has_delete_intent(lowered)) return true;
  if (contains_any(lowered, kUnlinkWords)) return true;
  // Both words may stand anywhere in the given text; "取消" without "提醒" gives no intent.
  if (contains(lowered, "取消")) return contains(lowered, "提醒");
  return false;
}

bool removal_mentions(std::string_view text, std::string_view target) { return ClauseIndex(text).mentions(target); }

ClauseIndex::ClauseIndex(std::string_view text) {
  for (std::string_view clause : split_clauses(text)) {
    // Each clause is tested on its own, so the flags hold per clause. A clause holds no separator,
    // so the tests' own splitting leaves it whole.
    std::string lowered = text::to_lower(clause);
    const bool deleting = has_delete_intent(lowered);
    const bool removing = has_removal_intent(lowered);
    clauses_.push_back(Clause{std::move(lowered), deleting, removing});
  }
}

bool ClauseIndex::mentions(std::string_view target) const {
  // Folded the same way as the clauses are lowered, so case does not block a match. Trimming drops
  // only white space at the target's ends.
  const std::string needle = fold_name(target);
  std::vector<std::string_view> pieces;
  bool pieces_known = false;
  for (const Clause& clause : clauses_) {
    if (!clause.removal_intent) continue;
    if (contains(clause.lowered, needle)) return true;
    // Pieces are worked out at most once per call, and only when some removal clause lacks the
    // whole needle.
    if (!pieces_known) {
      pieces = name_pieces(needle);
      pieces_known = true;
    }
    for (std::string_view piece : pieces)
      if (contains(clause.lowered, piece)) return true;
  }
  return false;
}

}  // namespace capture
