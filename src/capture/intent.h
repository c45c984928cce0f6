#pragma once
// Whether the user's own words ask to delete, unlink or drop a reminder, and
// whether they name the record concerned.
//
// A proposal comes from a language model, which may propose to remove things
// the user never asked to lose; these tests hold every removal to the
// captured text. Text is split into clauses at fixed punctuation; intent and
// name must stand in the same clause. Matching is plain substring search on
// lower-cased UTF-8 (no word boundaries: "delete" matches inside "deleted").

#include <string>
#include <string_view>
#include <vector>

namespace capture {

// Some clause holds a delete verb and no negation of it.
bool has_delete_intent(std::string_view text);

// The text asks to delete (as above), holds an unlink word, or holds both
// "取消" and "提醒" anywhere.
bool has_removal_intent(std::string_view text);

// Some clause with removal intent holds the target (trimmed, lower-cased), or
// one of its alphanumeric pieces of at least three characters.
bool removal_mentions(std::string_view text, std::string_view target);

// The clauses of one text with the forms and intents that the tests above
// and removal validation need, worked out once so that checking many targets
// against one text costs one pass over the text per target.
class ClauseIndex {
 public:
  struct Clause {
    std::string lowered;  // the clause lower-cased, nothing else changed
    bool delete_intent;   // has_delete_intent(lowered)
    bool removal_intent;  // has_removal_intent(lowered)
  };

  explicit ClauseIndex(std::string_view text);

  const std::vector<Clause>& clauses() const { return clauses_; }

  // removal_mentions(text, target) of the indexed text.
  bool mentions(std::string_view target) const;

 private:
  std::vector<Clause> clauses_;
};

// The clauses of a text, split at the ten clause separators; the separators
// belong to no clause, and empty clauses are kept.
std::vector<std::string_view> split_clauses(std::string_view text);

// The needle of a target: trimmed of white space at both ends, then
// lower-cased by the full Unicode mapping.
std::string fold_name(std::string_view name);

// The needle split at every character that is neither alphabetic nor
// numeric; only pieces of at least three characters.
std::vector<std::string_view> name_pieces(std::string_view needle);

}  // namespace capture
