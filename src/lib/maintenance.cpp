/*
 * Sleeps first and then runs a turn, forever; the Sleeper interface lets a caller replace the real
 * wait.
 */
#include "lib/maintenance.h"

#include <thread>

namespace lib {

void SystemSleeper::sleep(std::chrono::seconds duration) { std::this_thread::sleep_for(duration); }

std::string maintenance_loop(Sleeper& sleeper, const std::function<core::Check()>& turn) {
  for (;;) {
    sleeper.sleep(maintenance_period);
    if (core::Check failed = turn()) return *failed;
  }
}

}  // namespace lib
