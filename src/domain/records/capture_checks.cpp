// Checks of captures, proposal records and proposal texts.

#include "domain/records/capture_checks.h"

#include <string>
#include <unordered_set>

#include "domain/records/guards.h"
#include "domain/records/ids.h"
#include "json/record_form.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace capture {

namespace {

// Shared by every failing branch of event_date, including an unknown precision word, so callers
// cannot tell shape errors apart by message.
constexpr const char* kPrecisionMessage = "事件日期必须保留正确精度";
constexpr const char* kTextMessage = "提案内容缺失或过长";
// kMaxRecords applies to each list separately, so 20000 captures plus 20000 proposals pass; the
// byte limits apply to the compact JSON text of the content and of the undo record.
constexpr std::size_t kMaxRecords = 20000;
constexpr std::size_t kMaxContentBytes = 100000;
constexpr std::size_t kMaxUndoBytes = 524288;

bool is_status(std::string_view s) { return s == "PENDING" || s == "CONFIRMED" || s == "DISMISSED"; }

bool is_input_type(std::string_view s) { return s == "text" || s == "clipboard" || s == "voice"; }

// Only the attribute values of created and updated entities are walked; relations, events and
// removals are not checked here.
bool writable(const Proposal& p) {
  for (const auto* list : {&p.entitiesToCreate, &p.entitiesToUpdate})
    for (const auto& item : *list)
      for (const auto& m : item.attributes)
        if (!json::form::writable(m.value)) return false;
  return true;
}

bool writable(const ChangeRecords& c) {
  for (const auto& e : c.entities)
    for (const auto& f : e.fields)
      if (!json::form::writable(f.value)) return false;
  return true;
}

}  // namespace

// A month such as "2024-02" is checked as the date "2024-02-01"; "2024-13" passes the length test
// but fails domain::date, so it returns the date message rather than the precision message.
core::Check event_date(std::string_view dueAt, std::string_view precision) {
  if (precision == "day") {
    if (dueAt.size() != 10) return kPrecisionMessage;
    return domain::date(dueAt);
  }
  if (precision == "month") {
    if (dueAt.size() != 7) return kPrecisionMessage;
    return domain::date(std::string(dueAt) + "-01");
  }
  if (precision == "year") {
    if (dueAt.size() != 4) return kPrecisionMessage;
    // Without this loop "20a4" would still fail inside domain::date, but with the date message;
    // the loop makes a non-digit year give the precision message.
    for (char c : dueAt)
      if (c < '0' || c > '9') return kPrecisionMessage;
    return domain::date(std::string(dueAt) + "-01-01");
  }
  if (precision == "unknown") {
    if (!dueAt.empty()) return kPrecisionMessage;
    return std::nullopt;
  }
  return kPrecisionMessage;
}

core::Check evidence(std::string_view evidence, std::string_view captured_text) {
  if (text::is_blank(evidence)) return "提案缺少原文依据";
  // A plain substring search, byte-exact and case-sensitive, so a trimmed or reworded quote fails.
  if (captured_text.find(evidence) == std::string_view::npos) return "提案缺少原文依据";
  return std::nullopt;
}

core::Check nonempty(std::string_view value, std::size_t max) {
  if (text::is_blank(value)) return kTextMessage;
  if (text::scalar_count(value) > max) return kTextMessage;
  return domain::reject_credential(value);
}

core::Check validate_records(std::span<const Capture> captures, std::span<const ProposalRecord> proposals) {
  if (captures.size() > kMaxRecords || proposals.size() > kMaxRecords) return "捕获或提案数量超过限制";

  // seen holds views into the ids of the given spans, which outlive this call; because captures
  // and proposals share it, a proposal whose id equals a capture id is rejected.
  std::unordered_set<std::string_view> seen;
  std::unordered_set<std::string_view> capture_ids;
  seen.reserve(captures.size() + proposals.size());
  capture_ids.reserve(captures.size());

  for (const Capture& c : captures) {
    if (auto m = nonempty(c.id, 200)) return m;
    if (auto m = nonempty(c.rawText, 10000)) return m;
    if (auto m = domain::date(c.timestamp)) return m;
    if (!seen.insert(c.id).second) return "无效捕获记录";
    if (!is_input_type(c.inputType)) return "无效捕获记录";
    if (!is_status(c.status)) return "无效捕获记录";
    capture_ids.insert(c.id);
  }

  // All captures are indexed before any proposal is checked, so a proposal may refer to a capture
  // anywhere in the list.
  for (const ProposalRecord& p : proposals) {
    if (auto m = nonempty(p.id, 200)) return m;
    if (auto m = nonempty(p.provider, 200)) return m;
    if (auto m = domain::date(p.createdAt)) return m;
    if (!seen.insert(p.id).second) return "无效提案记录";
    if (!capture_ids.contains(p.captureId)) return "无效提案记录";
    if (!is_status(p.status)) return "无效提案记录";
    if (!writable(p.content)) return "提案格式无效";
    if (write_compact(p.content).size() > kMaxContentBytes) return "提案内容过长";
    if (p.undo) {
      if (!writable(p.undo->before) || !writable(p.undo->after)) return "变更过大，无法保留撤销记录，请拆分输入";
      if (write_compact(*p.undo).size() > kMaxUndoBytes) return "变更过大，无法保留撤销记录，请拆分输入";
    }
  }
  return std::nullopt;
}

}  // namespace capture
