#!/usr/bin/env bash
# Fails when any C++ or CMake file differs from what clang-format or cmake-format makes of it,
# or when a layer of barterquill-trades includes what it must not.
set -euo pipefail
cd "$(dirname "$0")/../.."
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
git ls-files 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake' | xargs cmake-format --check
# barterquill-trades keeps its layers: reading includes nothing above it, no front end another.
python3 scripts/ci/check_layers.py
echo "format: clean"
