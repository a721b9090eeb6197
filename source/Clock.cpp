/*
 * Turns the system's wall clock, which can step backwards, into whole seconds.
 */
#include "Clock.h"

#include <chrono>

namespace barterquill {

std::int64_t currentUnixTime() {
  const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
  // Half a second before 1970 gives 0, not -1.
  return std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count();
}

}  // namespace barterquill
