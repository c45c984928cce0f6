/*
 * Sets process-wide limits at start-up and ignores the failure of any system call.
 */
#include "lib/hardening.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace lib {

void harden_process() {
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  rlimit descriptors{};
  // Only a soft limit below the hard one is raised; if getrlimit fails, nothing changes.
  if (::getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur < descriptors.rlim_max) {
    descriptors.rlim_cur = descriptors.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &descriptors);
  }
}

}  // namespace lib
