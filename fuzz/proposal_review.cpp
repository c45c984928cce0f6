// The review road of a captured text, driven by arbitrary bytes read as
// [capture text, proposal content]: the content is staged for the capture in
// a small fixed collection, revised, confirmed and undone, saving in between
// as the vault would. Any step may refuse; what must hold is that a confirm
// that saved can be undone at once, and that the undo brings back every
// entity, relation and event as it stood before the confirm.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "capture/confirm.h"
#include "capture/revert.h"
#include "capture/review.h"
#include "json/reader.h"
#include "support/collection.h"

namespace {

struct Input {
  std::string text;
  capture::Proposal content;
};

const capture::ProposalRecord* pending_record(const domain::Snapshot& s) {
  for (const capture::ProposalRecord& p : s.proposals)
    if (p.captureId == collection::kCapture && p.status == "PENDING") return &p;
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto input = json::read_document(bytes, [](json::Reader& r) {
    Input in;
    r.begin_array();
    if (!r.next_element()) throw json::Error("text expected");
    in.text = r.string();
    if (!r.next_element()) throw json::Error("content expected");
    in.content = capture::read_proposal(r);
    if (r.next_element()) throw json::Error("two elements expected");
    return in;
  });
  if (!input) return 0;

  const domain::Snapshot loaded = collection::capture_snapshot(input->text);
  (void)capture::dismiss(loaded, collection::kCapture);
  auto staged = capture::stage(loaded, collection::kCapture, input->content, std::string("fuzz"));
  if (!staged) return 0;
  auto s1 = collection::save(loaded, std::move(*staged));
  if (!s1) return 0;
  const capture::ProposalRecord* record = pending_record(*s1);
  if (record == nullptr) __builtin_trap();

  (void)capture::revise(*s1, record->id, input->content);
  auto commit = capture::confirm(*s1, record->id, record->content);
  if (!commit) return 0;
  auto s2 = collection::save(*s1, std::move(commit->snapshot), commit->unlink_ids);
  if (!s2) return 0;

  auto reverted = capture::undo(*s2, record->id);
  if (!reverted) __builtin_trap();
  auto s3 = collection::save(*s2, std::move(reverted->snapshot), reverted->unlink_ids);
  if (!s3) __builtin_trap();
  if (!(collection::by_id(s3->entities) == collection::by_id(s1->entities)) ||
      !(collection::by_id(s3->relations) == collection::by_id(s1->relations)) ||
      !(collection::by_id(s3->events) == collection::by_id(s1->events)))
    __builtin_trap();
  if (pending_record(*s3) == nullptr) __builtin_trap();
  return 0;
}
