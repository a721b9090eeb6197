// The module's only access to the time.
#pragma once

#include <cstdint>

namespace barterquill {

// Seconds since 1970-01-01 00:00:00 UTC, truncated toward zero; negative before 1970.
std::int64_t currentUnixTime();

}  // namespace barterquill
