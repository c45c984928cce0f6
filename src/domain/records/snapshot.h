#pragma once
// The collection as one value, the export file and the website-account
// request. The whole-collection operations declared on `Snapshot`
// (validation, import merge, the redacted copy) are the collection's rules
// and are defined in src/domain, which links this module.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/outcome.h"
#include "domain/records/ai_config.h"
#include "domain/records/capture.h"
#include "domain/records/cloud_session.h"
#include "domain/records/proposal_record.h"
#include "domain/records/records.h"

namespace domain {

struct Snapshot {
  std::uint64_t revision = 0;
  std::vector<Entity> entities;
  std::vector<Relation> relations;
  std::vector<Event> events;
  std::vector<capture::Capture> captures;
  std::vector<capture::ProposalRecord> proposals;
  std::optional<ai::AiConfig> aiConfig;
  // Held in memory only: no reader sets it and no writer writes it.
  std::optional<cloud::CloudSession> cloudSession;

  static Snapshot clone(const Snapshot& s) { return s; }

  // Checks every rule of a stored collection; nothing, or the message of the
  // first failing rule.
  static core::Check validate(const Snapshot& snapshot);

  // Adds the entities, relations and events of `incoming` to a copy of
  // `current` without changing or removing any record already there.
  static core::Outcome<Snapshot> merge(const Snapshot& current, const Snapshot& incoming);

  // The copy for a shared export: no captures, proposal records, model
  // settings, login record, SECRET records or sources of truth, fresh ids,
  // and with `mask` the PRIVATE names, tags, values, notes and all events
  // masked or removed.
  static Snapshot redacted(const Snapshot& snapshot, bool mask);

  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// The export file.
struct VarnelFile {
  std::string format;  // "tovik-varnel"
  std::uint32_t version = 0;
  Snapshot snapshot;
};

inline constexpr std::string_view varnel_format = "tovik-varnel";
inline constexpr std::uint32_t varnel_version = 1;

// The website account that a browser plug-in page sends.
struct CaptureRequest {
  std::string title;
  std::string url;
  std::optional<std::string> favicon;
  std::string identityId;
};

}  // namespace domain
