/*
 * Turns one sealed record's plaintext into a `Record` and back. A kind word's position in
 * `kind_words` is the same number as the variant index, so `kind_word`, `read_data` and the
 * `write_envelope` overloads all rely on that order. `read_record` takes the array form directly;
 * for the object form it collects "kind" and "data" in either order. If "data" comes first, its
 * raw bytes are kept and read again once the kind is known.
 */
#include "vault/record_envelope.h"

#include <array>

#include "domain/records/records_json.h"

namespace vault {
namespace {

// Must stay in the order of the `Record` alternatives, because `kind_word` indexes this array by
// `record.index()`.
constexpr std::array<std::string_view, 7> kind_words{"Entity",   "Relation", "Event",       "Capture",
                                                     "Proposal", "AiConfig", "CloudSession"};

// The kind word as a string, or as the only key of an object whose value is
// null.
std::size_t read_kind(json::Reader& r) {
  std::string word;
  if (r.peek() == json::Token::String) {
    word = r.string();
  } else if (r.peek() == json::Token::Object) {
    r.begin_object();
    if (!r.next_key(word)) throw json::Error("kind: empty object");
    // The single key's value must be null, so {"Event": null} gives 2 and {"Event": 1} throws.
    r.null();
    std::string extra;
    if (r.next_key(extra)) throw json::Error("kind: more than one key");
  } else {
    throw json::Error("kind: not a word");
  }
  // A linear match, so "Capture" gives 3, which `read_data` sends to `capture::read_capture`.
  for (std::size_t i = 0; i < kind_words.size(); ++i)
    if (kind_words[i] == word) return i;
  throw json::Error("kind: unknown word");
}

Record read_data(json::Reader& r, std::size_t kind) {
  switch (kind) {
    case 0: return domain::read_entity(r);
    case 1: return domain::read_relation(r);
    case 2: return domain::read_event(r);
    case 3: return capture::read_capture(r);
    case 4: return capture::read_proposal_record(r);
    case 5: return ai::read_ai_config(r);
    // Reached only for 6, since `read_kind` returns nothing above 6.
    default: return cloud::read_cloud_session(r);
  }
}

template <class T>
void envelope(json::Writer& w, std::string_view kind, const T& record) {
  w.begin_object();
  w.key("kind");
  w.string(kind);
  w.key("data");
  write(w, record);
  w.end_object();
}

}  // namespace

std::string_view kind_word(const Record& record) { return kind_words[record.index()]; }

Record read_record(json::TextReader& r) {
  // In the array form the kind comes first, so the data is read by its own reader straight away.
  if (r.peek() == json::Token::Array) {
    r.begin_array();
    if (!r.next_element()) throw json::Error("record: missing kind");
    std::size_t kind = read_kind(r);
    if (!r.next_element()) throw json::Error("record: missing data");
    Record record = read_data(r, kind);
    if (r.next_element()) throw json::Error("record: extra element");
    return record;
  }
  if (r.peek() != json::Token::Object) throw json::Error("record: not an object");
  r.begin_object();
  std::optional<std::size_t> kind;
  std::optional<Record> record;
  // "data" met before "kind": its bytes, and the depth to read them at.
  std::optional<std::string_view> buffered;
  // Kept so the second reading starts at the nesting depth the value had inside the envelope.
  int buffered_depth = 0;
  std::string key;
  while (r.next_key(key)) {
    if (key == "kind") {
      if (kind) throw json::Error("record: repeated kind");
      kind = read_kind(r);
    } else if (key == "data") {
      // A second "data" is refused whether the first was read or only captured.
      if (record || buffered) throw json::Error("record: repeated data");
      if (kind) {
        record = read_data(r, *kind);
      } else {
        buffered_depth = r.depth();
        buffered = r.raw();
      }
    } else {
      // Any other key's value is skipped whole.
      r.skip();
    }
  }
  if (!kind) throw json::Error("record: missing kind");
  if (buffered) {
    json::TextReader again(*buffered, buffered_depth);
    record = read_data(again, *kind);
    // The captured bytes must hold only that one value.
    again.finish();
  }
  if (!record) throw json::Error("record: missing data");
  return std::move(*record);
}

std::optional<Record> read_record(std::string_view bytes) {
  try {
    json::TextReader r(bytes);
    Record record = read_record(r);
    // Refuses anything but white space after the envelope; only json::Error becomes nothing, other
    // exceptions pass through.
    r.finish();
    return record;
  } catch (const json::Error&) {
    return std::nullopt;
  }
}

void write_envelope(json::Writer& w, const domain::Entity& record) { envelope(w, kind_words[0], record); }
void write_envelope(json::Writer& w, const domain::Relation& record) { envelope(w, kind_words[1], record); }
void write_envelope(json::Writer& w, const domain::Event& record) { envelope(w, kind_words[2], record); }
void write_envelope(json::Writer& w, const capture::Capture& record) { envelope(w, kind_words[3], record); }
void write_envelope(json::Writer& w, const capture::ProposalRecord& record) { envelope(w, kind_words[4], record); }
void write_envelope(json::Writer& w, const ai::AiConfig& record) { envelope(w, kind_words[5], record); }
void write_envelope(json::Writer& w, const cloud::CloudSession& record) { envelope(w, kind_words[6], record); }

void write_envelope(json::Writer& w, const Record& record) {
  // The visit picks the typed overload for the held alternative, which is passed by reference.
  std::visit([&](const auto& held) { write_envelope(w, held); }, record);
}

}  // namespace vault
