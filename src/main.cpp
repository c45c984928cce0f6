// corvanta: serves the encrypted records keeper on the configured address.
// Command-line arguments are ignored.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib/heap_retention.h"
#include "lib/run_web.h"
#include "net/client.h"

int main() {
  // The transfer library is set up once, before any thread starts.
  net::global_init();
  lib::retain_freed_memory();
  std::string message = lib::run_web() + "\n";
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fflush(stderr);
  // The HTTP thread may still be running: end without running destructors
  // under it.
  std::_Exit(1);
}
