// JSON form of a proposal record.

#include "domain/records/proposal_record.h"

#include <array>

#include "json/record_form.h"

namespace capture {

namespace {
constexpr std::array<std::string_view, 9> record_keys{"id",       "captureId", "status",       "content", "provider",
                                                      "createdAt", "entityIds", "baseRevision", "undo"};
}

ProposalRecord read_proposal_record(json::Reader& r) {
  ProposalRecord p;
  json::form::read(r, record_keys, json::form::members<9>({0, 1, 2, 3, 4, 5, 6}), 7, [&](std::size_t i) {
    switch (i) {
      case 0: p.id = r.string(); break;
      case 1: p.captureId = r.string(); break;
      case 2: p.status = r.string(); break;
      case 3: p.content = read_proposal(r); break;
      case 4: p.provider = r.string(); break;
      case 5: p.createdAt = r.string(); break;
      case 6: p.entityIds = r.strings(); break;
      case 7:
        if (r.peek() == json::Token::Null) {
          r.null();
        } else {
          p.baseRevision = r.u64();
        }
        break;
      case 8:
        if (r.peek() == json::Token::Null) {
          r.null();
        } else {
          p.undo = read_proposal_undo(r);
        }
        break;
    }
  });
  return p;
}

void write(json::Writer& w, const ProposalRecord& p) {
  w.begin_object();
  w.key("id");
  w.string(p.id);
  w.key("captureId");
  w.string(p.captureId);
  w.key("status");
  w.string(p.status);
  w.key("content");
  write(w, p.content);
  w.key("provider");
  w.string(p.provider);
  w.key("createdAt");
  w.string(p.createdAt);
  w.key("entityIds");
  json::form::texts(w, p.entityIds);
  if (p.baseRevision) {
    w.key("baseRevision");
    w.u64(*p.baseRevision);
  }
  if (p.undo) {
    w.key("undo");
    write(w, *p.undo);
  }
  w.end_object();
}

json::Value to_value(const ProposalRecord& p) {
  json::Object o;
  o.set("id", p.id);
  o.set("captureId", p.captureId);
  o.set("status", p.status);
  o.set("content", to_value(p.content));
  o.set("provider", p.provider);
  o.set("createdAt", p.createdAt);
  o.set("entityIds", json::form::texts_value(p.entityIds));
  if (p.baseRevision) o.set("baseRevision", *p.baseRevision);
  if (p.undo) o.set("undo", to_value(*p.undo));
  return o;
}

std::string write_compact(const ProposalRecord& p) {
  std::string out;
  json::Writer w(out);
  write(w, p);
  return out;
}

std::optional<ProposalRecord> read_proposal_record(std::string_view bytes) {
  return json::read_document(bytes, [](json::Reader& r) { return read_proposal_record(r); });
}

std::optional<ProposalRecord> read_proposal_record(const json::Value& v) {
  return json::read_value(v, [](json::Reader& r) { return read_proposal_record(r); });
}

}  // namespace capture
