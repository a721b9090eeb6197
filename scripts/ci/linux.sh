#!/usr/bin/env bash
# Linux leg: GCC with warnings as errors, every test.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset linux
cmake --build --preset linux
ctest --preset linux
