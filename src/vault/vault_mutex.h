#pragma once
// The one mutex around the process's vault service.
//
// The HTTP thread and the maintenance loop share the vault only through this
// mutex. It becomes unusable when a holder breaks off on an internal fault
// (an exception unwinding through a held lock): from then on every attempt to
// take it answers "Vault 状态不可用" instead of the vault, so a half-finished
// operation is never seen by anyone else. A holder that fails with a message
// returns normally and leaves the mutex usable.

#include <cassert>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

#include "core/outcome.h"

namespace vault {

class VaultService;

inline constexpr const char* unusable_vault_message = "Vault 状态不可用";

template <class Vault>
class BasicVaultMutex {
 public:
  // Holds no vault: only for wiring in which no command reaches the vault.
  BasicVaultMutex() : vault_(nullptr, [](Vault*) {}) {}

  // The deleter is made here, where `Vault` is a complete type, so the
  // mutex itself can be used where the vault is only declared.
  explicit BasicVaultMutex(std::unique_ptr<Vault> vault) : vault_(vault.release(), [](Vault* v) { delete v; }) {}

  BasicVaultMutex(const BasicVaultMutex&) = delete;
  BasicVaultMutex& operator=(const BasicVaultMutex&) = delete;

  // A held lock. Leaving it by an exception makes the mutex unusable.
  class Lock {
   public:
    Lock(Lock&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)),
          lock_(std::move(other.lock_)),
          exceptions_at_start_(other.exceptions_at_start_) {}
    Lock& operator=(Lock&&) = delete;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock() { release(); }

    bool holds_vault() const { return owner_ != nullptr && owner_->vault_ != nullptr; }
    Vault& operator*() const {
      assert(holds_vault());
      return *owner_->vault_;
    }
    Vault* operator->() const { return &**this; }

    // Lets go of the mutex before the lock's end; the vault must not be
    // used afterwards.
    void release() {
      if (owner_ == nullptr) return;
      if (std::uncaught_exceptions() > exceptions_at_start_) owner_->unusable_ = true;
      owner_ = nullptr;
      lock_.unlock();
    }

   private:
    friend class BasicVaultMutex;
    explicit Lock(BasicVaultMutex& owner)
        : owner_(&owner), lock_(owner.mutex_), exceptions_at_start_(std::uncaught_exceptions()) {}
    BasicVaultMutex* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_start_;
  };

  // Waits for the mutex; "Vault 状态不可用" once a holder has broken off.
  core::Outcome<Lock> lock() {
    Lock held(*this);
    if (unusable_) {
      held.owner_ = nullptr;  // the flag stays as it is
      return core::fail(unusable_vault_message);
    }
    return core::Outcome<Lock>(std::move(held));
  }

 private:
  std::unique_ptr<Vault, void (*)(Vault*)> vault_;
  std::mutex mutex_;
  bool unusable_ = false;  // guarded by mutex_
};

using VaultMutex = BasicVaultMutex<vault::VaultService>;
using SharedVault = std::shared_ptr<VaultMutex>;

}  // namespace vault
