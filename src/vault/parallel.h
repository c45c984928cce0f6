#pragma once
// Splitting the records of one encoding or decoding over a few threads.
//
// `parallel_for(count, work)` cuts [0, count) into `worker_count(count)`
// consecutive runs, in order, and calls `work(run, begin, end)` for each,
// the first on the calling thread and the others on helper threads; it
// returns when every run is done. Small counts stay on the calling thread.
// An exception thrown by a run is thrown again on the calling thread once all
// runs have ended, so an internal fault behaves as it would without helpers.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace vault {

inline constexpr std::size_t max_workers = 4;
// Fewer records than this per thread are not worth a thread.
inline constexpr std::size_t min_records_per_worker = 256;

// How many runs `parallel_for` makes of `count` items.
inline std::size_t worker_count(std::size_t count) {
  std::size_t cores = std::max<std::size_t>(1, std::thread::hardware_concurrency());
  return std::min({max_workers, cores, std::max<std::size_t>(1, count / min_records_per_worker)});
}

template <class Work>
void parallel_for(std::size_t count, Work&& work) {
  const std::size_t workers = worker_count(count);
  if (workers <= 1) {
    work(std::size_t{0}, std::size_t{0}, count);
    return;
  }
  std::vector<std::exception_ptr> failures(workers);
  auto run = [&](std::size_t w) {
    try {
      work(w, count * w / workers, count * (w + 1) / workers);
    } catch (...) {
      failures[w] = std::current_exception();
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(workers - 1);
  for (std::size_t w = 1; w < workers; ++w) helpers.emplace_back(run, w);
  run(0);
  for (auto& t : helpers) t.join();
  for (auto& f : failures)
    if (f) std::rethrow_exception(f);
}

}  // namespace vault
