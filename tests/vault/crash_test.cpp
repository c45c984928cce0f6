// Saves killed at random moments: a child process saves a large vault and
// is killed with SIGKILL somewhere during the save; the vault must then open
// with either the old or the new revision, holding that revision's content.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <random>
#include <thread>

#include "support/scratch_vault.h"

namespace vault_test {

using namespace collection;
using namespace scratch;
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;

// A collection large enough that a save takes a noticeable time; the name
// of the first entity carries the revision it was saved for.
domain::Snapshot large(std::uint64_t revision) {
  domain::Snapshot s;
  s.revision = revision;
  for (int i = 0; i < 3000; ++i) {
    std::string id = "e-" + std::to_string(i);
    domain::Entity e = entity(id, i == 0 ? "for revision " + std::to_string(revision + 1) : "Entity " + id);
    e.fields.push_back(field("f-" + std::to_string(i), id, "Note", std::string(200, 'n')));
    s.entities.push_back(std::move(e));
  }
  return s;
}

std::string marker(const domain::Snapshot& s) {
  for (const auto& e : s.entities)
    if (e.id == "e-0") return e.name;
  return "";
}

class CrashTest : public VaultTest {
 protected:
  // Starts a child that saves the next revision and exits.
  pid_t start_save(vault::VaultService& v, std::uint64_t revision) {
    pid_t child = ::fork();
    if (child == 0) ::_exit(v.save(large(revision), {}).ok() ? 0 : 1);
    return child;
  }

  bool journal() const { return std::filesystem::exists(db_.native() + "-journal"); }

  // Waits until the journal appears (the write transaction has begun) or
  // the child has ended; answers whether it appeared.
  bool wait_for_journal(pid_t child) {
    for (;;) {
      if (journal()) return true;
      int status;
      if (::waitpid(child, &status, WNOHANG) == child) {
        ended_ = status;
        return false;
      }
      std::this_thread::sleep_for(microseconds(50));
    }
  }

  std::optional<int> ended_;
};

TEST_F(CrashTest, KilledSavesLeaveTheOldOrTheNewRevision) {
  auto v = created();
  ASSERT_TRUE(v->save(large(0), {}).ok());

  // How long a save in a child process takes here (the child pays for its
  // copied memory) and how long its database write lasts, to time the
  // kills.
  auto start = Clock::now();
  pid_t timed = start_save(*v, 1);
  ASSERT_GE(timed, 0);
  ASSERT_TRUE(wait_for_journal(timed));
  auto write_start = Clock::now();
  while (journal()) std::this_thread::sleep_for(microseconds(20));
  auto write_time = Clock::now() - write_start;
  int timed_status = 0;
  ASSERT_EQ(::waitpid(timed, &timed_status, 0), timed);
  ASSERT_TRUE(WIFEXITED(timed_status) && WEXITSTATUS(timed_status) == 0);
  auto save_time = Clock::now() - start;
  const long long save_us = std::chrono::duration_cast<microseconds>(save_time).count();
  const long long write_us = std::max<long long>(std::chrono::duration_cast<microseconds>(write_time).count(), 1);

  std::mt19937_64 random(std::random_device{}());
  int old_seen = 0, new_seen = 0, inside_write = 0;
  for (int round = 0; round < 24; ++round) {
    auto before = v->load();
    ASSERT_TRUE(before.ok()) << before.message();
    std::uint64_t revision = before->revision;

    ended_.reset();
    pid_t child = start_save(*v, revision);
    ASSERT_GE(child, 0);
    if (round % 2 == 0) {
      // Anywhere in the whole save.
      std::this_thread::sleep_for(microseconds(std::uniform_int_distribution<long long>(0, save_us * 6 / 5)(random)));
    } else if (wait_for_journal(child)) {
      // Inside the database write.
      std::this_thread::sleep_for(microseconds(std::uniform_int_distribution<long long>(0, write_us * 6 / 5)(random)));
    }
    if (journal()) ++inside_write;
    int status = 0;
    if (!ended_) {
      ::kill(child, SIGKILL);
      ASSERT_EQ(::waitpid(child, &status, 0), child);
    } else {
      status = *ended_;
    }

    // A fresh service opens the file as another process would.
    auto fresh = service();
    auto opened = fresh->unlock(password);
    ASSERT_TRUE(opened.ok()) << "round " << round << ": " << opened.message();
    ASSERT_TRUE(opened->revision == revision || opened->revision == revision + 1) << opened->revision;
    EXPECT_EQ(marker(*opened), "for revision " + std::to_string(opened->revision)) << "round " << round;
    EXPECT_EQ(opened->entities.size(), 3000u);
    (opened->revision == revision ? old_seen : new_seen)++;
    if (WIFEXITED(status)) {
      EXPECT_EQ(opened->revision, revision + 1);
    }
  }
  std::cout << "kills inside the write: " << inside_write << "; old revision kept " << old_seen
            << " times, new revision " << new_seen << " times\n";
}

}  // namespace
}  // namespace vault_test
