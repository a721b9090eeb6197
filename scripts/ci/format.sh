#!/usr/bin/env bash
# Fails when any C++ or CMake file differs from what clang-format or cmake-format makes of it.
set -euo pipefail
cd "$(dirname "$0")/../.."
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
git ls-files 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake' | xargs cmake-format --check
echo "format: clean"
