#!/usr/bin/env bash
# Linux leg: GCC with warnings as errors, every test, then the Linux download; and every fault of
# the mutation check still finds its text (the check itself is the leg `mutation`).
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset linux
cmake --build --preset linux
ctest --preset linux
python3 scripts/mutate.py --check
# The players' download for Linux (build/package/barterquill-trades-<version>-linux-x64.tar.gz).
scripts/package.sh linux
