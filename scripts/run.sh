#!/usr/bin/env bash
# Builds the module and barterquill-host, replays one example scenario and shows what the
# plugin did: its console lines, then every trade file it wrote.
# usage: scripts/run.sh [SCENARIO.json]   (default: examples/example-trade.json)
set -euo pipefail
cd "$(dirname "$0")/.."

scenario=${1:-examples/example-trade.json}
build=build/run

scripts/ci/install.sh
mkdir -p build
if [ ! -f "$build/build.ninja" ]; then
  cmake --preset run >"$build.log" 2>&1 || { cat "$build.log" >&2; exit 1; }
fi
cmake --build --preset run >"$build.log" 2>&1 || { cat "$build.log" >&2; exit 1; }

host=$(mktemp -d "${TMPDIR:-/tmp}/barterquill-run.XXXXXX")
echo "== console lines of $scenario"
status=0
"$build/bin/barterquill-host" --host-dir "$host" "$scenario" || status=$?
for file in "$host"/data/Barterquill/*; do
  [ -e "$file" ] || continue
  echo "== trade file ${file#"$host"/}"
  cat "$file"
done
echo "== host folder kept in $host (exit status $status)"
exit "$status"
