#!/usr/bin/env bash
# Linux leg: GCC with warnings as errors, every test; and every fault of the mutation check still
# finds its text (the check itself is the leg `mutation`). The players' download is the leg
# `download`.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset linux
cmake --build --preset linux
ctest --preset linux
python3 scripts/mutate.py --check
# clang-tidy (.clang-tidy) on the project's own files that this build compiled; here because the
# format leg has no compile commands. Two jobs, as the machine has two cores.
run-clang-tidy -quiet -j 2 -p build/linux "^$PWD/(source|tools|tests|bench)/"
