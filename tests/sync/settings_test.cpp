// The sync settings rules, the sealed state file and the status.

#include "sync/settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/collection.h"
#include "support/scratch_vault.h"

namespace {

namespace sync = corvanta::sync;

// Checks the rules sync::configure applies to a typed target, what configuring the same or a
// different target keeps of the sealed sync state, the status built from that state, and the ways
// the state file can fail to open or parse. Each fixture test starts from a new unlocked scratch
// vault. seed writes a full state directly so that configure and status meet stored data, and
// stored reads it back through sync::read. kHttps is the single message for every refused scheme,
// host or address part, and also for an over-long username or password.
constexpr const char* kHttps = "WebDAV 需要 HTTPS；本机可用 HTTP。填写不含账号密码的文件地址。";

// Automatic is off. The username and password defaults are non-empty, so only the rule under test
// can refuse the config.
sync::Config config(std::string url, std::string username = "me", std::string password = "pw",
                    std::string kind = "webdav") {
  return sync::Config{std::move(kind), std::move(url), std::move(username), std::move(password), false};
}

class Settings : public ::testing::Test {
 protected:
  void SetUp() override { v = scratch::new_vault(dir.path()); }

  // A missing or unreadable state fails the current test and returns a default State, so the
  // caller can keep comparing without crashing.
  sync::State stored() {
    auto s = sync::read(*v);
    EXPECT_TRUE(s.ok() && s->has_value());
    return s.ok() && s->has_value() ? **s : sync::State{};
  }

  // Writes a state with a baseline, a time and open conflicts for `c`.
  void seed(const sync::Config& c) {
    sync::State s;
    s.config = c;
    s.baseline = collection::with_entities({collection::entity("e1", "one")});
    s.lastSync = "2024-05-01T00:00:00+00:00";
    s.conflicts = {"one"};
    ASSERT_FALSE(sync::write(*v, s).has_value());
  }

  scratch::TempDir dir;
  std::unique_ptr<vault::VaultService> v;
};

TEST_F(Settings, AddressRules) {
  struct Row {
    std::string typed;
    std::string stored;  // empty: refused with `message`
    std::string message;
  };
  const std::vector<Row> rows = {
      {"  https://dav.example.com/remote.php/dav/  ",
       "https://dav.example.com/remote.php/dav/corvanta.varnel-backup.json", ""},
      {"https://dav.example.com/file.json", "https://dav.example.com/file.json", ""},
      {"https://dav.example.com", "https://dav.example.com", ""},
      {"HTTPS://DAV.example.com:8443/a/", "HTTPS://DAV.example.com:8443/a/corvanta.varnel-backup.json", ""},
      {"http://localhost/x.json", "http://localhost/x.json", ""},
      {"http://localhost:8080/x.json", "http://localhost:8080/x.json", ""},
      {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/corvanta.varnel-backup.json", ""},
      {"http://[::1]/x.json", "http://[::1]/x.json", ""},
      {"http://[0:0::1]:81/x.json", "http://[0:0::1]:81/x.json", ""},
      {"http://192.168.1.5/x.json", "", kHttps},
      {"http://example.com/x.json", "", kHttps},
      {"ftp://example.com/x.json", "", kHttps},
      {"https://user@example.com/x.json", "", kHttps},
      {"https://user:pw@example.com/x.json", "", kHttps},
      {"https://example.com/x.json?a=1", "", kHttps},
      {"https://example.com/x.json?", "", kHttps},
      {"https://example.com/x.json#", "", kHttps},
      {"file:///tmp/x.json", "", kHttps},
      {"mailto:me@example.com", "", kHttps},
      {"not a url", "", "WebDAV 地址无效"},
      {"https://exa mple.com/", "", "WebDAV 地址无效"},
      {"", "", "WebDAV 地址无效"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    auto result = sync::configure(*v, config(row.typed));
    // An empty expected value marks a refusal. Otherwise the normalised address must appear both
    // in the returned config and in the stored state.
    if (row.stored.empty()) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.message(), row.message);
    } else {
      ASSERT_TRUE(result.ok()) << result.message();
      EXPECT_EQ(result->url, row.stored);
      EXPECT_EQ(stored().config.url, row.stored);
    }
  }
}

TEST_F(Settings, KindAndLengthRules) {
  // The kind is matched exactly, so the capitalised spelling is refused.
  auto bad_kind = sync::configure(*v, config("https://dav.example.com/", "me", "pw", "WebDAV"));
  ASSERT_FALSE(bad_kind.ok());
  EXPECT_EQ(bad_kind.message(), "同步类型无效");

  // The limits are inclusive: 500 characters of username and 8192 of password pass. One character
  // more of either is refused with kHttps rather than with a length message.
  EXPECT_TRUE(sync::configure(*v, config("https://dav.example.com/", std::string(500, 'u'))).ok());
  EXPECT_EQ(sync::configure(*v, config("https://dav.example.com/", std::string(501, 'u'))).message(), kHttps);
  EXPECT_TRUE(sync::configure(*v, config("https://dav.example.com/", "me", std::string(8192, 'p'))).ok());
  EXPECT_EQ(sync::configure(*v, config("https://dav.example.com/", "me", std::string(8193, 'p'))).message(), kHttps);

  // A server with no password and no state is refused like WebDAV.
  ASSERT_FALSE(v->clear_sync().has_value());
  // Only the stored password of the same target could fill an empty one, and the state was just
  // cleared.
  auto no_token = sync::configure(*v, config("https://sync.example.com/api/sync", "", "", "server"));
  ASSERT_FALSE(no_token.ok());
  EXPECT_EQ(no_token.message(), "请输入 WebDAV 应用密码");
}

TEST_F(Settings, EmptyPasswordKeepsTheStoredOneForTheSameTarget) {
  seed(config("https://dav.example.com/corvanta.varnel-backup.json", "me", "secret"));

  // The stored address typed again (as the folder) is the same target.
  sync::Config again = config("  https://dav.example.com/ ", "me", "");
  // Automatic is the only setting changed here; the result shows that it was applied.
  again.automatic = true;
  auto kept = sync::configure(*v, again);
  ASSERT_TRUE(kept.ok()) << kept.message();
  // Configuring the same target keeps the password, baseline and last sync time but drops the open
  // conflicts, both in the returned state and in the stored one.
  EXPECT_TRUE(kept->conflicts.empty());
  EXPECT_TRUE(kept->automatic);
  sync::State s = stored();
  EXPECT_EQ(s.config.password, "secret");
  EXPECT_TRUE(s.baseline.has_value());
  EXPECT_EQ(s.lastSync, std::optional<std::string>("2024-05-01T00:00:00+00:00"));
  EXPECT_TRUE(s.conflicts.empty());
}

TEST_F(Settings, ChangingTheTargetStartsAfresh) {
  seed(config("https://dav.example.com/corvanta.varnel-backup.json", "me", "secret"));

  // A different username is a different target, so the empty password cannot borrow the stored
  // one. The refusal leaves the sealed state untouched.
  auto refused = sync::configure(*v, config("https://dav.example.com/", "someone", ""));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), "请输入 WebDAV 应用密码");
  EXPECT_EQ(stored().config.username, "me");  // nothing stored

  // Given a password, the new target is accepted and the state starts over with no baseline and no
  // last sync time.
  auto moved = sync::configure(*v, config("https://dav.example.com/", "someone", "new"));
  ASSERT_TRUE(moved.ok()) << moved.message();
  EXPECT_FALSE(moved->lastSync.has_value());
  sync::State s = stored();
  EXPECT_EQ(s.config.password, "new");
  EXPECT_FALSE(s.baseline.has_value());
  EXPECT_FALSE(s.lastSync.has_value());

  // Another kind at the same address is another target as well.
  EXPECT_EQ(sync::configure(*v, config("https://dav.example.com/", "someone", "", "server")).message(),
            "请输入 WebDAV 应用密码");
}

TEST_F(Settings, StatusOfEveryState) {
  // With no state file, status still succeeds and reports the defaults: unconfigured, webdav kind,
  // empty address and username, and no last sync. The expected keys appear in alphabetical order.
  auto none = sync::status(*v);
  ASSERT_TRUE(none.ok()) << none.message();
  EXPECT_EQ(
      json::write_compact(sync::to_value(*none)),
      R"({"automatic":false,"configured":false,"conflicts":[],"kind":"webdav","lastSync":null,"url":"","username":""})");

  seed(config("https://dav.example.com/f.json", "me", "secret"));
  auto some = sync::status(*v);
  ASSERT_TRUE(some.ok()) << some.message();
  std::string shown = json::write_compact(sync::to_value(*some));
  EXPECT_EQ(shown, R"({"automatic":false,"configured":true,"conflicts":["one"],"kind":"webdav",)"
                   R"("lastSync":"2024-05-01T00:00:00+00:00","url":"https://dav.example.com/f.json","username":"me"})");
  // The status shows the username but never the password, so the seeded secret must not occur
  // anywhere in the output.
  EXPECT_EQ(shown.find("secret"), std::string::npos);
}

TEST_F(Settings, StateFileFailures) {
  // A locked vault: configure records activity and says so its own way.
  v->lock();
  // A locked vault gives configure and status different messages. The vault is unlocked again
  // before the next case.
  EXPECT_EQ(sync::configure(*v, config("https://dav.example.com/")).message(), "Vault 已锁定，请重新解锁");
  EXPECT_EQ(sync::status(*v).message(), "Vault 已锁定");
  ASSERT_TRUE(v->unlock(scratch::password).ok());

  // A sealed plaintext that is no state.
  ASSERT_FALSE(v->seal_local("sync", crypto::bytes_of(R"({"config":{"url":"x"}})")).has_value());
  // The sealed text decrypts but is not a valid state, so both calls report damaged settings
  // instead of treating the state as absent.
  EXPECT_EQ(sync::status(*v).message(), "同步设置损坏");
  EXPECT_EQ(sync::configure(*v, config("https://dav.example.com/")).message(), "同步设置损坏");

  // The lock policy sealed under another name does not open as the state.
  ASSERT_FALSE(v->set_idle_minutes(5).has_value());
  // The copy overwrites the state left by the previous case. status then reports an authentication
  // failure rather than damaged settings.
  std::filesystem::copy_file(dir.path() / "varnel.lock-policy", dir.path() / "varnel.sync",
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(sync::status(*v).message(), "认证失败：密码错误或数据被篡改");

  // Disconnecting removes the file and with it the broken state.
  ASSERT_FALSE(v->clear_sync().has_value());
  // After the file is removed, status succeeds again and reports no configuration.
  EXPECT_FALSE(sync::status(*v)->configured);
}

TEST(SyncStateForm, MissingMembersAndArrayForm) {
  // The object form needs only config. A missing kind reads as webdav, and baseline, lastSync and
  // conflicts default to empty.
  auto minimal = sync::read_state(
      R"({"config":{"url":"https://d.example.com/f","username":"u","password":"p","automatic":true}})");
  ASSERT_TRUE(minimal.has_value());
  EXPECT_EQ(minimal->config.kind, "webdav");
  EXPECT_FALSE(minimal->baseline || minimal->lastSync);
  EXPECT_TRUE(minimal->conflicts.empty());

  // The array form is positional: a five-item config array with kind first, then the baseline
  // (null here), then lastSync.
  auto array = sync::read_state(R"([["server","https://s/","","t",false],null,"2024-01-01T00:00:00+00:00"])");
  ASSERT_TRUE(array.has_value());
  EXPECT_EQ(array->config.kind, "server");
  EXPECT_EQ(array->lastSync, std::optional<std::string>("2024-01-01T00:00:00+00:00"));

  // Each text is refused as a whole. The array form needs all three items, a config array needs
  // five, automatic must be a JSON boolean, unknown top-level keys are rejected, and conflicts
  // cannot be null.
  for (const char* refused : {
           R"([["server","https://s/","","t",false],null])",                       // lastSync missing
           R"({"config":["https://s/","","t",false]})",                            // config array too short
           R"({"config":{"url":"u","username":"","password":"","automatic":1}})",  // automatic not a boolean
           R"({"config":{"url":"u","username":"","password":"","automatic":true},"extra":1})",
           R"({"config":{"url":"u","username":"","password":"","automatic":true},"conflicts":null})",
       }) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(sync::read_state(refused).has_value());
  }

  // Written back with all four keys in order, the password included.
  sync::State s = *minimal;
  // An empty baseline writes as revision 0 with empty entity, relation and event lists, which
  // makes the expected text fixed.
  s.baseline = collection::with_entities({});
  EXPECT_EQ(
      sync::write_compact(s),
      R"({"config":{"kind":"webdav","url":"https://d.example.com/f","username":"u","password":"p","automatic":true},)"
      R"("baseline":{"revision":0,"entities":[],"relations":[],"events":[]},"lastSync":null,"conflicts":[]})");
  // Reading the written text back gives an equal State, so the object form round-trips.
  EXPECT_EQ(sync::read_state(sync::write_compact(s)), s);
}

}  // namespace
