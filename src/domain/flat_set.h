#pragma once
// A hash set with open addressing for the uniqueness and reference checks
// over a whole collection: one allocation, no node per element, so checking
// a large collection stays linear and cache-friendly. The keys are views (of
// texts that outlive the set); it only grows, and never erases.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace domain {

template <class Key, class Hash = std::hash<Key>>
class FlatSet {
 public:
  explicit FlatSet(std::size_t expected = 0) { rehash(capacity_for(expected)); }

  // True when the key was not there and has been added.
  bool insert(const Key& key) {
    if ((size_ + 1) * 4 > slots_.size() * 3) rehash(slots_.size() * 2);
    std::size_t h = hash_of(key);
    std::size_t i = h & mask_;
    while (slots_[i].hash != 0) {
      if (slots_[i].hash == h && slots_[i].key == key) return false;
      i = (i + 1) & mask_;
    }
    slots_[i] = Slot{key, h};
    ++size_;
    return true;
  }

  bool contains(const Key& key) const {
    std::size_t h = hash_of(key);
    std::size_t i = h & mask_;
    while (slots_[i].hash != 0) {
      if (slots_[i].hash == h && slots_[i].key == key) return true;
      i = (i + 1) & mask_;
    }
    return false;
  }

  std::size_t size() const { return size_; }

 private:
  // A slot is free while its hash is 0; hash_of never answers 0.
  struct Slot {
    Key key{};
    std::size_t hash = 0;
  };

  static std::size_t capacity_for(std::size_t expected) {
    std::size_t c = 16;
    while (c * 3 < expected * 4 + 4) c *= 2;
    return c;
  }

  std::size_t hash_of(const Key& key) const {
    // Mix the bits so that the low bits used for the slot depend on all.
    std::uint64_t h = static_cast<std::uint64_t>(Hash{}(key));
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h == 0 ? 1 : static_cast<std::size_t>(h);
  }

  void rehash(std::size_t capacity) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    size_ = 0;
    for (const Slot& s : old)
      if (s.hash != 0) {
        std::size_t i = s.hash & mask_;
        while (slots_[i].hash != 0) i = (i + 1) & mask_;
        slots_[i] = s;
        ++size_;
      }
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

}  // namespace domain
