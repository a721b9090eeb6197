// Sets the clock that the module under test reads (simhost/ModuleClock.h).
//
// Tests registered with CLOCK get what that needs: on Linux they run under libfaketime with a
// timestamp file of their own; on Windows the host redirects the loaded module's clock.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "simhost/ModuleClock.h"

namespace testsupport {

// Freezes the clock at `unixSeconds`. Throws when a loaded module's clock does not follow, so a
// test never runs on the real time by mistake.
inline void setClock(std::int64_t unixSeconds) {
  simhost::setModuleClock(unixSeconds);
  if (const std::string problem = simhost::moduleClockProblem(unixSeconds); !problem.empty()) {
    throw std::runtime_error(problem);
  }
}

}  // namespace testsupport
