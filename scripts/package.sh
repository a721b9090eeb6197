#!/usr/bin/env bash
# The players' downloads, the same bytes from the same commit wherever and whenever they are made:
#   build/package/barterquill-trades-<version>-windows-x64.zip   (preset mingw)
#   build/package/barterquill-trades-<version>-linux-x64.tar.gz  (preset package-linux)
#   build/package/SHA256SUMS                                     (`sha256sum -c SHA256SUMS`)
# cmake/Packaging.cmake says what goes in; scripts/pack.py packs it. Every time stamp is the
# commit's: SOURCE_DATE_EPOCH, when not given, is the last commit's time. P_PACKAGE_OUT puts the
# downloads elsewhere. usage: scripts/package.sh [mingw|package-linux ...]
set -euo pipefail
cd "$(dirname "$0")/.."

presets=("$@")
((${#presets[@]})) || presets=(mingw package-linux)
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
out=${P_PACKAGE_OUT:-$PWD/build/package}
mkdir -p "$out"
for preset in "${presets[@]}"; do
  case "$preset" in
    mingw | package-linux) ;;
    *) echo "package.sh: no download is made with the preset '$preset'" >&2 && exit 2 ;;
  esac
  # Both programs compile SQLite and simdjson in: their pinned sources, fetched once.
  scripts/fetch-sqlite.sh >/dev/null
  scripts/fetch-simdjson.sh >/dev/null
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j2 --target barterquill-trades
  python3 scripts/pack.py "build/$preset" "$out" >/dev/null
done
# One line per download in the folder, whichever run made it, in the form `sha256sum -c` reads.
shopt -s nullglob
cd "$out"
downloads=(barterquill-trades-*.zip barterquill-trades-*.tar.gz)
sha256sum "${downloads[@]}" >SHA256SUMS.partial
mv SHA256SUMS.partial SHA256SUMS
cat SHA256SUMS
