#pragma once
// The portable copy that sync deals in, the comparison of two collections
// and the three-way merge against the baseline.
//
// Records are matched by id and compared whole (an entity with its fields
// inside it), equal exactly when their JSON forms are; there is no
// field-level merge.

#include <optional>
#include <string>
#include <vector>

#include "core/outcome.h"
#include "domain/records/snapshot.h"

namespace corvanta::sync {

// The label prefix of a merged collection that breaks a snapshot rule.
inline constexpr std::string_view validation_label_prefix = "关联或提案冲突：";
// Longest conflict label, in characters.
inline constexpr std::size_t max_label_chars = 80;

// A copy with revision 0, without model settings and login record.
domain::Snapshot portable(const domain::Snapshot& snapshot);
// The same made of a snapshot that is taken over, without copying records.
domain::Snapshot portable(domain::Snapshot&& snapshot);

// Whether the portable copies hold the same records. Each collection is
// compared as a set of records keyed by id, so two loads of one vault (whose
// record order changes with every save) are equal. "同步编码失败" when
// either cannot be written as JSON (a non-finite number built in code).
core::Outcome<bool> equal(const domain::Snapshot& a, const domain::Snapshot& b);

struct MergeResult {
  domain::Snapshot snapshot;  // portable: revision 0, no model settings, no login record
  std::vector<std::string> labels;
};

// `strategy`: none, "local" or "remote" (any other word is the caller's
// fault). Every merged collection comes out sorted by id; when the merged
// records break a snapshot rule the result is the whole local side (the
// remote side with "remote") and the labels end with the validation label.
// "同步基线编码失败", "本机同步编码失败" or "远端同步编码失败" when that
// side cannot be written as JSON.
core::Outcome<MergeResult> merge(const domain::Snapshot& base, const domain::Snapshot& local,
                                 const domain::Snapshot& remote, const std::optional<std::string>& strategy);

}  // namespace corvanta::sync
