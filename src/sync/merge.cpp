// Three-way merge of whole records matched by id.
//
// Records are compared as the typed values they are. Each record type's JSON
// writer maps distinct values to distinct JSON (an absent optional is null or
// left out, a present one never is; a field value is written as the generic
// value it holds), so two records are equal exactly when their JSON forms
// are, with the generic-value rules inside field values: objects by their
// members whatever the order they were built in, lists in order, an integer
// never equal to a double.

#include "sync/merge.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "json/record_form.h"
#include "text/utf8.h"

namespace corvanta::sync {

namespace {

// Whether a record can be written as JSON: every number inside its generic
// values is finite (values read from JSON always are; values built in code
// may not be). Relations, events and captures hold no generic values.
bool writable(const domain::Entity& e) {
  return std::all_of(e.fields.begin(), e.fields.end(),
                     [](const domain::Field& f) { return json::form::writable(f.value); });
}

bool writable(const std::vector<domain::Entity>& entities) {
  return std::all_of(entities.begin(), entities.end(), [](const domain::Entity& e) { return writable(e); });
}

bool writable(const capture::ProposalRecord& p) {
  auto attributes = [](const std::vector<capture::ProposedEntity>& list) {
    return std::all_of(list.begin(), list.end(), [](const capture::ProposedEntity& e) {
      return std::all_of(e.attributes.begin(), e.attributes.end(),
                         [](const json::Member& m) { return json::form::writable(m.value); });
    });
  };
  if (!attributes(p.content.entitiesToCreate) || !attributes(p.content.entitiesToUpdate)) return false;
  return !p.undo || (writable(p.undo->before.entities) && writable(p.undo->after.entities));
}

// The whole portable copy (the model settings and the login record are no
// part of it).
bool writable(const domain::Snapshot& s) {
  return writable(s.entities) && std::all_of(s.proposals.begin(), s.proposals.end(),
                                             [](const capture::ProposalRecord& p) { return writable(p); });
}

// The text a conflict is named by, before it is cut to 80 characters: an
// entity's name, a capture's text, the id of every other record. An entity
// marked SECRET on either side is named by its id only, so its name never
// reaches the screen or the state file in a label.
template <class Record>
std::string_view label_source(const Record* local, const Record* remote) {
  return (local ? local : remote)->id;
}

std::string_view label_source(const domain::Entity* local, const domain::Entity* remote) {
  auto secret = [](const domain::Entity* e) { return e && e->privacy == "SECRET"; };
  const domain::Entity* from = local ? local : remote;
  return secret(local) || secret(remote) ? std::string_view(from->id) : std::string_view(from->name);
}

std::string_view label_source(const capture::Capture* local, const capture::Capture* remote) {
  return (local ? local : remote)->rawText;
}

enum class Kept { None, Local, Remote, Conflict };

// The decision table: which version survives, given the three versions
// (each may be absent).
template <class Record>
Kept decide(const Record* b, const Record* l, const Record* r) {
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

// The three versions of one id.
template <class Record>
struct Versions {
  const Record* base = nullptr;
  const Record* local = nullptr;
  const Record* remote = nullptr;
};

// Merges one collection: every id of the three sides once, in ascending
// byte order of the id (the first record of an id on a side counts).
template <class Record>
std::vector<Record> merge_records(const std::vector<Record>& base, const std::vector<Record>& local,
                                  const std::vector<Record>& remote, bool take_remote,
                                  std::vector<std::string>& labels) {
  using Slot = const Record* Versions<Record>::*;
  std::unordered_map<std::string_view, Versions<Record>> by_id;
  by_id.reserve(std::max({base.size(), local.size(), remote.size()}));
  auto index = [&](const std::vector<Record>& side, Slot slot) {
    for (const Record& record : side) {
      const Record*& at = by_id[record.id].*slot;
      if (!at) at = &record;
    }
  };
  index(base, &Versions<Record>::base);
  index(local, &Versions<Record>::local);
  index(remote, &Versions<Record>::remote);

  std::vector<std::pair<std::string_view, Versions<Record>>> ids(by_id.begin(), by_id.end());
  std::sort(ids.begin(), ids.end(), [](const auto& x, const auto& y) { return x.first < y.first; });

  std::vector<Record> kept;
  kept.reserve(ids.size());
  for (const auto& [id, v] : ids) {
    const Record* keep = nullptr;
    switch (decide(v.base, v.local, v.remote)) {
      case Kept::None: break;
      case Kept::Local: keep = v.local; break;
      case Kept::Remote: keep = v.remote; break;
      case Kept::Conflict:
        labels.emplace_back(text::prefix_scalars(label_source(v.local, v.remote), max_label_chars));
        // A deletion on the chosen side wins.
        keep = take_remote ? v.remote : v.local;
        break;
    }
    if (keep) kept.push_back(*keep);
  }
  return kept;
}

bool same_id(const auto* x, const auto* y) { return x->id == y->id; }

// Whether two lists hold the same records, in any order: sorted by id, each
// run of records that share an id must match one to one.
template <class Record>
bool same_records(const std::vector<Record>& a, const std::vector<Record>& b) {
  if (a.size() != b.size()) return false;
  if (std::equal(a.begin(), a.end(), b.begin())) return true;
  auto sorted = [](const std::vector<Record>& list) {
    std::vector<const Record*> out;
    out.reserve(list.size());
    for (const Record& r : list) out.push_back(&r);
    std::sort(out.begin(), out.end(), [](const Record* x, const Record* y) { return x->id < y->id; });
    return out;
  };
  std::vector<const Record*> x = sorted(a), y = sorted(b);
  for (std::size_t i = 0; i < x.size();) {
    std::size_t end = i + 1;
    while (end < x.size() && same_id(x[end], x[i])) ++end;
    // The run of this id must be as long in both lists.
    if (!same_id(x[i], y[i]) || !same_id(x[end - 1], y[end - 1]) || (end < y.size() && same_id(y[end], x[i])))
      return false;
    if (end - i == 1) {
      if (!(*x[i] == *y[i])) return false;
    } else {
      // Records that share an id (only in a collection that breaks the
      // snapshot rules): match each against an unused equal one.
      std::vector<const Record*> rest(y.begin() + i, y.begin() + end);
      for (std::size_t k = i; k < end; ++k) {
        auto hit = std::find_if(rest.begin(), rest.end(), [&](const Record* r) { return *r == *x[k]; });
        if (hit == rest.end()) return false;
        rest.erase(hit);
      }
    }
    i = end;
  }
  return true;
}

}  // namespace

domain::Snapshot portable(const domain::Snapshot& snapshot) { return portable(domain::Snapshot::clone(snapshot)); }

domain::Snapshot portable(domain::Snapshot&& snapshot) {
  domain::Snapshot out = std::move(snapshot);
  out.revision = 0;
  out.aiConfig.reset();
  out.cloudSession.reset();
  return out;
}

core::Outcome<bool> equal(const domain::Snapshot& a, const domain::Snapshot& b) {
  if (!writable(a) || !writable(b)) return core::fail("同步编码失败");
  // Only the records count, not their order within a collection.
  return same_records(a.entities, b.entities) && same_records(a.relations, b.relations) &&
         same_records(a.events, b.events) && same_records(a.captures, b.captures) &&
         same_records(a.proposals, b.proposals);
}

core::Outcome<MergeResult> merge(const domain::Snapshot& base, const domain::Snapshot& local,
                                 const domain::Snapshot& remote, const std::optional<std::string>& strategy) {
  if (!writable(base)) return core::fail("同步基线编码失败");
  if (!writable(local)) return core::fail("本机同步编码失败");
  if (!writable(remote)) return core::fail("远端同步编码失败");
  const bool take_remote = strategy && *strategy == "remote";

  // Revision 0, no model settings, no login record.
  MergeResult result;
  domain::Snapshot& merged = result.snapshot;
  merged.entities = merge_records(base.entities, local.entities, remote.entities, take_remote, result.labels);
  merged.relations = merge_records(base.relations, local.relations, remote.relations, take_remote, result.labels);
  merged.events = merge_records(base.events, local.events, remote.events, take_remote, result.labels);
  merged.captures = merge_records(base.captures, local.captures, remote.captures, take_remote, result.labels);
  merged.proposals = merge_records(base.proposals, local.proposals, remote.proposals, take_remote, result.labels);

  if (auto m = domain::Snapshot::validate(merged)) {
    result.labels.push_back(std::string(validation_label_prefix) + *m);
    result.snapshot = portable(take_remote ? remote : local);
  }
  return result;
}

}  // namespace corvanta::sync
