// Sets the clock that the module under test reads.
//
// Tests registered with CLOCK run under libfaketime, which freezes the process's clock at the
// time written in the file named by P_CLOCK_FILE and rereads it on every clock call.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "simhost/ClockText.h"

namespace testsupport {

inline std::int64_t processUnixTime() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Freezes the clock at `unixSeconds`. Throws when the clock does not follow, so a test never
// runs on the real time by mistake.
inline void setClock(std::int64_t unixSeconds) {
  const char* file = std::getenv("P_CLOCK_FILE");
  if (!file) throw std::runtime_error("P_CLOCK_FILE is not set: run this test through CTest");
  {
    std::ofstream out(file, std::ios::trunc);
    out << simhost::faketimeText(unixSeconds) << '\n';
  }
  if (processUnixTime() != unixSeconds) {
    throw std::runtime_error("the clock did not follow " + simhost::faketimeText(unixSeconds) +
                             ": is libfaketime preloaded?");
  }
}

}  // namespace testsupport
