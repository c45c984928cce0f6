#pragma once
// Small pieces shared by the command groups: record readers as plain
// functions of a json::Reader, the answer of a command that gives the
// collection, and the optional list arguments.

#include <optional>
#include <string>
#include <vector>

#include "ai/chat.h"
#include "commands/answer.h"
#include "core/outcome.h"
#include "domain/records/ai_config.h"
#include "domain/records/proposal.h"
#include "domain/records/snapshot.h"
#include "domain/records/snapshot_json.h"
#include "json/document.h"
#include "json/reader.h"
#include "json/value.h"
#include "sync/records.h"

namespace commands {

// The record readers, one overload each, for `arg_record`.
inline domain::Snapshot read_snapshot(json::Reader& r) { return domain::read_snapshot(r); }
inline domain::CaptureRequest read_capture_request(json::Reader& r) { return domain::read_capture_request(r); }
inline capture::Proposal read_proposal(json::Reader& r) { return capture::read_proposal(r); }
inline ai::AiConfig read_ai_config(json::Reader& r) { return ai::read_ai_config(r); }
inline ai::ChatRequest read_chat_request(json::Reader& r) { return ai::read_chat_request(r); }
inline corvanta::sync::Config read_sync_config(json::Reader& r) { return corvanta::sync::read_config(r); }

// The collection as the command's answer, or the message.
core::Outcome<Answer> snapshot_answer(core::Outcome<domain::Snapshot> snapshot);

// The string items of a JSON array, in order, other items skipped; the
// empty list when `value` is missing or no array.
std::vector<std::string> string_items(const std::optional<json::Node>& value);

}  // namespace commands
