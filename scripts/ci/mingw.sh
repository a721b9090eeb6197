#!/usr/bin/env bash
# Windows leg: everything cross-built with MinGW-w64 into Windows programs and DLLs, the tests
# run under Wine (in a prefix inside build/mingw).
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset mingw
cmake --build --preset mingw
ctest --preset mingw
