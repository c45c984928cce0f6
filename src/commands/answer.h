#pragma once
// What a command answers: a generic value, or the collection itself.
//
// The collection is kept as its records and written straight into the reply
// in sorted key order at every depth, the same text as writing the generic
// value that `domain::to_value` builds, without building that tree first
// (at tens of thousands of entities the tree costs more than the writing).

#include <string>
#include <utility>
#include <variant>

#include "domain/records/snapshot.h"
#include "json/value.h"
#include "json/writer.h"

namespace commands {

class Answer {
 public:
  Answer(json::Value value) : content_(std::move(value)) {}
  Answer(domain::Snapshot snapshot) : content_(std::move(snapshot)) {}

  // The answer as a generic value.
  json::Value to_value() const;

  // Compact text with sorted keys: json::write_compact(to_value()).
  void write(json::Writer& w) const;

  // A size near the compact text's length, for reserving the reply buffer.
  std::size_t size_hint() const;

 private:
  std::variant<json::Value, domain::Snapshot> content_;
};

}  // namespace commands
