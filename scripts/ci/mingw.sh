#!/usr/bin/env bash
# Windows leg: everything cross-built with MinGW-w64 into Windows programs and DLLs, the tests
# run under Wine (in a prefix inside build/mingw). The host sets the module's clock itself on
# Windows, so nothing is preloaded: no libfaketime reaches Wine from the caller's environment.
set -euo pipefail
unset LD_PRELOAD FAKETIME FAKETIME_TIMESTAMP_FILE FAKETIME_NO_CACHE FAKETIME_DONT_FAKE_MONOTONIC
cd "$(dirname "$0")/../.."
cmake --preset mingw
cmake --build --preset mingw
ctest --preset mingw
