#pragma once
// Applying one proposed entity to one entity, and the fixed entity types of
// proposals.

#include <string>
#include <string_view>

#include "core/outcome.h"
#include "domain/records/proposal.h"
#include "domain/records/records.h"

namespace capture {

// Checks `item` against the captured text and the type vocabulary, then sets
// the entity's name and status, removes the attributes the item names for
// removal, merges its notes into the attribute "notes" and writes its
// attribute values into the entity's fields. Only `name`, `status` and
// `fields` change; on failure the entity may be partly changed and the
// caller drops it.
core::Check patch_entity(domain::Entity& entity, const ProposedEntity& item, std::string_view captured_text);

// The record template of a type word; "generic" for any other text.
std::string type_template(std::string_view type);

// The type word a category stands for: the record editor's "SIM",
// "Identity", "Website Account" and "AI Provider Account" fold onto the
// proposal types; any other text is its own type.
std::string_view canonical_type(std::string_view category);

// One of the twelve type words of proposals, spelled exactly.
bool is_entity_type(std::string_view type);

}  // namespace capture
