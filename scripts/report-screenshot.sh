#!/usr/bin/env bash
# The picture of `barterquill-trades report` in docs/trades-by-example.md: replays the example
# trades into one host folder with the built module, writes their report and photographs it in
# headless Chromium.
# usage: scripts/report-screenshot.sh [OUT.png]   (default: docs/report-examples.png)
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-docs/report-examples.png}
build=build/linux

cmake --preset linux >/dev/null
cmake --build --preset linux --target barterquill-host barterquill-trades Barterquill >/dev/null

host=$(mktemp -d "${TMPDIR:-/tmp}/barterquill-report.XXXXXX")
trap 'rm -rf "$host"' EXIT
for scenario in examples/example-trade.json examples/an-evening-of-trades.json; do
  "$build/bin/barterquill-host" --host-dir "$host" "$scenario" >/dev/null
done
mkdir -p "$(dirname "$out")"
"$build/bin/barterquill-trades" --data "$host/data/Barterquill" report --out "$host/report.html"
python3 tests/trades/report/ReportScreenshot.py "$host/report.html" "$out"
