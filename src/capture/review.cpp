// Staging, revising and dismissing: the review steps that keep proposal
// records and captures in their lifecycle.

#include "capture/review.h"

#include <utility>

#include "capture/apply.h"
#include "capture/staging.h"
#include "domain/records/ids.h"

namespace capture {

namespace {

// Returned by every step whose capture is no longer "PENDING".
constexpr const char* kCaptureHandled = "原文已处理";

const Capture* pending_capture(const domain::Snapshot& snapshot, std::string_view id) {
  for (const Capture& c : snapshot.captures)
    if (c.id == id && c.status == "PENDING") return &c;
  return nullptr;
}

// Affects only PENDING records; confirmed and dismissed ones keep their status.
void dismiss_pending_records(domain::Snapshot& snapshot, std::string_view capture_id) {
  for (ProposalRecord& p : snapshot.proposals)
    if (p.captureId == capture_id && p.status == "PENDING") p.status = "DISMISSED";
}

}  // namespace

// Steps run on the loaded snapshot first: the version stamp changes only `content`, and the trial
// apply is discarded except for its failure. Only then is the copy made and changed.
core::Outcome<domain::Snapshot> stage(const domain::Snapshot& snapshot, std::string_view capture_id, Proposal content,
                                      const core::Outcome<std::string>& provider) {
  const Capture* capture = pending_capture(snapshot, capture_id);
  if (!capture) return core::fail(kCaptureHandled);
  if (auto m = stage_versions(snapshot.entities, content)) return core::fail(*m);
  // The trial is done on the stamped content, so a version mismatch fails before any apply rule is
  // reached.
  if (auto trial = apply_proposal(snapshot, *capture, content); !trial) return trial.failure();

  domain::Snapshot next = domain::Snapshot::clone(snapshot);
  dismiss_pending_records(next, capture_id);
  std::string id = domain::id();
  // Checked after the copy and the new id, so a bad provider is reported only once every content
  // check has passed.
  if (!provider) return provider.failure();

  ProposalRecord record;
  record.id = std::move(id);
  record.captureId = std::string(capture_id);
  record.status = "PENDING";
  record.content = std::move(content);
  record.provider = *provider;
  record.createdAt = domain::now();
  // This is the value `guard_staged` later demands of the loaded revision before any removal may
  // be confirmed or revised.
  record.baseRevision = snapshot.revision + 1;
  next.proposals.push_back(std::move(record));
  return next;
}

core::Outcome<domain::Snapshot> revise(const domain::Snapshot& snapshot, std::string_view proposal_id,
                                       const Proposal& content) {
  const ProposalRecord* record = nullptr;
  for (const ProposalRecord& p : snapshot.proposals)
    if (p.id == proposal_id && p.status == "PENDING") {
      record = &p;
      break;
    }
  if (!record) return core::fail("提案已处理");
  const Capture* capture = pending_capture(snapshot, record->captureId);
  if (!capture) return core::fail(kCaptureHandled);
  // The guard runs before the trial so that added targets or changed versions fail with the
  // guard's message. The content is stored without being re-stamped.
  if (auto m = guard_staged(snapshot, *record, content)) return core::fail(*m);
  if (auto trial = apply_proposal(snapshot, *capture, content); !trial) return trial.failure();

  domain::Snapshot next = domain::Snapshot::clone(snapshot);
  // Finds the same record that was found above, now in the copy.
  for (ProposalRecord& p : next.proposals)
    if (p.id == proposal_id && p.status == "PENDING") {
      p.content = content;
      p.baseRevision = snapshot.revision + 1;
      break;
    }
  return next;
}

core::Outcome<domain::Snapshot> dismiss(const domain::Snapshot& snapshot, std::string_view capture_id) {
  // Fails for a capture that is missing or already handled, and leaves the snapshot unchanged.
  if (!pending_capture(snapshot, capture_id)) return core::fail(kCaptureHandled);
  domain::Snapshot next = domain::Snapshot::clone(snapshot);
  for (Capture& c : next.captures)
    if (c.id == capture_id && c.status == "PENDING") {
      c.status = "DISMISSED";
      break;
    }
  dismiss_pending_records(next, capture_id);
  return next;
}

bool already_confirmed(const domain::Snapshot& snapshot, std::string_view proposal_id) {
  for (const ProposalRecord& p : snapshot.proposals)
    if (p.id == proposal_id && p.status == "CONFIRMED") return true;
  return false;
}

}  // namespace capture
