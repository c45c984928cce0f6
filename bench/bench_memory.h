// Resident memory of one run of an operation, for the vault benchmarks.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>

namespace bench {

// A "VmRSS:"-style field of /proc/self/status, in KiB.
inline long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  return 0;
}

// Runs the operation once and reports the process's peak resident memory
// during it ("peak_MiB", after the peak mark is reset) and how far it rose
// above the memory in use before ("rise_MiB"). Freed heap memory is handed
// back to the system first, so that the peak mark starts from the memory
// actually in use.
inline void measure_memory(benchmark::State& state, const std::function<void()>& op) {
  malloc_trim(0);
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  long before = status_kib("VmRSS:");
  op();
  long peak = status_kib("VmHWM:");
  state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["rise_MiB"] = static_cast<double>(peak - before) / 1024.0;
}

// As `measure_memory`, once per benchmark (named by the caller, arguments
// included), with `prepare` run untimed before
// the operation; later repetitions report the same figures. Handing freed
// memory back to the system would make the next timed runs pay the first
// touch of every page again, which a long-lived process that keeps its
// freed memory does not, so the operation runs once more afterwards to take
// its memory back.
inline void measure_memory_once(benchmark::State& state, const std::string& benchmark,
                                const std::function<void()>& prepare, const std::function<void()>& op) {
  static std::map<std::string, std::map<std::string, benchmark::Counter>> measured;
  auto [it, first] = measured.try_emplace(benchmark);
  if (first) {
    prepare();
    measure_memory(state, op);
    it->second = {{"peak_MiB", state.counters["peak_MiB"]}, {"rise_MiB", state.counters["rise_MiB"]}};
    prepare();
    op();
  }
  for (const auto& [name, counter] : it->second) state.counters[name] = counter;
}

}  // namespace bench
