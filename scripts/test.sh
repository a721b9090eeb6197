#!/usr/bin/env bash
# The whole test run: installs what is missing (as root), then runs every leg in order, prints
# each leg's time, and stops at the first that fails. P_LEGS="linux" runs only the legs named.
# The legs share their builds (docs/testing.md). While one leg runs, the builds of the later
# legs go on beside it at the lowest priority (nice 19): they take only the processor time the
# running leg leaves idle, so it runs as fast as alone, and a later leg's own build step finds
# most of its work done. P_EARLY_BUILDS=0 builds each leg in its turn only.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/ci/install.sh
legs=(${P_LEGS:-format linux bench-smoke asan fuzz mingw download mutation})

declare -A early=()
stop_early() {
  for pid in "${early[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
}
trap stop_early EXIT
if [ "${P_EARLY_BUILDS:-1}" = 1 ] && ((${#legs[@]} > 1)); then
  mkdir -p build
  for leg in "${legs[@]}"; do
    case "$leg" in
      asan | mingw) command="cmake --preset $leg >/dev/null && cmake --build --preset $leg" ;;
      download) command="scripts/package.sh package-linux" ;;
      *) continue ;;
    esac
    # A process group of its own (set -m), so that a failed run stops the whole build; not a
    # session of its own, which the kernel would schedule as a peer of this one whatever its
    # nice value.
    set -m
    nice -n 19 bash -c "$command" >"build/early-$leg.log" 2>&1 &
    early[$leg]=$!
    set +m
  done
fi

started=$SECONDS
for leg in "${legs[@]}"; do
  echo "=== leg: $leg" >&2
  leg_started=$SECONDS
  if [ -n "${early[$leg]:-}" ]; then
    # The leg's own build step then reports whatever the early build could not do.
    wait "${early[$leg]}" || echo "the early build of $leg failed: see build/early-$leg.log" >&2
    unset "early[$leg]"
  fi
  "scripts/ci/$leg.sh"
  echo "=== leg $leg passed in $((SECONDS - leg_started)) s" >&2
done
echo "all legs passed in $((SECONDS - started)) s" >&2
