#include "json/value.h"

#include <algorithm>

namespace json {

namespace {

// First member whose key is not less than `key` (byte order).
template <class Members>
auto lower_bound_key(Members& members, std::string_view key) {
  return std::lower_bound(members.begin(), members.end(), key,
                          [](const Member& m, std::string_view k) { return std::string_view(m.key) < k; });
}

}  // namespace

void Object::set(std::string key, Value value) {
  auto it = lower_bound_key(members_, key);
  if (it != members_.end() && it->key == key) {
    it->value = std::move(value);
    return;
  }
  members_.insert(it, Member{std::move(key), std::move(value)});
}

const Value* Object::find(std::string_view key) const {
  auto it = lower_bound_key(members_, key);
  if (it != members_.end() && it->key == key) return &it->value;
  return nullptr;
}

Value* Object::find(std::string_view key) {
  auto it = lower_bound_key(members_, key);
  if (it != members_.end() && it->key == key) return &it->value;
  return nullptr;
}

bool Object::erase(std::string_view key) {
  auto it = lower_bound_key(members_, key);
  if (it == members_.end() || it->key != key) return false;
  members_.erase(it);
  return true;
}

Object Object::from_unsorted(std::vector<Member> members) {
  Object out;
  // Common case: members already strictly ascending (written by our own
  // writer from a Value, or built in order). Keep them as they are.
  bool ascending = true;
  for (std::size_t i = 1; i < members.size(); ++i) {
    if (!(members[i - 1].key < members[i].key)) {
      ascending = false;
      break;
    }
  }
  if (ascending) {
    out.members_ = std::move(members);
    return out;
  }
  // A stable sort keeps repeated keys in the order given, so the last one of
  // each run is the value given last. Records have few keys: insertion sort
  // needs no buffer.
  if (members.size() <= 32) {
    for (std::size_t i = 1; i < members.size(); ++i) {
      if (!(members[i].key < members[i - 1].key)) continue;
      Member moving = std::move(members[i]);
      std::size_t j = i;
      while (j > 0 && moving.key < members[j - 1].key) {
        members[j] = std::move(members[j - 1]);
        --j;
      }
      members[j] = std::move(moving);
    }
  } else {
    std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.key < b.key; });
  }
  std::size_t kept = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i + 1 < members.size() && members[i + 1].key == members[i].key) continue;
    if (kept != i) members[kept] = std::move(members[i]);
    ++kept;
  }
  members.erase(members.begin() + static_cast<std::ptrdiff_t>(kept), members.end());
  out.members_ = std::move(members);
  return out;
}

bool operator==(const Object& a, const Object& b) { return a.members_ == b.members_; }

const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  return as_object().find(key);
}

bool operator==(const Value& a, const Value& b) {
  // The variant compares its alternative first, so an integer never equals a
  // double and Unsigned never equals Signed (each integer has one canonical
  // kind). Objects compare their sorted members.
  return a.data_ == b.data_;
}

}  // namespace json
