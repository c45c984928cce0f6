#pragma once
// Hash sets with open addressing for the uniqueness and reference checks
// over a whole collection: one allocation, no node per element, so checking
// a large collection stays linear and cache-friendly. They only grow, and
// never erase.
//
// `FlatSet<Key>` keeps views (of texts that outlive the set) or other small
// keys. For texts a slot takes 16 bytes (where the text is, its length and
// part of its hash), so that the sets of a collection of 20,000 entities stay
// small enough for the processor's caches. `IndexSet` keeps the positions of
// elements of a list that the caller compares itself, 8 bytes a slot.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace domain {

namespace flat_set_detail {

// Mixes the bits so that the low bits used for the slot and the high bits
// kept as the tag both depend on all of them.
inline std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

// The slot count for `expected` keys at a load of at most three quarters.
inline std::size_t capacity_for(std::size_t expected) {
  std::size_t c = 16;
  while (c * 3 < expected * 4 + 4) c *= 2;
  return c;
}

// Moves every used slot into a new table of `capacity` slots (a power of
// two): `home(slot)` is the hash whose low bits pick where a slot belongs.
template <class Slot, class Used, class Home>
void regrow(std::vector<Slot>& slots, std::size_t& mask, std::size_t capacity, Used used, Home home) {
  std::vector<Slot> old = std::move(slots);
  slots.assign(capacity, Slot{});
  mask = capacity - 1;
  for (const Slot& s : old)
    if (used(s)) {
      std::size_t i = home(s) & mask;
      while (used(slots[i])) i = (i + 1) & mask;
      slots[i] = s;
    }
}

}  // namespace flat_set_detail

template <class Key, class Hash = std::hash<Key>>
class FlatSet {
 public:
  explicit FlatSet(std::size_t expected = 0) { rehash(flat_set_detail::capacity_for(expected)); }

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

  static std::size_t hash_of(const Key& key) {
    std::uint64_t h = flat_set_detail::mix(static_cast<std::uint64_t>(Hash{}(key)));
    return h == 0 ? 1 : static_cast<std::size_t>(h);
  }

  void rehash(std::size_t capacity) {
    flat_set_detail::regrow(
        slots_, mask_, capacity, [](const Slot& s) { return s.hash != 0; }, [](const Slot& s) { return s.hash; });
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

// Texts: a slot holds where the text is, its length and the high half of its
// hash (never 0 in a used slot). A text of 4 GiB or more, which no slot can
// describe, is kept in a short list of its own and compared there.
template <class Hash>
class FlatSet<std::string_view, Hash> {
 public:
  explicit FlatSet(std::size_t expected = 0) { rehash(flat_set_detail::capacity_for(expected)); }

  // True when the key was not there and has been added.
  bool insert(std::string_view key) {
    if (key.size() > UINT32_MAX) return insert_long(key);
    if ((size_ + 1) * 4 > slots_.size() * 3) rehash(slots_.size() * 2);
    const std::uint64_t h = hash_of(key);
    const std::size_t i = find(key, h);
    if (slots_[i].tag != 0) return false;
    slots_[i] = Slot{key.data(), static_cast<std::uint32_t>(key.size()), tag_of(h)};
    ++size_;
    return true;
  }

  bool contains(std::string_view key) const {
    if (key.size() > UINT32_MAX) {
      for (std::string_view k : long_keys_)
        if (k == key) return true;
      return false;
    }
    return slots_[find(key, hash_of(key))].tag != 0;
  }

  std::size_t size() const { return size_ + long_keys_.size(); }

  // Asks the processor to fetch the first slot that a later insert or
  // lookup of `key` looks at; changes nothing.
  void prefetch(std::string_view key) const {
    if (key.size() <= UINT32_MAX) __builtin_prefetch(&slots_[hash_of(key) & mask_]);
  }

 private:
  struct Slot {
    const char* data = nullptr;
    std::uint32_t size = 0;
    std::uint32_t tag = 0;  // 0: free
  };

  static std::uint64_t hash_of(std::string_view key) {
    return flat_set_detail::mix(static_cast<std::uint64_t>(Hash{}(key)));
  }
  static std::uint32_t tag_of(std::uint64_t h) { return static_cast<std::uint32_t>(h >> 32) | 1u; }
  // The slot that holds the key, or the free slot where it would go.
  std::size_t find(std::string_view key, std::uint64_t h) const {
    const std::uint32_t tag = tag_of(h);
    std::size_t i = h & mask_;
    while (slots_[i].tag != 0) {
      const Slot& s = slots_[i];
      if (s.tag == tag && s.size == key.size() && std::string_view(s.data, s.size) == key) return i;
      i = (i + 1) & mask_;
    }
    return i;
  }

  bool insert_long(std::string_view key) {
    for (std::string_view k : long_keys_)
      if (k == key) return false;
    long_keys_.push_back(key);
    return true;
  }

  void rehash(std::size_t capacity) {
    flat_set_detail::regrow(
        slots_, mask_, capacity, [](const Slot& s) { return s.tag != 0; },
        [](const Slot& s) { return hash_of(std::string_view(s.data, s.size)); });
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
  std::vector<std::string_view> long_keys_;
};

// Positions (below 2^32) of the elements of a list, each added with its
// hash; equality of two elements is the caller's test, given the position
// already in the set.
class IndexSet {
 public:
  explicit IndexSet(std::size_t expected = 0) { rehash(flat_set_detail::capacity_for(expected)); }

  // True when no element equal to the one at `index` (by `same(position)`,
  // asked only of positions whose hash may match) was there, and `index`
  // has been added.
  template <class Same>
  bool insert(std::uint64_t hash, std::uint32_t index, Same&& same) {
    if ((size_ + 1) * 4 > slots_.size() * 3) rehash(slots_.size() * 2);
    const std::uint64_t h = flat_set_detail::mix(hash);
    const std::uint32_t tag = static_cast<std::uint32_t>(h >> 32) | 1u;
    std::size_t i = h & mask_;
    while (slots_[i].tag != 0) {
      if (slots_[i].tag == tag && same(slots_[i].index)) return false;
      i = (i + 1) & mask_;
    }
    slots_[i] = Slot{tag, index, static_cast<std::uint32_t>(h)};
    ++size_;
    return true;
  }

  std::size_t size() const { return size_; }

 private:
  struct Slot {
    std::uint32_t tag = 0;  // 0: free
    std::uint32_t index = 0;
    std::uint32_t low = 0;  // the low half of the mixed hash, to move the slot when growing
  };

  void rehash(std::size_t capacity) {
    flat_set_detail::regrow(
        slots_, mask_, capacity, [](const Slot& s) { return s.tag != 0; }, [](const Slot& s) { return s.low; });
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

}  // namespace domain
