// The clock that plugin modules loaded through `PluginModule` read.
//
// On Windows the host sets it itself: `PluginModule::open` points the module's imports of the
// calendar-time functions (and its run-time lookups of them by name) at the host's own clock,
// and puts them back before the module is unloaded. Nothing needs to be preloaded.
//
// On Linux it is libfaketime's: the process runs with libfaketime preloaded and the timestamp
// file named by FAKETIME_TIMESTAMP_FILE, which `setModuleClock` rewrites.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace simhost {

// The seconds the modules' clock can be set to, 1677-09-21T00:12:44Z to 2262-04-11T23:47:16Z:
// those whose count of nanoseconds fits 64 bits. GCC's standard library, on Linux and in MinGW
// builds alike, reads the clock through that count, and wraps outside it. (A Windows clock
// starts at 1601, earlier still.)
inline constexpr std::int64_t kEarliestModuleClock = -9223372036;
inline constexpr std::int64_t kLatestModuleClock = 9223372036;

// Freezes the modules' clock at `unixSeconds`, or lets it run in real time (nullopt). Throws
// `std::runtime_error` when the clock cannot be set there (Windows: before 1601; Linux: no
// timestamp file). Outside kEarliestModuleClock to kLatestModuleClock the module reads
// another time. Call `moduleClockProblem` afterwards to learn whether the modules follow.
void setModuleClock(std::optional<std::int64_t> unixSeconds);

// Empty when every loaded module reads `unixSeconds` (Linux: when the process does); otherwise
// what went wrong, naming the module and the clock function that could not be redirected.
std::string moduleClockProblem(std::int64_t unixSeconds);

// The calendar-time functions whose imports the host redirects on Windows.
const std::vector<std::string>& redirectedClockFunctions();

// The redirected functions that code of loaded modules has called since the last
// `clearClockCalls`, each once, in the order of their first call; a function the module looked
// up by name at run time is listed as "<name> (looked up by name)". Empty on Linux.
std::vector<std::string> clockCalls();
void clearClockCalls();

namespace detail {
// Called by `PluginModule` only: right after loading the module, and right before unloading it.
void redirectModuleClock(void* handle);
void restoreModuleClock(void* handle);
}  // namespace detail

}  // namespace simhost
