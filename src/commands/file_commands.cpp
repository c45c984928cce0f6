// The file commands: the redacted export file, and the preview and import of
// an export file.
#include <exception>
#include <string>

#include "commands/answers.h"
#include "commands/arg.h"
#include "commands/table.h"
#include "domain/import.h"
#include "domain/records/snapshot_json.h"
#include "vault/vault_service.h"

namespace commands {
namespace {

// Answers the export file as one JSON string: the format name, the version and the copy of the
// collection that Snapshot::redacted builds with maskPrivate passed on. A vault that fails to load
// answers its own message even when maskPrivate is missing.
core::Outcome<json::Value> export_redacted(Context& context, json::Node args) {
  // The collection is loaded before the argument is read.
  auto snapshot = context.vault().load();
  if (!snapshot) return snapshot.failure();
  auto mask = arg<bool>(args, "maskPrivate");
  if (!mask) return mask.failure();
  domain::VarnelFile file{std::string(domain::varnel_format), domain::varnel_version,
                          domain::Snapshot::redacted(*snapshot, *mask)};
  std::string text;
  // Any std::exception thrown while writing the text becomes the one message 导出失败, and the
  // exception's own text is dropped.
  try {
    text = domain::write_pretty(file);
  } catch (const std::exception&) {
    return core::fail("导出失败");
  }
  return json::Value(std::move(text));
}

core::Outcome<json::Value> preview_varnel_json(Context& context, json::Node args) {
  auto text = arg<std::string>(args, "text");
  if (!text) return text.failure();
  auto imported = domain::parse_import(*text);
  if (!imported) return imported.failure();
  auto current = context.vault().load();
  if (!current) return current.failure();
  // Only counts are produced here: the parsed file is compared with the loaded collection, and
  // nothing is merged or saved.
  domain::ImportCounts counts = domain::count_import(*current, *imported);
  json::Object out;
  out.set("duplicateEntityCount", static_cast<std::uint64_t>(counts.duplicateEntityCount));
  out.set("duplicateEventCount", static_cast<std::uint64_t>(counts.duplicateEventCount));
  out.set("duplicateRelationCount", static_cast<std::uint64_t>(counts.duplicateRelationCount));
  out.set("entityCount", static_cast<std::uint64_t>(counts.entityCount));
  out.set("eventCount", static_cast<std::uint64_t>(counts.eventCount));
  out.set("relationCount", static_cast<std::uint64_t>(counts.relationCount));
  return json::Value(std::move(out));
}

core::Outcome<Answer> import_varnel_json(Context& context, json::Node args) {
  auto text = arg<std::string>(args, "text");
  if (!text) return text.failure();
  auto imported = domain::parse_import(*text);
  if (!imported) return imported.failure();
  auto current = context.vault().load();
  if (!current) return current.failure();
  // The parsed file is merged into the current collection. Every failure up to this point returns
  // before save is called.
  auto merged = domain::Snapshot::merge(*current, *imported);
  if (!merged) return merged.failure();
  // The empty list passes no ids to unlink, unlike save_snapshot, which passes the request's
  // unlinkIds.
  return snapshot_answer(context.vault().save(std::move(*merged), {}));
}

}  // namespace

// std::map::emplace keeps an existing entry, so a name already added by an earlier group keeps
// that group's handler.
void add_file_commands(Table& table) {
  table.emplace("export_redacted", export_redacted);
  table.emplace("preview_varnel_json", preview_varnel_json);
  table.emplace("import_varnel_json", import_varnel_json);
}

}  // namespace commands
