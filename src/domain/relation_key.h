#pragma once
// The (source, type, target) key of a relation for hash sets. It views the
// relation's texts, so the relation must outlive the key.

#include <cstddef>
#include <functional>
#include <string_view>

#include "domain/records/records.h"

namespace domain {

struct RelationKey {
  std::string_view source;
  std::string_view type;
  std::string_view target;

  static RelationKey of(const Relation& r) { return RelationKey{r.sourceId, r.type, r.targetId}; }
  friend bool operator==(const RelationKey&, const RelationKey&) = default;
};

struct RelationKeyHash {
  std::size_t operator()(const RelationKey& k) const {
    std::hash<std::string_view> h;
    std::size_t seed = h(k.source);
    seed ^= h(k.type) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
    seed ^= h(k.target) + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
    return seed;
  }
};

}  // namespace domain
