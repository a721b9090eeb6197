// The few things the standard library cannot tell portably. Everything platform-specific in the
// tool lives in Platform.cpp.
#pragma once

#include <cstdint>
#include <optional>

namespace barterquill::trades {

// True when standard output is a terminal (aligned columns) rather than a pipe or file.
bool stdoutIsTerminal();

// Makes standard output byte-exact: on Windows, binary mode (no LF to CR LF rewriting, which
// would corrupt CSV's own CR LF) and a UTF-8 console.
void prepareStdout();

// Seconds east of UTC of the local time zone at `epoch`, or nullopt when the C library cannot
// convert that time.
std::optional<std::int64_t> localUtcOffset(std::int64_t epoch);

}  // namespace barterquill::trades
