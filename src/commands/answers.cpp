/*
 * Wraps a loaded or saved collection as a command answer, passing any failure through. It also
 * pulls the string items out of an optional JSON array argument, skipping items that are not
 * strings.
 */
#include "commands/answers.h"

namespace commands {

core::Outcome<Answer> snapshot_answer(core::Outcome<domain::Snapshot> snapshot) {
  if (!snapshot) return snapshot.failure();
  return Answer(std::move(*snapshot));
}

std::vector<std::string> string_items(const std::optional<json::Node>& value) {
  std::vector<std::string> items;
  if (!value || !value->is_array()) return items;
  for (json::Node item : value->elements()) {
    if (item.is_string()) items.emplace_back(item.as_string());
  }
  return items;
}

}  // namespace commands
