#!/bin/sh
# wine-prefix.sh prepare|start|stop: the Wine prefix that the Windows tests of one build run in.
# `prepare` only makes the prefix when it is missing (CTest lists the test programs' cases before
# any test runs).
# `start` keeps one Wine server running for the whole test run and initialises the prefix
# (creating it takes seconds the first time), so tests neither race to create it nor each pay
# for a server start. `stop` ends that server. WINEPREFIX names the prefix.
set -eu
: "${WINEPREFIX:?WINEPREFIX must name the prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
wine_dir=${P_WINE_DIR:-/usr/lib/wine}

# Without .NET and the HTML engine: nothing here needs them, and Wine would try to fetch them.
# The output of a first start is noise (no 32-bit Wine is installed, by design).
boot() {
  mkdir -p "$WINEPREFIX"
  if ! WINEDLLOVERRIDES="mscoree=;mshtml=" "$wine_dir/wine64" wineboot -i </dev/null \
    >"$WINEPREFIX.boot.log" 2>&1; then
    cat "$WINEPREFIX.boot.log" >&2
    exit 1
  fi
}

case "${1:-}" in
  prepare)
    [ -f "$WINEPREFIX/system.reg" ] || boot
    ;;
  start)
    mkdir -p "$WINEPREFIX"
    # A server already running (left by listing the cases, by `prepare` or by an interrupted
    # run) was started by a program, so it ends as soon as its last program does, and a program
    # that starts just then loses its connection ("recvmsg: Connection reset by peer") or cannot
    # be created. `-p` does not change a running server: that one is ended, a lasting one started.
    "$wine_dir/wineserver" -k </dev/null >/dev/null 2>&1 || true
    "$wine_dir/wineserver" -w </dev/null >/dev/null 2>&1 || true
    # The server outlives this script: it must not hold CTest's output open.
    "$wine_dir/wineserver" -p </dev/null >/dev/null 2>&1
    boot
    # One program start, so a prefix that cannot run programs fails here and not in every test.
    "$wine_dir/wine64" cmd /c exit 0 </dev/null
    echo "wine prefix ready: $WINEPREFIX"
    ;;
  stop)
    "$wine_dir/wineserver" -k 2>/dev/null || true
    ;;
  *)
    echo "usage: $0 prepare|start|stop" >&2
    exit 2
    ;;
esac
