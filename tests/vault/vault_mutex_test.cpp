#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>

#include "vault/vault_mutex.h"

namespace {

struct Counter {
  int value = 0;
};
using Mutex = vault::BasicVaultMutex<Counter>;

void fault_while_holding(Mutex& m) {
  auto held = m.lock();
  ASSERT_TRUE(held.ok());
  held.value()->value = 99;
  throw std::runtime_error("fault");
}

TEST(VaultMutex, FaultMakesItUnusable) {
  Mutex m(std::make_unique<Counter>());
  EXPECT_THROW(fault_while_holding(m), std::runtime_error);
  for (int i = 0; i < 2; ++i) {
    auto again = m.lock();
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.message(), "Vault 状态不可用");
  }
}

TEST(VaultMutex, MessageFailureAndEarlyReleaseKeepItUsable) {
  Mutex m(std::make_unique<Counter>());
  // A holder that returns normally, with or without a message.
  {
    auto held = m.lock();
    ASSERT_TRUE(held.ok());
    held.value()->value = 1;
  }
  // A holder that let go before it broke off.
  try {
    auto held = m.lock();
    held.value().release();
    throw std::runtime_error("after release");
  } catch (const std::runtime_error&) {
  }
  // A lock taken and left inside an unwinding that began before it.
  struct TakesDuringUnwind {
    Mutex& m;
    ~TakesDuringUnwind() {
      auto held = m.lock();
      if (held.ok()) held.value()->value = 2;
    }
  };
  try {
    TakesDuringUnwind t{m};
    throw std::runtime_error("outer");
  } catch (const std::runtime_error&) {
  }
  auto held = m.lock();
  ASSERT_TRUE(held.ok());
  EXPECT_EQ(held.value()->value, 2);
}

TEST(VaultMutex, Excludes) {
  Mutex m(std::make_unique<Counter>());
  std::thread other;
  {
    auto held = m.lock();
    other = std::thread([&m] {
      auto mine = m.lock();
      mine.value()->value += 10;
    });
    held.value()->value = 1;  // the other thread waits meanwhile
  }
  other.join();
  EXPECT_EQ(m.lock().value()->value, 11);
}

}  // namespace
