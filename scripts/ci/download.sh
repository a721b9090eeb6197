#!/usr/bin/env bash
# Download leg: the players' downloads made by scripts/package.sh, checked as players meet them,
# then made a second time from a copy of the same sources at another path, with another umask,
# time zone, locale and cache folder, minutes later; the two must be the same bytes
# (scripts/ci/same_downloads.py says where they are not, with diffoscope).
set -euo pipefail
cd "$(dirname "$0")/../.."
unset LD_PRELOAD FAKETIME
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
cache=${P_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/barterquill}

scripts/package.sh
(cd build/package && sha256sum -c SHA256SUMS)
pins() { sed -n "s/^$2=//p" "third_party/$1.pin"; }
tgz=(build/package/barterquill-trades-*-linux-x64.tar.gz)
zip=(build/package/barterquill-trades-*-windows-x64.zip)
python3 tests/package/StandaloneCheck.py "${tgz[0]}" build/download-check
# A trade archive as the plugin writes it, labels beyond ASCII among them, replayed by the host
# and module of the linux leg's build (of the preset `run` when this leg runs alone); the
# download unpacked into a non-ASCII folder lists and exports it.
host=build/linux/bin/barterquill-host
if [ ! -x "$host" ]; then
  cmake --preset run >/dev/null
  cmake --build --preset run
  host=build/run/bin/barterquill-host
fi
rm -rf build/download-check/host
for scenario in examples/example-trade.json examples/an-evening-of-trades.json \
  tests/package/player-trades.json; do
  "$host" --host-dir build/download-check/host "$scenario" >/dev/null
done
python3 tests/package/TarballRunCheck.py "$PWD/${tgz[0]}" \
  "$PWD/build/download-check/host/data/Barterquill" "$PWD/build/download-check/player"
python3 tests/package/SbomCheck.py "${tgz[0]}" "SQLite=$(pins sqlite3 SQLITE_VERSION)" \
  "simdjson=$(pins simdjson SIMDJSON_VERSION)" nlohmann/json glibc gcc-runtime
python3 tests/package/SbomCheck.py "${zip[0]}" "SQLite=$(pins sqlite3 SQLITE_VERSION)" \
  "simdjson=$(pins simdjson SIMDJSON_VERSION)" nlohmann/json mingw-w64-runtime gcc-runtime
# The licences again, by the SPDX project's own expression parser (Debian's package of it).
bills=build/download-check/bills
mkdir -p "$bills"
tar -xzf "${tgz[0]}" -O --wildcards '*.spdx.json' >"$bills/linux.spdx.json"
python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); sys.stdout.buffer.write(z.read(next(n for n in z.namelist() if n.endswith(".spdx.json"))))' \
  "${zip[0]}" >"$bills/windows.spdx.json"
NODE_PATH=/usr/share/nodejs node tests/package/SpdxLicences.js "$bills"/*.spdx.json

# The second build: the files git knows, as they stand in the work tree, copied elsewhere.
other=$(mktemp -d "${TMPDIR:-/tmp}/barterquill-again.XXXXXX")
trap 'rm -rf "$other"' EXIT
mkdir -p "$other/elsewhere/barterquill-copy" "$other/cache"
git ls-files -z --cached --others --exclude-standard |
  tar --null -T - -cf - | tar -xf - -C "$other/elsewhere/barterquill-copy"
cp -r "$cache/." "$other/cache/"
(
  cd "$other/elsewhere/barterquill-copy"
  umask 0007
  export TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 LANG=C.UTF-8 P_CACHE="$other/cache"
  export P_PACKAGE_OUT="$other/package"
  scripts/package.sh
) >"$other/build.log" 2>&1 || {
  tail -n 40 "$other/build.log"
  echo "download: the second build failed" >&2
  exit 1
}
python3 scripts/ci/same_downloads.py build/package "$other/package"
echo "download: both builds made the same bytes"
