#pragma once
// The three-way merge and the comparison of collections as they were first
// written: over JSON views of the three snapshots, reading the merged view
// back as a snapshot. Kept as the reference that the merge on typed records
// must agree with for every input.

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/records/snapshot_json.h"
#include "json/record_form.h"
#include "sync/merge.h"
#include "text/utf8.h"

namespace json_view {

using corvanta::sync::max_label_chars;
using corvanta::sync::MergeResult;
using corvanta::sync::portable;
using corvanta::sync::validation_label_prefix;

inline constexpr std::array<std::string_view, 5> collections{"entities", "relations", "events", "captures",
                                                             "proposals"};

// The JSON view of the portable copy (revision 0, no model settings; the
// login record is never part of a snapshot's JSON), built without copying
// the snapshot first; nothing when a value in it could not be written as
// JSON (a non-finite number built in code).
inline std::optional<json::Value> view_of(const domain::Snapshot& snapshot) {
  json::Value v = domain::to_value(snapshot);
  v.as_object().erase("aiConfig");
  v.as_object().set("revision", 0);
  if (!json::form::writable(v)) return std::nullopt;
  return v;
}

inline bool is_collection(std::string_view key) {
  return std::find(collections.begin(), collections.end(), key) != collections.end();
}

inline const std::string* id_of(const json::Value& record) {
  const json::Value* id = record.find("id");
  return id && id->is_string() ? &id->as_string() : nullptr;
}

using IdMap = std::map<std::string_view, json::Value*>;

// Records of one collection by id; the first record of an id counts. A
// missing collection or a record without a text id contributes nothing.
inline IdMap records_by_id(json::Value& view, std::string_view collection) {
  IdMap out;
  json::Value* list = view.as_object().find(collection);
  if (!list || !list->is_array()) return out;
  for (json::Value& record : list->as_array()) {
    if (const std::string* id = id_of(record)) out.emplace(*id, &record);
  }
  return out;
}

inline json::Value* lookup(const IdMap& map, std::string_view id) {
  auto it = map.find(id);
  return it == map.end() ? nullptr : it->second;
}

inline bool secret(const json::Value* record) {
  if (!record) return false;
  const json::Value* privacy = record->find("privacy");
  return privacy && privacy->is_string() && privacy->as_string() == "SECRET";
}

// A conflict's label: from the local record when there is one, else the
// remote: its name, else its captured text, else its id, cut to 80
// characters. A record marked SECRET on either side is named by its id
// only, so its name never reaches the screen or the state file in a label.
inline std::string label(std::string_view id, const json::Value* local, const json::Value* remote) {
  const json::Value* from = local ? local : remote;
  std::string_view text = id;
  if (!secret(local) && !secret(remote)) {
    const json::Value* name = from->find("name");
    const json::Value* raw = from->find("rawText");
    if (name && name->is_string()) {
      text = name->as_string();
    } else if (raw && raw->is_string()) {
      text = raw->as_string();
    }
  }
  return std::string(text::prefix_scalars(text, max_label_chars));
}

enum class Kept { None, Local, Remote, Conflict };

// The decision table: which version survives, given the three versions
// (each may be absent).
inline Kept decide(const json::Value* b, const json::Value* l, const json::Value* r) {
  if (!l && !r) return Kept::None;
  if (!l) {
    if (!b) return Kept::Remote;
    return *b == *r ? Kept::None : Kept::Conflict;
  }
  if (!r) {
    if (!b) return Kept::Local;
    return *b == *l ? Kept::None : Kept::Conflict;
  }
  if (*l == *r) return Kept::Local;
  if (!b) return Kept::Conflict;
  if (*b == *l) return Kept::Remote;
  if (*b == *r) return Kept::Local;
  return Kept::Conflict;
}

// The records of one collection sorted by id (then by their text for
// records that share an id), for an order-free comparison.
inline std::vector<const json::Value*> sorted_records(const json::Value& view, std::string_view collection) {
  std::vector<const json::Value*> out;
  const json::Value* list = view.find(collection);
  if (!list || !list->is_array()) return out;
  for (const json::Value& record : list->as_array()) out.push_back(&record);
  auto key = [](const json::Value* v) -> std::string_view {
    const std::string* id = id_of(*v);
    return id ? std::string_view(*id) : std::string_view();
  };
  std::stable_sort(out.begin(), out.end(), [&](const json::Value* x, const json::Value* y) {
    std::string_view kx = key(x), ky = key(y);
    if (kx != ky) return kx < ky;
    if (*x == *y) return false;
    return json::write_compact(*x) < json::write_compact(*y);
  });
  return out;
}

inline bool same_records(const json::Value& a, const json::Value& b, std::string_view collection) {
  auto x = sorted_records(a, collection);
  auto y = sorted_records(b, collection);
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!(*x[i] == *y[i])) return false;
  }
  return true;
}

inline core::Outcome<bool> equal(const domain::Snapshot& a, const domain::Snapshot& b) {
  auto va = view_of(a);
  auto vb = view_of(b);
  if (!va || !vb) return core::fail("同步编码失败");
  // Everything but the order of records within a collection counts.
  for (std::string_view c : collections) {
    if (!same_records(*va, *vb, c)) return false;
  }
  auto rest = [](const json::Value& v) {
    std::vector<const json::Member*> out;
    for (const json::Member& m : v.as_object())
      if (!is_collection(m.key)) out.push_back(&m);
    return out;
  };
  auto ra = rest(*va), rb = rest(*vb);
  return std::equal(ra.begin(), ra.end(), rb.begin(), rb.end(),
                    [](const json::Member* x, const json::Member* y) { return *x == *y; });
}

inline core::Outcome<MergeResult> merge(const domain::Snapshot& base, const domain::Snapshot& local,
                                        const domain::Snapshot& remote, const std::optional<std::string>& strategy) {
  auto vb = view_of(base);
  if (!vb) return core::fail("同步基线编码失败");
  auto vl = view_of(local);
  if (!vl) return core::fail("本机同步编码失败");
  auto vr = view_of(remote);
  if (!vr) return core::fail("远端同步编码失败");
  const bool take_remote = strategy && *strategy == "remote";

  MergeResult result;
  json::Object out;
  out.set("revision", 0);
  for (std::string_view c : collections) {
    IdMap b = records_by_id(*vb, c);
    IdMap l = records_by_id(*vl, c);
    IdMap r = records_by_id(*vr, c);
    // Every id of the three sides once, in ascending byte order.
    std::vector<std::string_view> ids;
    ids.reserve(b.size() + l.size() + r.size());
    for (const IdMap* m : {&b, &l, &r}) {
      for (const auto& [id, record] : *m) ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

    json::Array kept;
    for (std::string_view id : ids) {
      json::Value* rb = lookup(b, id);
      json::Value* rl = lookup(l, id);
      json::Value* rr = lookup(r, id);
      json::Value* keep = nullptr;
      switch (decide(rb, rl, rr)) {
        case Kept::None: break;
        case Kept::Local: keep = rl; break;
        case Kept::Remote: keep = rr; break;
        case Kept::Conflict:
          result.labels.push_back(label(id, rl, rr));
          // A deletion on the chosen side wins.
          keep = take_remote ? rr : rl;
          break;
      }
      // Each id is visited once, so its record can leave the view.
      if (keep) kept.push_back(std::move(*keep));
    }
    out.set(std::string(c), std::move(kept));
  }

  auto merged = domain::read_snapshot(json::Value(std::move(out)));
  if (!merged) return core::fail("合并结构无效");
  if (auto m = domain::Snapshot::validate(*merged)) {
    result.labels.push_back(std::string(validation_label_prefix) + *m);
    result.snapshot = portable(take_remote ? remote : local);
    return result;
  }
  result.snapshot = std::move(*merged);
  return result;
}

}  // namespace json_view
