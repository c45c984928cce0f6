#pragma once
// The envelope of one sealed record of the collection.
//
// Its plaintext is {"kind": word, "data": the record's own JSON}, written
// compactly with "kind" first. On reading the two keys may come in either
// order and other keys are skipped; "kind" may also be given as {word: null};
// the array form [word, record] is accepted; a missing or repeated "kind" or
// "data" is refused. When "data" comes before "kind" its bytes are captured
// and read again by the kind's reader once the kind is known, so both orders
// apply the record type's own rules.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "domain/records/ai_config.h"
#include "domain/records/capture.h"
#include "domain/records/cloud_session.h"
#include "domain/records/proposal_record.h"
#include "domain/records/records.h"
#include "json/reader.h"
#include "json/writer.h"

namespace vault {

// The alternatives in the order of their kind words: "Entity", "Relation",
// "Event", "Capture", "Proposal", "AiConfig", "CloudSession".
using Record = std::variant<domain::Entity, domain::Relation, domain::Event, capture::Capture, capture::ProposalRecord,
                            ai::AiConfig, cloud::CloudSession>;

std::string_view kind_word(const Record& record);

// Reads one envelope from `reader`; throws json::Error.
Record read_record(json::TextReader& reader);
// A whole plaintext (bytes, white space only around the value); nothing when
// refused.
std::optional<Record> read_record(std::string_view bytes);

// Writes the envelope of one record without copying it.
void write_envelope(json::Writer& writer, const domain::Entity& record);
void write_envelope(json::Writer& writer, const domain::Relation& record);
void write_envelope(json::Writer& writer, const domain::Event& record);
void write_envelope(json::Writer& writer, const capture::Capture& record);
void write_envelope(json::Writer& writer, const capture::ProposalRecord& record);
void write_envelope(json::Writer& writer, const ai::AiConfig& record);
void write_envelope(json::Writer& writer, const cloud::CloudSession& record);
void write_envelope(json::Writer& writer, const Record& record);

}  // namespace vault
