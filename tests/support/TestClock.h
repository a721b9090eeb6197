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

namespace testsupport {

// "YYYY-MM-DD HH:MM:SS" in UTC for any second, before 1970 too (days-from-civil inverse).
inline std::string civilTime(std::int64_t unixSeconds) {
  std::int64_t days = unixSeconds / 86400;
  std::int64_t second = unixSeconds % 86400;
  if (second < 0) {
    second += 86400;
    --days;
  }
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(second / 3600),
                static_cast<long long>(second / 60 % 60), static_cast<long long>(second % 60));
  return text;
}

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
    out << civilTime(unixSeconds) << '\n';
  }
  if (processUnixTime() != unixSeconds) {
    throw std::runtime_error("the clock did not follow " + civilTime(unixSeconds) +
                             ": is libfaketime preloaded?");
  }
}

}  // namespace testsupport
