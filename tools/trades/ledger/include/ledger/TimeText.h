// Times as the player types and reads them: ISO-8601, UTC by default or in the local zone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace barterquill::trades {

enum class Zone { kUtc, kLocal };

// Accepts Unix seconds ("1700000090" or "@1700000090"; "-5" and "@-5" are before 1970) or
// ISO-8601 "YYYY-MM-DD",
// "YYYY-MM-DDTHH:MM" or "YYYY-MM-DDTHH:MM:SS" ('T' or a blank between), optionally followed by
// "Z" or an offset "+HH:MM", "+HHMM", "+HH". Without an offset the text is read in `zone`.
// Returns Unix seconds, or nullopt for text that is none of these or names no real date.
std::optional<std::int64_t> parseTime(std::string_view text, Zone zone);

// "2023-11-14T22:14:50Z" in UTC, "2023-11-14T23:14:50+01:00" in the local zone. Epochs past
// year 9999 (which only a corrupt file holds) are shown as "@" + the number.
std::string formatTime(std::uint64_t epoch, Zone zone);
// formatTime, appended to `out`.
void appendTime(std::string& out, std::uint64_t epoch, Zone zone);

// Seconds east of UTC of the local time zone at `epoch`, or nullopt when the C library cannot
// convert that time.
std::optional<std::int64_t> localUtcOffset(std::int64_t epoch);

// A span for a person, in its largest two units: "38d 8h", "1h 0m", "4m 10s", "12s", "0s";
// "unknown" when the start is after the end. Every epoch is a time here, 0 included: a trade's
// start never recorded is its caller's to tell. The machine forms give the seconds instead.
std::string formatDuration(std::uint64_t startEpoch, std::uint64_t endEpoch);

}  // namespace barterquill::trades
