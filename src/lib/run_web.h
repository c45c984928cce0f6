#pragma once
// The program's start-up and its maintenance loop.

#include <string>

namespace lib {

// Start-up from the process's environment, in this order: the process's own
// settings (`harden_process`), data directory, listen address, origin,
// access token, the locked vault behind its mutex, the HTTP server and its
// thread, the start line on standard output; then the maintenance loop. Comes back only with the message of a failure.
std::string run_web();

}  // namespace lib
