#!/usr/bin/env bash
# Linux leg: GCC with warnings as errors, every test, then the Linux download.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset linux
cmake --build --preset linux
ctest --preset linux
# The players' download for Linux (build/package/barterquill-trades-<version>-linux-x64.tar.gz).
scripts/package.sh linux
