// Text forms of a second on the clock: the scenario's ISO-8601 form and libfaketime's form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace simhost {

// The seconds the clock can be set to: years 0000 to 9999, which libfaketime reads.
inline constexpr std::int64_t kEarliestClock = -62167219200;  // 0000-01-01T00:00:00Z
inline constexpr std::int64_t kLatestClock = 253402300799;    // 9999-12-31T23:59:59Z

// "YYYY-MM-DDTHH:MM:SSZ" to Unix seconds; empty for any other text or a date that does not
// exist (2023-02-30).
std::optional<std::int64_t> parseIsoTime(std::string_view text);

// Unix seconds to "YYYY-MM-DD HH:MM:SS" (UTC), the form libfaketime freezes the clock at.
// Before 1970 too; `unixSeconds` must lie within the settable range.
std::string faketimeText(std::int64_t unixSeconds);

// Unix seconds to "YYYY-MM-DDTHH:MM:SSZ", for messages.
std::string isoText(std::int64_t unixSeconds);

}  // namespace simhost
