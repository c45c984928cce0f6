// The capture commands: storing a captured text, staging, revising,
// confirming and undoing proposals, dismissing a capture, and the website
// account sent by a browser plug-in page.
#include <optional>
#include <string>
#include <string_view>

#include "capture/confirm.h"
#include "capture/review.h"
#include "capture/revert.h"
#include "commands/answers.h"
#include "commands/arg.h"
#include "commands/table.h"
#include "domain/records/guards.h"
#include "domain/records/ids.h"
#include "text/unicode.h"
#include "text/utf8.h"
#include "vault/vault_service.h"

namespace commands {
namespace {

inline constexpr std::size_t max_capture_characters = 10000;

core::Outcome<Answer> save(vault::VaultService& vault, core::Outcome<domain::Snapshot> changed) {
  if (!changed) return changed.failure();
  return snapshot_answer(vault.save(std::move(*changed), {}));
}

core::Outcome<Answer> save_commit(vault::VaultService& vault, core::Outcome<capture::Commit> commit) {
  if (!commit) return commit.failure();
  return snapshot_answer(vault.save(std::move(commit->snapshot), commit->unlink_ids));
}

// "clipboard", "voice" or "text" when the member is a string; "text" when
// it is missing or of another type.
core::Outcome<std::string> input_type(json::Node args) {
  std::optional<json::Node> value = member(args, "inputType");
  if (!value || !value->is_string()) return std::string("text");
  std::string_view type = value->as_string();
  if (type != "clipboard" && type != "voice" && type != "text") return core::fail("输入来源无效");
  return std::string(type);
}

core::Outcome<Answer> begin_text_capture(Context& context, json::Node args) {
  auto text = arg<std::string>(args, "text");
  if (!text) return text.failure();
  // The length counts the text as sent, surrounding white space included.
  if (text::is_blank(*text) || text::scalar_count(*text) > max_capture_characters) {
    return core::fail("请输入 1–10000 字的记忆");
  }
  if (core::Check credential = domain::reject_credential(*text)) return core::fail(*credential);
  auto type = input_type(args);
  if (!type) return type.failure();
  auto snapshot = context.vault().load();
  if (!snapshot) return snapshot.failure();
  snapshot->captures.push_back(capture::Capture{
      domain::id(), std::string(text::trim(*text)), std::move(*type), domain::now(), "PENDING"});
  return save(context.vault(), std::move(snapshot));
}

core::Outcome<Answer> capture_website_account(Context& context, json::Node args) {
  auto request = arg_record(args, "request", read_capture_request);
  if (!request) return request.failure();
  auto captured = context.vault().capture(request->title, request->url, request->identityId);
  if (!captured) return captured.failure();
  return Answer(std::move(captured->snapshot));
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
  if (capture::already_confirmed(*snapshot, *proposal_id)) return Answer(std::move(*snapshot));
  auto content = arg_record(args, "content", read_proposal);
  if (!content) return content.failure();
  return save_commit(context.vault(), capture::confirm(*snapshot, *proposal_id, *content));
}

core::Outcome<Answer> undo_proposal(Context& context, json::Node args) {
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
