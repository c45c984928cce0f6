// The capture commands: storing a captured text, staging, revising,
// confirming and undoing proposals, dismissing a capture, and the website
// account sent by a browser plug-in page.
#include <optional>
#include <string>
#include <string_view>

#include "capture/confirm.h"
#include "capture/revert.h"
#include "capture/review.h"
#include "capture/text_capture.h"
#include "capture/website_account.h"
#include "commands/answers.h"
#include "commands/arg.h"
#include "commands/table.h"
#include "vault/vault_service.h"

namespace commands {
namespace {

// An earlier failure passes through unchanged; otherwise the collection is saved with an empty id
// list, and the saved collection becomes the answer.
core::Outcome<Answer> save(vault::VaultService& vault, core::Outcome<domain::Snapshot> changed) {
  if (!changed) return changed.failure();
  return snapshot_answer(vault.save(std::move(*changed), {}));
}

// The commit's collection and its unlink_ids are handed to save together, in a single call.
core::Outcome<Answer> save_commit(vault::VaultService& vault, core::Outcome<capture::Commit> commit) {
  if (!commit) return commit.failure();
  return snapshot_answer(vault.save(std::move(commit->snapshot), commit->unlink_ids));
}

// The member's text when it is a string; nothing when it is missing or of
// another type.
std::optional<std::string_view> string_member(json::Node args, std::string_view key) {
  std::optional<json::Node> value = member(args, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->as_string();
}

core::Outcome<Answer> begin_text_capture(Context& context, json::Node args) {
  // The text and input type are checked before the vault is loaded, so bad input fails without
  // reading the collection; the new capture is then appended and the whole collection saved.
  auto text = arg<std::string>(args, "text");
  if (!text) return text.failure();
  // inputType is optional: a missing or non-string value counts as absent and becomes "text".
  auto record = capture::text_capture(*text, string_member(args, "inputType"));
  if (!record) return record.failure();
  auto snapshot = context.vault().load();
  if (!snapshot) return snapshot.failure();
  snapshot->captures.push_back(std::move(*record));
  return save(context.vault(), std::move(snapshot));
}

// Records activity, loads, and saves only a newly created account; an
// account that already links the origin with the identity is answered as
// loaded.
core::Outcome<Answer> capture_website_account(Context& context, json::Node args) {
  auto request = arg_record(args, "request", read_capture_request);
  if (!request) return request.failure();
  vault::VaultService& vault = context.vault();
  // touch runs before load, so a locked vault fails before the collection is read.
  if (core::Check locked = vault.touch()) return core::fail(*locked);
  auto snapshot = vault.load();
  if (!snapshot) return snapshot.failure();
  auto captured =
      capture::record_website_account(std::move(*snapshot), request->title, request->url, request->identityId);
  if (!captured) return captured.failure();
  if (!captured->created) return Answer(std::move(captured->snapshot));
  return snapshot_answer(vault.save(std::move(captured->snapshot), {}));
}

core::Outcome<Answer> stage_proposal(Context& context, json::Node args) {
  auto capture_id = arg<std::string>(args, "captureId");
  if (!capture_id) return capture_id.failure();
  auto content = arg_record(args, "content", read_proposal);
  if (!content) return content.failure();
  auto snapshot = context.vault().load();
  if (!snapshot) return snapshot.failure();
  // The provider's message counts only after every other check has passed.
  auto provider = arg<std::string>(args, "provider");
  // The provider goes in as an Outcome, so a missing or non-string provider is judged inside
  // stage, after its other checks.
  return save(context.vault(), capture::stage(*snapshot, *capture_id, std::move(*content), provider));
}

core::Outcome<Answer> revise_proposal(Context& context, json::Node args) {
  auto proposal_id = arg<std::string>(args, "proposalId");
  if (!proposal_id) return proposal_id.failure();
  auto content = arg_record(args, "content", read_proposal);
  if (!content) return content.failure();
  auto snapshot = context.vault().load();
  if (!snapshot) return snapshot.failure();
  return save(context.vault(), capture::revise(*snapshot, *proposal_id, *content));
}

core::Outcome<Answer> confirm_proposal(Context& context, json::Node args) {
  // The collection is loaded before any argument is read.
  auto snapshot = context.vault().load();
  if (!snapshot) return snapshot.failure();
  auto proposal_id = arg<std::string>(args, "proposalId");
  if (!proposal_id) return proposal_id.failure();
  // A proposal that is already confirmed is answered with the current collection, without reading
  // content or saving, so a repeated confirm with stale or missing content still succeeds.
  if (capture::already_confirmed(*snapshot, *proposal_id)) return Answer(std::move(*snapshot));
  auto content = arg_record(args, "content", read_proposal);
  if (!content) return content.failure();
  return save_commit(context.vault(), capture::confirm(*snapshot, *proposal_id, *content));
}

core::Outcome<Answer> undo_proposal(Context& context, json::Node args) {
  // As in confirm, the load comes before proposalId is read, so a failing load is reported even
  // when the argument is missing.
  auto snapshot = context.vault().load();
  if (!snapshot) return snapshot.failure();
  auto proposal_id = arg<std::string>(args, "proposalId");
  if (!proposal_id) return proposal_id.failure();
  return save_commit(context.vault(), capture::undo(*snapshot, *proposal_id));
}

core::Outcome<Answer> dismiss_capture(Context& context, json::Node args) {
  auto capture_id = arg<std::string>(args, "captureId");
  if (!capture_id) return capture_id.failure();
  auto snapshot = context.vault().load();
  if (!snapshot) return snapshot.failure();
  return save(context.vault(), capture::dismiss(*snapshot, *capture_id));
}

}  // namespace

// Registers the seven capture handlers under the command names that requests use.
void add_capture_commands(Table& table) {
  table.emplace("begin_text_capture", begin_text_capture);
  table.emplace("capture_website_account", capture_website_account);
  table.emplace("stage_proposal", stage_proposal);
  table.emplace("revise_proposal", revise_proposal);
  table.emplace("confirm_proposal", confirm_proposal);
  table.emplace("undo_proposal", undo_proposal);
  table.emplace("dismiss_capture", dismiss_capture);
}

}  // namespace commands
