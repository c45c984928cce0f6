// Runs the corvanta program with given environments and checks its standard
// output, standard error and exit status.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "http/raw_client.h"
#include "lib/program_runner.h"

namespace {

namespace fs = std::filesystem;

using program_test::ProgramRun;
using program_test::run;

// Fixture that gives each test its own scratch tree under the system temp directory. The name
// joins this process id and the test name, so tests in one run never share a tree, and neither do
// two runs at once.
class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("corvanta-program-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // remove_all first clears anything left by an earlier run with the same process id and test
    // name. create_directories then makes both root_ and "work", which serves as the program's
    // working directory.
    fs::remove_all(root_);
    fs::create_directories(root_ / "work");
  }
  // Removes the whole tree, including any data directories the program created inside it.
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

// Returns the permission bits of p, including setuid, setgid and sticky (mask 07777), or 0 when
// stat fails. A missing directory therefore compares unequal to 0700 instead of stopping the test.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// A 40-character token, above the 32-character minimum checked in Failures, so the program accepts
// it wherever one is given.
const std::string token40 = "tok-0123456789abcdef0123456789abcdef0123";

TEST_F(Program, StartsAndPrintsItsLine) {
  const fs::path home = root_ / "home";
  // The expected first line when the program generates the token: the default origin, "/#access=",
  // then 64 lowercase hex digits. The line names port 5011 even though CORVANTA_BIND asks for port
  // 0.
  const std::string hex_line = "http://localhost:5011/#access=[0-9a-f]{64}\n";
  struct Case {
    std::string name;
    std::vector<std::string> env;
    std::string line;   // a regular expression
    fs::path data_dir;  // created by the start
  };
  const std::vector<Case> cases = {
      {"only HOME", {"HOME=" + home.string(), "CORVANTA_BIND=127.0.0.1:0"}, hex_line, home / ".local/share/corvanta"},
      {"data dir as given",
       {"HOME=" + home.string(), "CORVANTA_DATA_DIR=" + (root_ / "d1/deep").string(), "CORVANTA_BIND=127.0.0.1:0"},
       hex_line,
       root_ / "d1/deep"},
      {"XDG data home",
       {"HOME=" + home.string(), "XDG_DATA_HOME=" + (root_ / "xdg").string(), "CORVANTA_BIND=127.0.0.1:0"},
       hex_line,
       root_ / "xdg/corvanta"},
      {"empty XDG data home is the working directory",
       {"HOME=" + home.string(), "XDG_DATA_HOME=", "CORVANTA_BIND=127.0.0.1:0"},
       hex_line,
       root_ / "work/corvanta"},
      {"data dir not UTF-8 counts as unset",
       {"HOME=" + home.string(), "CORVANTA_DATA_DIR=\xff\xfe", "CORVANTA_BIND=127.0.0.1:0"},
       hex_line,
       home / ".local/share/corvanta"},
      {"given token on loopback is printed",
       {"HOME=" + home.string(), "CORVANTA_BIND=127.0.0.1:0", "CORVANTA_ACCESS_TOKEN=" + token40},
       "http://localhost:5011/#access=" + token40 + "\n",
       home / ".local/share/corvanta"},
      {"token with characters to encode",
       {"HOME=" + home.string(), "CORVANTA_BIND=127.0.0.1:0",
        "CORVANTA_ACCESS_TOKEN=abc+def&ghi#jkl mno=0123456789abcdefgh"},
       "http://localhost:5011/#access=abc%2Bdef%26ghi%23jkl%20mno%3D0123456789abcdefgh\n",
       home / ".local/share/corvanta"},
      {"origin with trailing slash",
       {"HOME=" + home.string(), "CORVANTA_BIND=127.0.0.1:0", "CORVANTA_ORIGIN=http://localhost:5011/"},
       "http://localhost:5011//#access=[0-9a-f]{64}\n",
       home / ".local/share/corvanta"},
      {"remote listen address with a token",
       {"HOME=" + home.string(), "CORVANTA_BIND=localhost:0", "CORVANTA_ACCESS_TOKEN=" + token40},
       "Corvanta listening on localhost:0\n",
       home / ".local/share/corvanta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears home before each run, so the mode check sees only what this case created. Directories
    // outside home, such as d1, xdg and work/corvanta, stay until TearDown.
    fs::remove_all(root_ / "home");
    ProgramRun r = run(c.env, root_ / "work");
    // nullopt means the program was still running after printing its line and run killed it. If
    // the program exits early, its standard error is shown to explain why.
    EXPECT_EQ(r.status, std::nullopt) << r.err;
    EXPECT_TRUE(std::regex_match(r.out, std::regex(c.line))) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(mode_of(c.data_dir), 0700u) << c.data_dir;
  }
  // The non-UTF-8 CORVANTA_DATA_DIR value must not have been used as a relative directory name
  // under the working directory.
  EXPECT_FALSE(fs::exists(root_ / "work" / "\xff\xfe"));
}

TEST_F(Program, Failures) {
  const fs::path home = root_ / "home";
  std::ofstream(root_ / "file") << "x";
  // A port that is taken.
  int busy = ::socket(AF_INET, SOCK_STREAM, 0);
  // Binds loopback with port 0 so the kernel picks a free port, and listens so the port stays
  // taken. getsockname then writes the chosen port back into addr for busy_bind.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(busy, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(busy, 1), 0);
  socklen_t len = sizeof addr;
  ::getsockname(busy, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string busy_bind = "CORVANTA_BIND=127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

  const std::string h = "HOME=" + home.string();
  struct Case {
    std::string name;
    std::vector<std::string> env;
    std::string err;        // exact; empty: any non-empty message
    bool data_dir_created;  // home/.local/share/corvanta
  };
  // Some cases set two faults at once, which pins down the order of the checks. Data-directory
  // creation is checked before the origin, the origin path before the token rule, and the taken
  // port before the token length. data_dir_created is false only where the directory step itself
  // fails. With no HOME at all, no data directory can be derived, so any message is accepted.
  const std::vector<Case> cases = {
      {"no data directory variable", {"CORVANTA_BIND=127.0.0.1:0"}, "", false},
      {"data directory cannot be created",
       {h, "CORVANTA_DATA_DIR=" + (root_ / "file/sub").string(), "CORVANTA_ORIGIN=ftp://x/"},
       "无法创建数据目录\n",
       false},
      {"origin no URL", {h, "CORVANTA_ORIGIN=http://"}, "CORVANTA_ORIGIN 无效\n", true},
      {"origin scheme", {h, "CORVANTA_ORIGIN=ftp://localhost/"}, "CORVANTA_ORIGIN 必须是网站来源地址\n", true},
      {"origin path, before the token rule",
       {h, "CORVANTA_ORIGIN=http://localhost:5011/app", "CORVANTA_BIND=0.0.0.0:0"},
       "CORVANTA_ORIGIN 必须是网站来源地址\n",
       true},
      {"origin without scheme", {h, "CORVANTA_ORIGIN=localhost:5011"}, "CORVANTA_ORIGIN 必须是网站来源地址\n", true},
      {"remote without token", {h, "CORVANTA_BIND=0.0.0.0:5011"}, "远程网页必须配置 CORVANTA_ACCESS_TOKEN\n", true},
      {"localhost without token",
       {h, "CORVANTA_BIND=localhost:5011"},
       "远程网页必须配置 CORVANTA_ACCESS_TOKEN\n",
       true},
      {"empty token", {h, "CORVANTA_BIND=127.0.0.1:0", "CORVANTA_ACCESS_TOKEN="}, "网页访问口令至少 32 个字符\n", true},
      {"short token",
       {h, "CORVANTA_BIND=127.0.0.1:0", "CORVANTA_ACCESS_TOKEN=" + std::string(31, 'x')},
       "网页访问口令至少 32 个字符\n",
       true},
      {"long token",
       {h, "CORVANTA_BIND=127.0.0.1:0", "CORVANTA_ACCESS_TOKEN=" + std::string(513, 'x')},
       "网页访问口令至少 32 个字符\n",
       true},
      {"port taken, before the token length", {h, busy_bind, "CORVANTA_ACCESS_TOKEN=short"}, "网页端口被占用\n", true},
      {"port not a number", {h, "CORVANTA_BIND=127.0.0.1:http"}, "网页端口被占用\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(home);
    ProgramRun r = run(c.env, root_ / "work");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // An empty expected message accepts any text, as long as it ends in a newline.
    if (c.err.empty()) {
      EXPECT_FALSE(r.err.empty());
      EXPECT_EQ(r.err.back(), '\n');
    } else {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(fs::exists(home / ".local/share/corvanta"), c.data_dir_created);
  }
  // No failing run may write into the working directory, for example by creating a relative data
  // directory there.
  EXPECT_TRUE(fs::is_empty(root_ / "work"));
  ::close(busy);
}

// The running program serves on its listen address.
TEST_F(Program, Serves) {
  // The program binds this port itself, so the test knows where to connect without reading the
  // start line.
  std::uint16_t port = program_test::free_port();

  http_test::RawResponse runtime, page, command;
  // The Host header names the default origin's host and port, not the port the server actually
  // listens on.
  const std::string host = "Host: localhost:5011\r\n";
  // run calls the lambda only while the started program is still running after its first line. The
  // three exchanges therefore reach a live server, and their responses are captured by reference
  // for the checks below.
  ProgramRun r = run({"HOME=" + (root_ / "home").string(), "CORVANTA_BIND=127.0.0.1:" + std::to_string(port),
                      "CORVANTA_ACCESS_TOKEN=" + token40},
                     root_ / "work", [&](pid_t) {
                       runtime = http_test::exchange(port, "GET /api/runtime HTTP/1.1\r\n" + host + "\r\n");
                       page = http_test::exchange(port, "GET / HTTP/1.1\r\n" + host + "\r\n");
                       std::string body = R"({"command":"quick_capture_status"})";
                       // Only the invoke request carries the Bearer token; the runtime and page
                       // requests send no Authorization header.
                       command = http_test::exchange(
                           port, "POST /api/invoke HTTP/1.1\r\n" + host + "Authorization: Bearer " + token40 +
                                     "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
                     });
  EXPECT_EQ(r.status, std::nullopt) << r.err;
  EXPECT_EQ(runtime.body, R"({"persistent":true,"platform":"web"})");
  EXPECT_NE(page.body.find("<html data-corvanta-host"), std::string::npos);
  // The invoke response wraps the command's result under "data" next to "ok":true.
  EXPECT_EQ(command.body, R"({"data":{"enabled":false,"shortcuts":[]},"ok":true})");
}

}  // namespace
