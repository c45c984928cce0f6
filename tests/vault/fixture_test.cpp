// Our vault files read and written by an independent implementation
// (scripts/vault_fixture.py, on argon2-cffi and PyNaCl).

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "json/reader.h"
#include "support/scratch_vault.h"

namespace vault_test {

using namespace collection;
using namespace scratch;
namespace {

std::filesystem::path script() {
  const char* root = std::getenv("CORVANTA_SOURCE_DIR");
  return std::filesystem::path(root ? root : ".") / "scripts" / "vault_fixture.py";
}

// Runs the fixture script with its arguments and answers its standard
// output; an exit status other than 0 fails the test.
std::string run_script(const std::vector<std::string>& args) {
  std::string command = "/usr/bin/python3 '" + script().string() + "'";
  for (const auto& a : args) command += " '" + a + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (!pipe) return "";
  std::string out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  int status = ::pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
  return out;
}

TEST_F(VaultTest, IndependentReaderOpensOurDatabase) {
  // Several lanes, so that a lane mistake on either side shows.
  vault::VaultOptions o = options();
  o.new_vault_kdf = {8192, 1, 4};
  vault::VaultService v(db_, o);
  const std::string pw = "主密码 correct horse";
  ASSERT_FALSE(v.initialize(pw));
  domain::Snapshot s = small_snapshot(0);
  s.entities[0].name = "我的邮箱";
  s.aiConfig = ai_config();
  auto saved = v.save(s, {});
  ASSERT_TRUE(saved.ok()) << saved.message();

  auto out = json::parse(run_script({"inspect", db_.string(), pw}));
  ASSERT_TRUE(out) << "no JSON from the script";
  EXPECT_EQ(out->find("revision")->as_unsigned(), 1u);
  const json::Array& records = out->find("records")->as_array();
  EXPECT_EQ(records.size(), 6u);  // 3 entities, a relation, an event, the model settings
  std::vector<std::string> kinds;
  bool found_name = false;
  for (const auto& r : records) {
    kinds.push_back(r.find("kind")->as_string());
    const json::Value* name = r.find("data")->find("name");
    if (name && name->as_string() == "我的邮箱") found_name = true;
  }
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds, (std::vector<std::string>{"AiConfig", "Entity", "Entity", "Entity", "Event", "Relation"}));
  EXPECT_TRUE(found_name);
}

TEST_F(VaultTest, WeOpenABackupWrittenByTheIndependentWriter) {
  std::filesystem::path file = dir_ / "python-backup.json";
  run_script({"make-backup", file.string(), "script password 1"});
  auto v = service();
  auto s = v->restore(read_file(file), "script password 1");
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(s->revision, 7u);
  EXPECT_EQ(entity_ids(*s), (std::vector<std::string>{"e-py-1", "e-py-2"}));
  ASSERT_EQ(s->relations.size(), 1u);
  EXPECT_EQ(s->relations[0].note, "由脚本写入");
  ASSERT_EQ(s->events.size(), 1u);
  EXPECT_EQ(s->events[0].dueAt, "2027-01-01");

  // The restored vault is ours from now on: it unlocks and saves.
  v->lock();
  auto unlocked = v->unlock("script password 1");
  ASSERT_TRUE(unlocked.ok()) << unlocked.message();
  EXPECT_TRUE(v->save(*unlocked, {}).ok());
  EXPECT_EQ(message_of(v->unlock("script password 2")), "认证失败：密码错误或数据被篡改");
}

}  // namespace
}  // namespace vault_test
