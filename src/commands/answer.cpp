#include "commands/answer.h"

#include "domain/records/snapshot_json.h"

namespace commands {

json::Value Answer::to_value() const {
  if (const auto* value = std::get_if<json::Value>(&content_)) return *value;
  return domain::to_value(std::get<domain::Snapshot>(content_));
}

void Answer::write(json::Writer& w) const {
  if (const auto* value = std::get_if<json::Value>(&content_)) {
    w.value(*value);
  } else {
    domain::write_sorted(w, std::get<domain::Snapshot>(content_));
  }
}

std::size_t Answer::size_hint() const {
  const auto* snapshot = std::get_if<domain::Snapshot>(&content_);
  if (snapshot == nullptr) return 64;
  // The same estimate as the compact snapshot writer's: sizing the buffer
  // near its final length spares the copies of doubling.
  std::size_t fields = 0;
  for (const auto& e : snapshot->entities) fields += e.fields.size();
  return 256 * snapshot->entities.size() + 192 * fields + 192 * snapshot->relations.size() +
         192 * snapshot->events.size() + 64;
}

}  // namespace commands
