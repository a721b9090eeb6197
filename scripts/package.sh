#!/usr/bin/env bash
# The players' download: builds barterquill-trades with the mingw and linux presets and packs
#   build/package/barterquill-trades-<version>-windows-x64.zip
#   build/package/barterquill-trades-<version>-linux-x64.tar.gz
# (cmake/Packaging.cmake says what goes in). usage: scripts/package.sh [mingw|linux ...]
set -euo pipefail
cd "$(dirname "$0")/.."

presets=("$@")
((${#presets[@]})) || presets=(mingw linux)
out=$PWD/build/package
mkdir -p "$out"
for preset in "${presets[@]}"; do
  # The Windows program compiles SQLite in: its pinned source, fetched once.
  [ "$preset" != mingw ] || scripts/fetch-sqlite.sh >/dev/null
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j2 --target barterquill-trades
  cpack --config "build/$preset/CPackConfig.cmake" -B "$out" >/dev/null
done
rm -rf "$out/_CPack_Packages"
ls "$out"/barterquill-trades-*
