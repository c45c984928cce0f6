// Recording the website account that a browser plug-in page sends: one
// account entity per website origin and identity, linked to the identity.

#include "domain/records/ids.h"
#include "text/unicode.h"
#include "text/utf8.h"
#include "url/url.h"
#include "vault/vault_service.h"

namespace vault {
namespace {

// The title and URL limits count bytes and are checked before any parsing; the account name is a
// separate limit of 200 characters taken from the title.
constexpr std::size_t max_title_bytes = 2000;
constexpr std::size_t max_url_bytes = 8192;
constexpr std::size_t max_name_chars = 200;
constexpr std::string_view account_category = "Website Account";

// The relation type from an account to an identity of this category, or
// nothing when the category cannot be linked.
std::optional<std::string_view> relation_type(std::string_view category) {
  // Only entities of category "Email" or "Identity" can be chosen as the identity; each gets its
  // own relation type, and the duplicate check below matches on that type.
  if (category == "Email") return "REGISTERED_WITH";
  if (category == "Identity") return "AUTHENTICATES_WITH";
  return std::nullopt;
}

// True when any field keyed "origin" holds a string exactly equal to `origin`, so matching depends
// on origins always being written as `parsed->origin()` writes them.
bool has_origin(const domain::Entity& e, const std::string& origin) {
  for (const auto& f : e.fields)
    if (f.key == "origin" && f.value.is_string() && f.value.as_string() == origin) return true;
  return false;
}

}  // namespace

core::Outcome<CaptureResult> VaultService::capture(std::string_view title, std::string_view url,
                                                   std::string_view identity_id) {
  // `touch` runs first, so an idle-expired vault locks before anything is read and a refused
  // capture still counts as activity.
  if (auto m = touch()) return core::fail(*m);
  auto loaded = load();
  if (!loaded) return loaded.failure();
  domain::Snapshot& snapshot = *loaded;
  if (title.size() > max_title_bytes || url.size() > max_url_bytes) return core::fail("捕获内容过长");

  const domain::Entity* identity = nullptr;
  std::string_view type;
  // The first entity with this id wins, and it must be both linkable and "ACTIVE"; an inactive or
  // unlinkable entity gives the same message as a missing one.
  for (const auto& e : snapshot.entities) {
    auto t = relation_type(e.category);
    if (e.id == identity_id && t && e.status == "ACTIVE") {
      identity = &e;
      type = *t;
      break;
    }
  }
  if (identity == nullptr) return core::fail("选择的身份不存在或未启用");
  // The id is copied because `identity` points into `snapshot.entities`, and the push_back further
  // down can reallocate that vector.
  std::string identity_key = identity->id;

  auto parsed = url::parse(url);
  if (!parsed) return core::fail("网页 URL 无效");
  if ((parsed->scheme != "http" && parsed->scheme != "https") || !parsed->host)
    return core::fail("仅接受 http/https 网页");
  // The user name and password never reach a record.
  if (parsed->cannot_have_username_password_port()) return core::fail("URL 无效");
  // The credentials are cleared before the origin is derived, so no part of them can appear in the
  // stored origin text.
  parsed->username.clear();
  parsed->password.clear();
  std::string origin = parsed->origin();

  // A repeat capture answers the existing account and the unchanged loaded collection without
  // saving. An account with the same origin that is linked only to another identity does not
  // count, so a new one is made.
  for (const auto& e : snapshot.entities) {
    if (e.category != account_category || !has_origin(e, origin)) continue;
    for (const auto& r : snapshot.relations) {
      if (r.sourceId == e.id && r.targetId == identity_key && r.type == type) {
        std::string id = e.id;
        return CaptureResult{std::move(snapshot), std::move(id)};
      }
    }
  }

  std::string name;
  if (text::is_blank(title)) {
    // With a blank title the name is the host of the re-parsed origin, or the category text when
    // that origin has no host.
    auto again = url::parse(origin);
    if (!again) return core::fail("URL 无效");
    name = again->host ? again->host_text() : std::string(account_category);
  } else {
    name = std::string(text::prefix_scalars(title, max_name_chars));
  }

  // One timestamp serves createdAt and updatedAt of the account and createdAt of the relation.
  std::string time = domain::now();
  domain::Entity account;
  account.id = domain::id();
  account.name = std::move(name);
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
  link.type = std::string(type);
  link.targetId = identity_key;
  link.privacy = "PRIVATE";
  link.createdAt = time;

  std::string account_id = account.id;
  snapshot.entities.push_back(std::move(account));
  snapshot.relations.push_back(std::move(link));

  // No unlink ids are needed because nothing is removed. The answer is the saved collection, whose
  // revision is the stored one plus one.
  auto saved = save(std::move(snapshot), {});
  if (!saved) return saved.failure();
  return CaptureResult{std::move(*saved), std::move(account_id)};
}

}  // namespace vault
