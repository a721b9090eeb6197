// Heap allocations counted across the whole process: the benchmark program replaces the global
// `operator new`, and the loaded module and the host library resolve to that replacement too.
#pragma once

#include <cstdint>

namespace bench {

// Allocations made through any `operator new` since the program started.
std::uint64_t allocationCount() noexcept;

// Whether the dynamic linker hands this program's `operator new` to the shared libraries and
// modules it loads; without that, their allocations would go uncounted.
bool countsLoadedLibraries() noexcept;

}  // namespace bench
