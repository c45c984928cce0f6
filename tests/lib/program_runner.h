#pragma once
// Runs the corvanta program as a child process for the tests that look at
// the program from outside.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace program_test {

struct ProgramRun {
  std::string out;
  std::string err;
  // Exit status; nothing when the program was still running after its
  // start line (it is then killed).
  std::optional<int> status;
};

// The program in CORVANTA_BINARY_DIR.
std::string program();

// A loopback port that was free a moment ago: bound by the kernel, then let
// go for the program.
std::uint16_t free_port();

struct Launch {
  // The program's soft limit of open descriptors; nothing: as inherited.
  std::optional<unsigned> descriptor_limit;
};

// Starts the program in `cwd` with exactly `env`; waits for its first line
// on standard output or its end. `while_running` is called with the
// program's process id while a started program still runs.
ProgramRun run(const std::vector<std::string>& env, const std::filesystem::path& cwd,
               const std::function<void(pid_t)>& while_running = {}, const Launch& launch = {});

// Raises this process's soft descriptor limit to its hard limit and answers
// the limit now in force.
std::uint64_t raise_descriptor_limit();

}  // namespace program_test
