#pragma once
// Checks of captures, proposal records and proposal texts.

#include <span>
#include <string_view>

#include "core/outcome.h"
#include "domain/records/capture.h"
#include "domain/records/proposal_record.h"

namespace capture {

// The due date of an event against its precision word ("day", "month",
// "year", "unknown"): "事件日期必须保留正确精度" for a wrong shape or word,
// the date message for a right shape that is no real date.
core::Check event_date(std::string_view dueAt, std::string_view precision);

// The evidence of a proposal item must be non-blank and occur, exactly as
// given, in the captured text: else "提案缺少原文依据".
core::Check evidence(std::string_view evidence, std::string_view captured_text);

// Not blank, at most `max` characters (Unicode scalar values, untrimmed),
// free of credential markers.
core::Check nonempty(std::string_view text, std::size_t max);

// The captures and proposal records of one collection: counts, ids, texts,
// dates, words, references to captures and the sizes of content and undo.
core::Check validate_records(std::span<const Capture> captures, std::span<const ProposalRecord> proposals);

// The same for any collection holding `captures` and `proposals`.
template <class Snapshot>
core::Check validate_records(const Snapshot& snapshot) {
  return validate_records(std::span<const Capture>(snapshot.captures),
                          std::span<const ProposalRecord>(snapshot.proposals));
}

}  // namespace capture
