/*
 * Links a browser page to a chosen identity through one account entity per website origin.
 * record_website_account first checks sizes and maps the identity's category to a relation type.
 * It then reduces the URL to its origin. Finally it either returns the account that already links
 * that origin and identity, or appends a new account with its "origin" field and relation. The
 * collection is taken by value and handed back with a flag, so the caller decides whether anything
 * needs saving.
 */
#include "capture/website_account.h"

#include <optional>
#include <utility>

#include "domain/records/ids.h"
#include "text/unicode.h"
#include "text/utf8.h"
#include "url/url.h"

namespace capture {
namespace {

constexpr std::size_t max_title_bytes = 2000;
constexpr std::size_t max_url_bytes = 8192;
constexpr std::size_t max_name_chars = 200;
constexpr std::string_view account_category = "Website Account";

// The relation type from an account to an identity of this category, or
// nothing when the category cannot be linked.
std::optional<std::string_view> relation_type(std::string_view category) {
  if (category == "Email") return "REGISTERED_WITH";
  if (category == "Identity") return "AUTHENTICATES_WITH";
  return std::nullopt;
}

// Only a string-valued "origin" field counts, and one matching field among several is enough.
bool has_origin(const domain::Entity& e, const std::string& origin) {
  for (const auto& f : e.fields)
    if (f.key == "origin" && f.value.is_string() && f.value.as_string() == origin) return true;
  return false;
}

// The first account of the origin that already links to the identity by
// `type`.
const domain::Entity* linked_account(const domain::Snapshot& snapshot, const std::string& origin,
                                     std::string_view identity_id, std::string_view type) {
  // Scans every entity and, for each account of the origin, every relation. An account of the same
  // origin linked to a different identity, or by a different type, does not match, so a new
  // account gets created for it.
  for (const auto& e : snapshot.entities) {
    if (e.category != account_category || !has_origin(e, origin)) continue;
    for (const auto& r : snapshot.relations)
      if (r.sourceId == e.id && r.targetId == identity_id && r.type == type) return &e;
  }
  return nullptr;
}

// The name of a new account: the title's first 200 characters as sent, or
// the origin's host when the title is blank.
core::Outcome<std::string> account_name(std::string_view title, const std::string& origin) {
  // The prefix is counted in scalars, so a multi-byte title is never cut inside a character; the
  // title itself is not trimmed.
  if (!text::is_blank(title)) return std::string(text::prefix_scalars(title, max_name_chars));
  // The origin is parsed again only to read its host; without a host the name falls back to the
  // category name.
  auto again = url::parse(origin);
  if (!again) return core::fail("URL 无效");
  return again->host ? again->host_text() : std::string(account_category);
}

}  // namespace

core::Outcome<WebsiteAccount> record_website_account(domain::Snapshot snapshot, std::string_view title,
                                                     std::string_view url, std::string_view identity_id) {
  // Byte sizes are checked before anything else, so oversized input fails without scanning the
  // collection.
  if (title.size() > max_title_bytes || url.size() > max_url_bytes) return core::fail("捕获内容过长");

  std::optional<std::string_view> type;
  // If an entity with this id has a category that cannot be linked, the loop goes on rather than
  // failing, so a later entity with the same id and a linkable category still qualifies.
  for (const auto& e : snapshot.entities) {
    if (e.id != identity_id || e.status != "ACTIVE") continue;
    type = relation_type(e.category);
    if (type) break;
  }
  if (!type) return core::fail("选择的身份不存在或未启用");
  const std::string identity(identity_id);

  auto parsed = url::parse(url);
  if (!parsed) return core::fail("网页 URL 无效");
  if ((parsed->scheme != "http" && parsed->scheme != "https") || !parsed->host)
    return core::fail("仅接受 http/https 网页");
  if (parsed->cannot_have_username_password_port()) return core::fail("URL 无效");
  parsed->username.clear();
  parsed->password.clear();
  const std::string origin = parsed->origin();

  if (const domain::Entity* found = linked_account(snapshot, origin, identity, *type)) {
    std::string id = found->id;
    return WebsiteAccount{std::move(snapshot), std::move(id), false};
  }

  auto name = account_name(title, origin);
  if (!name) return name.failure();

  // A single timestamp serves the account's creation, its update and the relation, so all three
  // agree.
  const std::string time = domain::now();
  domain::Entity account;
  account.id = domain::id();
  account.name = std::move(*name);
  account.templateId = "website-account";
  account.category = std::string(account_category);
  account.status = "ACTIVE";
  account.privacy = "PRIVATE";
  account.tags = {"captured"};
  account.createdAt = time;
  account.updatedAt = time;

  domain::Field field;
  field.id = domain::id();
  field.entityId = account.id;
  field.key = "origin";
  field.valueType = "url";
  field.value = json::Value(origin);
  field.privacy = "PRIVATE";
  field.searchable = true;
  account.fields.push_back(std::move(field));

  domain::Relation link;
  link.id = domain::id();
  link.sourceId = account.id;
  link.type = std::string(*type);
  link.targetId = identity;
  link.privacy = "PRIVATE";
  link.createdAt = time;

  std::string account_id = account.id;
  snapshot.entities.push_back(std::move(account));
  snapshot.relations.push_back(std::move(link));
  return WebsiteAccount{std::move(snapshot), std::move(account_id), true};
}

}  // namespace capture
