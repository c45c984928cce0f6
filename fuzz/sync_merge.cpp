// Fuzzes the three-way merge and the sync state reader.
//
// Input: a JSON list of three snapshots [base, local, remote], or a sync
// state. The merge must answer for any readable collections, keep every
// merged collection sorted by id, keep labels within 80 characters, give a
// valid result whenever both sides are valid, and merge three equal sides to
// the same records without a label. A state that reads must write back to
// text that reads as the same state.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "domain/records/snapshot_json.h"
#include "json/reader.h"
#include "sync/merge.h"
#include "sync/records.h"
#include "text/utf8.h"

namespace {

namespace sync = corvanta::sync;

template <class List>
bool sorted_by_id(const List& list) {
  return std::is_sorted(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
}

void check_merge(const domain::Snapshot& base, const domain::Snapshot& local, const domain::Snapshot& remote) {
  const bool sides_valid = !domain::Snapshot::validate(local) && !domain::Snapshot::validate(remote);
  for (const char* word : {"", "local", "remote"}) {
    std::optional<std::string> strategy;
    if (*word) strategy = word;
    auto result = sync::merge(base, local, remote, strategy);
    if (!result.ok()) __builtin_trap();
    const domain::Snapshot& m = result->snapshot;
    if (m.revision != 0 || m.aiConfig || m.cloudSession) __builtin_trap();
    for (const std::string& label : result->labels) {
      if (!label.starts_with(sync::validation_label_prefix) && text::scalar_count(label) > sync::max_label_chars)
        __builtin_trap();
    }
    bool fell_back = !result->labels.empty() && result->labels.back().starts_with(sync::validation_label_prefix);
    if (!fell_back && !(sorted_by_id(m.entities) && sorted_by_id(m.relations) && sorted_by_id(m.events) &&
                        sorted_by_id(m.captures) && sorted_by_id(m.proposals)))
      __builtin_trap();
    if (sides_valid && domain::Snapshot::validate(m)) __builtin_trap();
  }
  auto same = sync::merge(local, local, local, std::nullopt);
  if (!same.ok() || (!same->labels.empty() && !same->labels.back().starts_with(sync::validation_label_prefix)))
    __builtin_trap();
  auto eq = sync::equal(same->snapshot, local);
  if (!domain::Snapshot::validate(local) && (!eq.ok() || !*eq)) __builtin_trap();
  auto ab = sync::equal(local, remote);
  auto ba = sync::equal(remote, local);
  if (!ab.ok() || !ba.ok() || *ab != *ba) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  auto sides = json::read_document(bytes, [](json::Reader& r) {
    std::vector<domain::Snapshot> out;
    r.begin_array();
    while (r.next_element()) {
      if (out.size() == 3) throw json::Error("three snapshots expected");
      out.push_back(domain::read_snapshot(r));
    }
    if (out.size() != 3) throw json::Error("three snapshots expected");
    return out;
  });
  if (sides) check_merge((*sides)[0], (*sides)[1], (*sides)[2]);

  if (auto state = sync::read_state(bytes)) {
    auto again = sync::read_state(sync::write_compact(*state));
    if (!again || !(*again == *state)) __builtin_trap();
  }
  return 0;
}
