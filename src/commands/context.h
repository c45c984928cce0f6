#pragma once
// What a command works with: the held vault mutex.
//
// `dispatch` takes the vault mutex before it looks a command up and hands the
// held lock to the command through this context. A command runs wholly
// under the mutex, except the model commands, which record their activity on
// the vault and then `release` it before they contact the model server.

#include "vault/vault_mutex.h"

namespace commands {

class Context {
 public:
  explicit Context(vault::VaultMutex::Lock& held) : held_(held) {}

  // The vault; only while the mutex is held.
  vault::VaultService& vault() const { return *held_; }

  // Lets go of the mutex for the rest of the command.
  void release() { held_.release(); }

 private:
  vault::VaultMutex::Lock& held_;
};

}  // namespace commands
