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

// Freezes the modules' clock at `unixSeconds`, or lets it run in real time (nullopt). Throws
// `std::runtime_error` when the clock cannot be set there (Windows: before 1601; Linux: no
// timestamp file). Call `moduleClockProblem` afterwards to learn whether the modules follow.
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
