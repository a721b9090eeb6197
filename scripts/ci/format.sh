#!/usr/bin/env bash
# Fails when any C++ or CMake file differs from what clang-format or cmake-format makes of it,
# or when a layer of barterquill-trades includes a system header it must not know.
set -euo pipefail
cd "$(dirname "$0")/../.."
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
git ls-files 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake' | xargs cmake-format --check
# The build keeps the layers' own includes (trades.layers); this checks their system headers.
python3 scripts/ci/check_layers.py
echo "format: clean"
