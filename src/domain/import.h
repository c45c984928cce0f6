#pragma once
// Reading an export file for its preview and its import.

#include <cstddef>
#include <string_view>

#include "core/outcome.h"
#include "domain/records/snapshot.h"

namespace domain {

// The largest export file that is read.
inline constexpr std::size_t max_import_bytes = 32u * 1024u * 1024u;

// The file's snapshot once it has passed validation, or one message.
core::Outcome<Snapshot> parse_import(std::string_view text);

// What an import would bring, counted against the current collection. Each
// imported record counts at most once; ids are compared byte for byte.
struct ImportCounts {
  std::size_t entityCount = 0;
  std::size_t relationCount = 0;
  std::size_t eventCount = 0;
  // Imported entities whose id some current entity has.
  std::size_t duplicateEntityCount = 0;
  // Imported events whose id some current event has.
  std::size_t duplicateEventCount = 0;
  // Imported relations with the id, or the source, type and target, of some
  // current relation.
  std::size_t duplicateRelationCount = 0;
};

ImportCounts count_import(const Snapshot& current, const Snapshot& imported);

}  // namespace domain
