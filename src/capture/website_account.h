#pragma once
// The website account that a browser plug-in page sends: one account entity
// per website origin and identity, with one "origin" field and a relation to
// the identity.

#include <string>
#include <string_view>

#include "core/outcome.h"
#include "domain/records/snapshot.h"

namespace capture {

// The collection after a website account capture.
struct WebsiteAccount {
  domain::Snapshot snapshot;
  // The account entity that links the origin with the identity: the one
  // found, or the one created.
  std::string entityId;
  // Whether the account and its relation were appended; when not, the
  // collection is the one given and there is nothing to save.
  bool created = false;
};

// Records the page (`title`, `url`) as an account on its website, linked to
// the identity `identity_id` (an "ACTIVE" entity of category "Email" or
// "Identity"). Checks, in order: the sizes of title (2,000 bytes) and URL
// (8,192 bytes), the identity, the URL (http or https with a host), then
// finds an existing account of that origin with the same link or appends a
// new one. The user name and password of the URL never reach a record. The
// save's validation, which checks the new records, is left to the caller.
core::Outcome<WebsiteAccount> record_website_account(domain::Snapshot snapshot, std::string_view title,
                                                     std::string_view url, std::string_view identity_id);

}  // namespace capture
