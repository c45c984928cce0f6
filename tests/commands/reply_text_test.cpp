// A command that answers the collection writes it straight into the reply
// text: the text must be that of the generic value the command answers.

#include <gtest/gtest.h>

#include <string>

#include "commands/table.h"
#include "commands/vault_session.h"
#include "domain/records/snapshot_json.h"
#include "json/writer.h"
#include "support/collection.h"

namespace {

std::string request(std::string_view command, const json::Value& args) {
  json::Object body;
  body.set("command", std::string(command));
  body.set("args", args);
  return json::write_compact(json::Value(std::move(body)));
}

TEST(ReplyText, CollectionIsWrittenAsItsSortedValue) {
  session::VaultSession s;
  s.create();
  domain::Snapshot rich = collection::valid_snapshot();
  rich.revision = 0;
  json::Object args;
  args.set("snapshot", domain::to_value(rich));
  std::string saved = commands::invoke(request("save_snapshot", json::Value(args)), s.mutex());
  ASSERT_EQ(saved.rfind(R"({"data":{"aiConfig":)", 0), 0u) << saved;

  std::string loaded = commands::invoke(request("load_snapshot", json::Value()), s.mutex());
  json::Object expected;
  expected.set("data", s.ok("load_snapshot"));
  expected.set("ok", true);
  EXPECT_EQ(loaded, json::write_compact(json::Value(std::move(expected))));
  for (const char* key : {R"("captures":)", R"("proposals":)", R"("undo":)", R"("sourceOfTruth":)"})
    EXPECT_NE(loaded.find(key), std::string::npos) << key;
}

}  // namespace
