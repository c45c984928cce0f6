// Two vaults of one vault id syncing through one file on a real WebDAV
// share: lighttpd with mod_webdav and Basic authentication, started on a
// free loopback port with a temporary document root.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/collection.h"
#include "support/scratch_vault.h"
#include "sync/merge.h"
#include "sync/run.h"
#include "sync/settings.h"
#include "sync/transfer.h"

// Syncs two vaults that share one vault id, the second restored from the first's backup, through a
// lighttpd WebDAV share started for the test on a loopback port. WebdavShare writes a user file
// and a configuration into a temporary folder, picks a free port, starts lighttpd in the
// foreground and stops it at scope end. The single test drives sync::run on both vaults through
// the first upload, the join, a conflict resolved each way and settled repeat runs. After each
// step it checks the share's file, the revisions and the conflict copies. environ is passed to
// posix_spawn so that lighttpd inherits the test's environment.
extern char** environ;

namespace {

namespace sync = corvanta::sync;
using collection::entity;

constexpr const char* kLighttpd = "/usr/sbin/lighttpd";

// Binding to port zero lets the kernel pick a free loopback port, which getsockname reads back; 0
// means failure. The socket is closed before lighttpd binds, so another process can take the port
// in between. The constructor's retries cover that case.
int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (fd >= 0) ::close(fd);
    return 0;
  }
  ::close(fd);
  return ntohs(a.sin_port);
}

// Readiness probe: it is true once a TCP connect to the port succeeds.
bool accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  if (fd >= 0) ::close(fd);
  return ok;
}

// A WebDAV share for the user "alice" with the password "s3cret" under
// "/dav/", on its own port, stopped at the end of the scope.
class WebdavShare {
 public:
  WebdavShare() {
    std::filesystem::create_directories(dir_.path() / "root" / "dav");
    write(dir_.path() / "users", "alice:s3cret\n");
    // Up to five attempts, each with a new port and configuration, end as soon as a start leaves a
    // live pid.
    for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
      port_ = free_port();
      if (port_ == 0) continue;
      write(dir_.path() / "lighttpd.conf", config());
      start();
    }
  }
  WebdavShare(const WebdavShare&) = delete;
  WebdavShare& operator=(const WebdavShare&) = delete;
  ~WebdavShare() { stop(); }

  bool running() const { return pid_ > 0; }
  std::string folder_url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/dav/"; }
  std::filesystem::path file() const { return dir_.path() / "root" / "dav" / sync::default_file_name; }
  std::string content() const {
    std::ifstream in(file(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::string config() const {
    const std::string d = dir_.path().string();
    return "server.document-root = \"" + d +
           "/root\"\n"
           "server.bind = \"127.0.0.1\"\n"
           "server.port = " +
           std::to_string(port_) +
           "\n"
           "server.errorlog = \"" +
           d +
           "/error.log\"\n"
           "server.modules = (\"mod_auth\", \"mod_authn_file\", \"mod_webdav\")\n"
           // Without a type for the file the static answer carries no ETag.
           "mimetype.assign = (\".json\" => \"application/json\")\n"
           // Strong ETags from inode, modification time and size.
           "static-file.etags = \"enable\"\n"
           "etag.use-inode = \"enable\"\n"
           "etag.use-mtime = \"enable\"\n"
           "etag.use-size = \"enable\"\n"
           "auth.backend = \"plain\"\n"
           "auth.backend.plain.userfile = \"" +
           d +
           "/users\"\n"
           "auth.require = (\"/dav/\" => (\"method\" => \"basic\", \"realm\" => \"sync\", \"require\" => "
           "\"valid-user\"))\n"
           "$HTTP[\"url\"] =~ \"^/dav/\" {\n"
           "  webdav.activate = \"enable\"\n"
           "  webdav.is-readonly = \"disable\"\n"
           "}\n";
  }

  void start() {
    std::string conf = (dir_.path() / "lighttpd.conf").string();
    // -D keeps lighttpd in the foreground, so the spawned pid is the server itself and SIGTERM on
    // it stops the share.
    std::vector<char*> argv = {const_cast<char*>(kLighttpd), const_cast<char*>("-D"), const_cast<char*>("-f"),
                               conf.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, kLighttpd, nullptr, nullptr, argv.data(), environ) != 0) return;
    pid_ = pid;
    // Polls up to 200 times at 25 ms, about five seconds, for the port to accept. A server that
    // never accepts is stopped, which counts as a failed attempt.
    for (int i = 0; i < 200; ++i) {
      if (accepts(port_)) return;
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) break;  // it ended: the port was taken
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    stop();
  }

  void stop() {
    // waitpid reaps the child after SIGTERM, and a pid_ of -1 makes any later stop do nothing.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  static void write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }

  scratch::TempDir dir_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// Returns "<absent>" when the load fails or the id is missing, so a failed comparison shows a
// readable value instead of crashing.
std::string name_of(vault::VaultService& v, std::string_view id) {
  auto s = v.load();
  const domain::Entity* e = s.ok() ? collection::find_entity(*s, id) : nullptr;
  return e ? e->name : "<absent>";
}

std::uint64_t revision_of(vault::VaultService& v) { return v.load()->revision; }

void rename_entity(vault::VaultService& v, std::string_view id, std::string name) {
  scratch::edit(v, [&](domain::Snapshot& s) {
    for (auto& e : s.entities)
      if (e.id == id) e.name = name;
  });
}

// Counts the entries in the vault's sync-conflicts folder; a missing folder counts as zero.
std::size_t conflict_copies(const std::filesystem::path& dir) {
  std::filesystem::path folder = dir / "sync-conflicts";
  if (!std::filesystem::exists(folder)) return 0;
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(WebdavPeer, TwoVaultsSyncThroughOneFile) {
  if (::access(kLighttpd, X_OK) != 0) GTEST_SKIP() << "lighttpd is not installed";
  WebdavShare share;
  ASSERT_TRUE(share.running()) << "lighttpd did not start";

  scratch::TempDir dir_a, dir_b;
  auto a = scratch::new_vault(dir_a.path());
  scratch::edit(*a, [](domain::Snapshot& s) {
    s.entities = {entity("e1", "邮箱"), entity("e2", "域名"), entity("e3", "服务器")};
    s.relations = {collection::relation("r1", "e2", "RELATED_TO", "e1"),
                   collection::relation("r2", "e3", "RELATED_TO", "e2")};
  });
  auto b = scratch::open_vault(dir_b.path());
  // Restoring a's backup into b gives both vaults the same vault id and the same collection before
  // any sync.
  ASSERT_TRUE(b->restore(*a->backup(), scratch::password).ok());

  // A wrong app password is the share's 401.
  ASSERT_TRUE(sync::configure(*a, sync::Config{"webdav", share.folder_url(), "alice", "wrong", false}).ok());
  // configure accepted the wrong password without contacting the share; only the run meets the
  // 401.
  EXPECT_EQ(sync::run(*a, std::nullopt).message(), "WebDAV 返回 401");
  for (auto* v : {a.get(), b.get()})
    ASSERT_TRUE(sync::configure(*v, sync::Config{"webdav", share.folder_url(), "alice", "s3cret", false}).ok());

  // First upload, then the second device joins without a change.
  ASSERT_TRUE(sync::run(*a, std::nullopt).ok());
  // These bytes are kept to prove that later runs with nothing to send leave the file alone.
  const std::string created = share.content();
  ASSERT_FALSE(created.empty());
  std::uint64_t b_revision = revision_of(*b);
  auto joined = sync::run(*b, std::nullopt);
  ASSERT_TRUE(joined.ok()) << joined.message();
  EXPECT_TRUE(joined->conflicts.empty());
  EXPECT_EQ(revision_of(*b), b_revision);
  EXPECT_EQ(share.content(), created);

  // The share's ETag is strong, and it enforces both preconditions.
  {
    auto client = sync::client();
    // The stored config holds the file address that configure resolved from the folder address.
    const sync::Config config = (**sync::read(*a)).config;
    auto file = sync::remote(*client, config);
    ASSERT_TRUE(file.ok() && file->has_value()) << file.message();
    EXPECT_TRUE(sync::strong_etag((*file)->etag)) << (*file)->etag;
    // The share refuses both a stale If-Match and a create-only If-None-Match with 412, and the
    // file stays untouched.
    EXPECT_EQ(sync::put(*client, config, "{}", "\"stale\""), core::Check("远端又有更新，请重试同步"));
    EXPECT_EQ(sync::put(*client, config, "{}", std::nullopt), core::Check("远端又有更新，请重试同步"));
    EXPECT_EQ(share.content(), created);
  }

  // A repeat run with no change uploads nothing and keeps the revision.
  std::uint64_t a_revision = revision_of(*a);
  ASSERT_TRUE(sync::run(*a, std::nullopt).ok());
  EXPECT_EQ(share.content(), created);
  EXPECT_EQ(revision_of(*a), a_revision);

  // One entity edited on both devices becomes a conflict on the second.
  rename_entity(*a, "e1", "邮箱 A");
  rename_entity(*b, "e1", "邮箱 B");
  ASSERT_TRUE(sync::run(*a, std::nullopt).ok());
  const std::string after_a = share.content();
  EXPECT_NE(after_a, created);
  // a has uploaded its rename, so b downloads an edit that clashes with its own. b reports the
  // conflict and uploads nothing.
  auto conflicted = sync::run(*b, std::nullopt);
  ASSERT_TRUE(conflicted.ok()) << conflicted.message();
  // The conflict is listed under b's local name for the entity.
  EXPECT_EQ(conflicted->conflicts, std::vector<std::string>{"邮箱 B"});
  EXPECT_EQ(sync::status(*b)->conflicts, conflicted->conflicts);
  EXPECT_EQ(share.content(), after_a);
  // Detecting a conflict writes no copies; copies appear only once a resolution is chosen.
  EXPECT_EQ(conflict_copies(dir_b.path()), 0u);

  // "local": B's version wins, is uploaded, and reaches A.
  auto ours = sync::run(*b, std::string("local"));
  ASSERT_TRUE(ours.ok()) << ours.message();
  EXPECT_TRUE(ours->conflicts.empty());
  // Choosing local writes two conflict copies and uploads b's version, which a's next run takes.
  EXPECT_EQ(conflict_copies(dir_b.path()), 2u);
  EXPECT_NE(share.content(), after_a);
  EXPECT_EQ(name_of(*b, "e1"), "邮箱 B");
  ASSERT_TRUE(sync::run(*a, std::nullopt).ok());
  EXPECT_EQ(name_of(*a, "e1"), "邮箱 B");

  // "remote": A's version wins on B; nothing new goes up.
  rename_entity(*a, "e2", "域名 A");
  rename_entity(*b, "e2", "域名 B");
  ASSERT_TRUE(sync::run(*a, std::nullopt).ok());
  ASSERT_EQ(sync::run(*b, std::nullopt)->conflicts, std::vector<std::string>{"域名 B"});
  const std::string before_remote = share.content();
  auto theirs = sync::run(*b, std::string("remote"));
  ASSERT_TRUE(theirs.ok()) << theirs.message();
  // Choosing remote adds two more copies and keeps a's name on b. The share file stays as it was.
  EXPECT_EQ(conflict_copies(dir_b.path()), 4u);
  EXPECT_EQ(name_of(*b, "e2"), "域名 A");
  EXPECT_EQ(share.content(), before_remote);

  // Both devices now hold the same collection, and repeat runs leave both
  // the file and the revisions alone.
  EXPECT_TRUE(*sync::equal(*a->load(), *b->load()));
  const std::string settled = share.content();
  a_revision = revision_of(*a);
  b_revision = revision_of(*b);
  ASSERT_TRUE(sync::run(*a, std::nullopt).ok());
  ASSERT_TRUE(sync::run(*b, std::nullopt).ok());
  EXPECT_EQ(share.content(), settled);
  EXPECT_EQ(revision_of(*a), a_revision);
  EXPECT_EQ(revision_of(*b), b_revision);
}

}  // namespace
